// The temperature sweep: the fast sweep against the plain 101-pass loop it must match.
// Wall-clock time, since the fast sweep uses every core; the CPU column is the whole process's
// (all threads), which tells more than the wall clock on a busy machine. The fast sweeps also
// report their search counters per temperature: exact_passes (bisection passes that evaluate
// the extended-precision balance), evaluating_passes (passes that evaluate anything at all),
// locating_evals and bound_checks (double-precision work before the bisection), unbounded
// (temperatures searched without both proven bounds of the neutral level).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "io/numtext.h"
#include "physics/calculation.h"
#include "physics/presets.h"
#include "transport/transport.h"

namespace {

using namespace veltrane;

// Folds every published value into one number so that nothing can be optimised away.
class AccumulatingPublisher : public SweepPublisher {
  public:
    double Sum = 0;
    std::size_t Rows = 0;

    void Classification(SampleType type) override { Sum += static_cast<double>(type); }
    void Progress(double temperature, double, double) override { Sum += temperature; }
    void Row(const ResultRecord &record) override {
        Sum += record.ElectronDensity + record.HoleDensity + record.FermiLevel + record.BandGap;
        ++Rows;
    }
    void Completion() override {}
};

RunInputs Sweep200k() {
    RunInputs inputs = ExampleInputs();
    inputs.Parameters.Start = "1";
    inputs.Parameters.End = "1000";
    inputs.Parameters.Step = "0.005";
    inputs.Donors = {{"Sb", "39", "1E16"}, {"P", "45", "3E15"}};
    inputs.Acceptors = {{"B", "45", "1E15"}, {"Al", "57", "2E14"}};
    return inputs;
}

RunInputs Sweep200kManySpecies() {
    RunInputs inputs = Sweep200k();
    inputs.Donors.clear();
    inputs.Acceptors.clear();
    for (int i = 0; i < 50; ++i) {
        inputs.Donors.push_back({"D", FormatGeneral(5 + 11 * i % 500),
                                 FormatGeneral(std::pow(10.0, 10 + (i * 7) % 9) * (1 + i % 3))});
        inputs.Acceptors.push_back({"A", FormatGeneral(8 + 13 * i % 450),
                                    FormatGeneral(std::pow(10.0, 9 + (i * 5) % 9) * (1 + i % 4))});
    }
    return inputs;
}

void RunSweep(benchmark::State &loop, const RunInputs &inputs, bool reference) {
    std::size_t rows = 0;
    for (auto _ : loop) {
        AccumulatingPublisher publisher;
        if (reference) {
            CalculateCarriersReference(inputs, publisher);
        } else {
            CalculateCarriers(inputs, publisher);
        }
        benchmark::DoNotOptimize(publisher.Sum);
        rows = publisher.Rows;
    }
    loop.counters["temperatures"] = static_cast<double>(rows);
    loop.SetItemsProcessed(loop.iterations() * static_cast<std::int64_t>(rows));
    if (!reference) {
        // One counted run after the timed ones, so that the timing is of the plain sweep.
        AccumulatingPublisher publisher;
        SearchPassCounts counts;
        CalculateCarriersCounting(inputs, publisher, counts);
        const double searched =
            counts.Temperatures > 0 ? static_cast<double>(counts.Temperatures) : 1;
        loop.counters["exact_passes"] = static_cast<double>(counts.Exact) / searched;
        loop.counters["evaluating_passes"] = static_cast<double>(counts.Evaluating) / searched;
        loop.counters["locating_evals"] = static_cast<double>(counts.Locating) / searched;
        loop.counters["bound_checks"] = static_cast<double>(counts.Verifying) / searched;
        loop.counters["unbounded"] = static_cast<double>(counts.Unbounded) / searched;
    }
}

// How every sweep here is timed (see the top of the file).
void WallAndProcessCpu(benchmark::internal::Benchmark *timed) {
    timed->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

void BM_Example(benchmark::State &loop, bool reference) {
    RunSweep(loop, ExampleInputs(), reference);
}
BENCHMARK_CAPTURE(BM_Example, fast, false)->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_Example, reference, true)->Apply(WallAndProcessCpu);

void BM_Sweep200k(benchmark::State &loop, bool reference) {
    RunSweep(loop, Sweep200k(), reference);
}
BENCHMARK_CAPTURE(BM_Sweep200k, fast, false)->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_Sweep200k, reference, true)->Apply(WallAndProcessCpu)->Iterations(2);

