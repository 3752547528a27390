// The fit of the worked example (3 free parameters, started a factor of 2 off) and of the
// two-donor case (4 free): the core's share of `veltrane-cli fit`, whose whole process
// bench/compare_scipy_fit.sh times against the SciPy peer; and the fit of rho and R_H of the
// p-Ge example through the transport (60 points), whose Python call bench/python_hall_fit.py
// times against the SciPy peer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fit/fit.h"
#include "io/datafile.h"
#include "io/fileio.h"
#include "io/measured.h"

namespace {

void Fit(benchmark::State &state, const std::string &input, const std::string &measured,
         std::vector<std::string> free) {
    const veltrane::ParsedDataFile file = veltrane::ParseDataFile(veltrane::ReadWholeFile(input));
    const veltrane::RunInputs &inputs = file.Inputs;
    const veltrane::MeasuredData data = veltrane::ReadMeasuredData(measured);
    veltrane::FitOptions options;
    options.Free = std::move(free);
    options.Material = file.Material;
    std::size_t evaluations = 0;
    for (auto _ : state) {
        const veltrane::FitReport report = veltrane::FitMeasuredData(inputs, data, options);
        if (!report.Converged())
            state.SkipWithError(report.Message.c_str());
        evaluations = report.FunctionEvaluations + report.JacobianEvaluations;
        benchmark::DoNotOptimize(report.ChiSquare);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
}

void BM_FitThreeParameters(benchmark::State &state) {
    Fit(state, VELTRANE_SOURCE_DIR "/examples/hall_input.txt",
        VELTRANE_SOURCE_DIR "/examples/hall_measured.txt", {"Nd1", "Ed1", "Na1"});
}
BENCHMARK(BM_FitThreeParameters)->Unit(benchmark::kMillisecond);

void BM_FitFourParameters(benchmark::State &state) {
    Fit(state, VELTRANE_SOURCE_DIR "/bench/data/two_donors_input.txt",
        VELTRANE_SOURCE_DIR "/bench/data/two_donors_measured.txt", {"Nd1", "Ed1", "Nd2", "Ed2"});
}
BENCHMARK(BM_FitFourParameters)->Unit(benchmark::kMillisecond);

void BM_FitHallQuantities(benchmark::State &state) {
    std::vector<std::string> free = {"Na1", "MuN", "MuP"};
    if (state.range(0) != 0)
        free.push_back("dT");
    Fit(state, VELTRANE_SOURCE_DIR "/examples/hall_input_pge.txt",
        VELTRANE_SOURCE_DIR "/examples/hall_measured_pge.txt", free);
}
BENCHMARK(BM_FitHallQuantities)->Arg(0)->Arg(1)->ArgName("dT")->Unit(benchmark::kMillisecond);

} // namespace
