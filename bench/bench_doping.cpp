// The doping sweep and map against temperature runs of the same species, side by side in one
// run: a doping point should cost no more than a temperature. Wall-clock time, since both use
// every core, with the whole process's CPU time beside it. Compare
//   BM_Doping/points_1000/<statistics>   with  BM_DopingYardstick/run_1000/<statistics>
//   BM_Doping/map_200x200/<statistics>   with  BM_DopingYardstick/run_40000/<statistics>
#include <benchmark/benchmark.h>

#include <vector>

#include "physics/calculation.h"
#include "physics/dopingsweep.h"
#include "physics/presets.h"

namespace {

using namespace veltrane;

// Silicon with two donors and two acceptors; the first donor is the one swept.
RunInputs Species(CarrierStatistics statistics) {
    RunInputs inputs = ExampleInputs();
    inputs.Donors = {{"Sb", "39", "1E16"}, {"P", "45", "3E15"}};
    inputs.Acceptors = {{"B", "45", "1E15"}, {"Al", "57", "2E14"}};
    inputs.Statistics = statistics;
    return inputs;
}

class SumPublisher : public SweepPublisher {
  public:
    double Sum = 0;
    std::size_t Rows = 0;
    void Classification(SampleType) override {}
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &record) override {
        Sum += record.ElectronDensity + record.HoleDensity + record.FermiLevel;
        ++Rows;
    }
    void Completion() override {}
};

void WallAndProcessCpu(benchmark::internal::Benchmark *timed) {
    timed->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

// 1E12 to 1E20 cm^-3 in `points` points.
DopingGrid Grid(int points) {
    return {1e12, 1e20, (points - 1) / 8.0};
}

void Report(benchmark::State &loop, std::size_t items) {
    loop.counters["points"] = static_cast<double>(items);
    loop.SetItemsProcessed(loop.iterations() * static_cast<std::int64_t>(items));
}

void BM_Doping(benchmark::State &loop, int densities, int temperatures,
               CarrierStatistics statistics) {
    const RunInputs inputs = Species(statistics);
    const DopantSelection donor{DopantList::Donors, 0};
    const DopingSweep sweep = temperatures == 1 ? DopingSweep(inputs, donor, Grid(densities), 300)
                                                : DopingSweep(inputs, donor, Grid(densities),
                                                              TemperatureGrid{5, 1000, 5});
    std::vector<DopingPoint> points(sweep.PointCount());
    for (auto _ : loop) {
        sweep.ComputeAll(points);
        benchmark::DoNotOptimize(points.data());
    }
    Report(loop, points.size());
}

// Temperatures 1 K apart from 1 K, or 0.025 K apart from 0.025 K (40 000 of them).
void BM_DopingYardstick(benchmark::State &loop, const char *step, CarrierStatistics statistics) {
    RunInputs inputs = Species(statistics);
    inputs.Parameters.Start = step;
    inputs.Parameters.Step = step;
    inputs.Parameters.End = "1000";
    std::size_t rows = 0;
    for (auto _ : loop) {
        SumPublisher publisher;
        CalculateCarriers(inputs, publisher);
        benchmark::DoNotOptimize(publisher.Sum);
        rows = publisher.Rows;
    }
    Report(loop, rows);
}

constexpr CarrierStatistics kBoltzmann = CarrierStatistics::Boltzmann;
constexpr CarrierStatistics kFermiDirac = CarrierStatistics::FermiDirac;

BENCHMARK_CAPTURE(BM_Doping, points_1000 / boltzmann, 1000, 1, kBoltzmann)
    ->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_DopingYardstick, run_1000 / boltzmann, "1", kBoltzmann)
    ->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_Doping, points_1000 / fermi_dirac, 1000, 1, kFermiDirac)
    ->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_DopingYardstick, run_1000 / fermi_dirac, "1", kFermiDirac)
    ->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_Doping, map_200x200 / boltzmann, 200, 200, kBoltzmann)
    ->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_DopingYardstick, run_40000 / boltzmann, "0.025", kBoltzmann)
    ->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_Doping, map_200x200 / fermi_dirac, 200, 200, kFermiDirac)
    ->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_DopingYardstick, run_40000 / fermi_dirac, "0.025", kFermiDirac)
    ->Apply(WallAndProcessCpu);

} // namespace