// 100 species make the reference run for minutes: one iteration each.
void BM_Sweep200k_50x50(benchmark::State &loop, bool reference) {
    RunSweep(loop, Sweep200kManySpecies(), reference);
}
BENCHMARK_CAPTURE(BM_Sweep200k_50x50, fast, false)->Apply(WallAndProcessCpu)->Iterations(1);
BENCHMARK_CAPTURE(BM_Sweep200k_50x50, reference, true)->Apply(WallAndProcessCpu)->Iterations(1);

// The inputs of the shared sweep_200k.txt data file (boron at 1E10 rather than 1E15).
veltrane::RunInputs Sweep200kFile(veltrane::CarrierStatistics statistics) {
    veltrane::RunInputs inputs = Sweep200k();
    inputs.Acceptors[0].Density = "10000000000";
    inputs.Statistics = statistics;
    return inputs;
}

// The same 200 000 temperatures under both statistics, fast sweeps, one after the other in
// one run: Fermi-Dirac's cost is read as the ratio of the two.
void BM_Sweep200kStatistics(benchmark::State &loop, veltrane::CarrierStatistics statistics) {
    const veltrane::RunInputs inputs = Sweep200kFile(statistics);
    RunSweep(loop, inputs, false);
}
BENCHMARK_CAPTURE(BM_Sweep200kStatistics, boltzmann, veltrane::CarrierStatistics::Boltzmann)
    ->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_Sweep200kStatistics, fermi_dirac, veltrane::CarrierStatistics::FermiDirac)
    ->Apply(WallAndProcessCpu);

// The plain Fermi-Dirac loop, for scale: what the shortcuts save.
void BM_Sweep200kFermiDiracReference(benchmark::State &loop) {
    RunSweep(loop, Sweep200kFile(veltrane::CarrierStatistics::FermiDirac), true);
}
BENCHMARK(BM_Sweep200kFermiDiracReference)->Apply(WallAndProcessCpu)->Iterations(1);

} // namespace

namespace {

// The sweep with and without Masetti transport at every published row, one after the other in
// one run: transport's cost is read as the ratio of the two (CPU of the whole process).
class TransportPublisher : public AccumulatingPublisher {
  public:
    TransportPublisher(const veltrane::transport::TransportSetup *setup,
                       const veltrane::CalculationState &run)
        : Setup(setup), Run(run) {}
    void Row(const veltrane::ResultRecord &record) override {
        AccumulatingPublisher::Row(record);
        if (Setup != nullptr) {
            const veltrane::transport::TransportQuantities q =
                veltrane::transport::TransportAt(*Setup, Run, record);
            Sum += q.Conduction.Resistivity + q.Conduction.HallCoefficient;
        }
    }

  private:
    const veltrane::transport::TransportSetup *Setup;
    const veltrane::CalculationState &Run;
};

void BM_Sweep200kTransport(benchmark::State &loop, bool transport) {
    const veltrane::RunInputs inputs = Sweep200k();
    const veltrane::transport::TransportSetup setup("Si", inputs, {});
    std::size_t rows = 0;
    for (auto _ : loop) {
        const veltrane::CarrierRun run(inputs);
        TransportPublisher publisher(transport ? &setup : nullptr, run.Inputs());
        run.Publish(publisher);
        benchmark::DoNotOptimize(publisher.Sum);
        rows = publisher.Rows;
    }
    loop.counters["temperatures"] = static_cast<double>(rows);
    loop.SetItemsProcessed(loop.iterations() * static_cast<std::int64_t>(rows));
}
BENCHMARK_CAPTURE(BM_Sweep200kTransport, without, false)->Apply(WallAndProcessCpu);
BENCHMARK_CAPTURE(BM_Sweep200kTransport, masetti, true)->Apply(WallAndProcessCpu);

} // namespace
