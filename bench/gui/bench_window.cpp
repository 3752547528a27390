// The window's share of a run: the example from F5 to "Complete", a 100,000-temperature run
// through the window against the core sweep alone, and the memory a 1,000,000-temperature
// run keeps per temperature (table and the eight series).
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "calculation.h"
#include "chartseries.h"
#include "presets.h"
#include "tform1.h"

namespace {

class NullPublisher final : public veltrane::SweepPublisher {
  public:
    double Sink = 0;
    void Classification(veltrane::SampleType) override {}
    void Progress(double, double, double) override {}
    void Row(const veltrane::ResultRecord &record) override { Sink += record.HoleDensity; }
    void Completion() override {}
};

// The example inputs, with the end and step changed for the run's length.
void LoadExample(TForm1 &form, const QString &end, const QString &step) {
    form.defult1->trigger();
    form.Edit6->setText(end);
    form.Edit7->setText(step);
}

veltrane::RunInputs ExampleWith(const std::string &end, const std::string &step) {
    veltrane::RunInputs inputs = veltrane::ExampleInputs();
    inputs.Parameters.End = end;
    inputs.Parameters.Step = step;
    return inputs;
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

void BM_ExampleFromF5(benchmark::State &state) {
    TForm1 form;
    form.show();
    LoadExample(form, "1000", "10");
    for (auto _ : state) {
        form.RunR2->trigger();
        if (form.StatusPanel(1) != QStringLiteral("Complete"))
            state.SkipWithError("run did not complete");
    }
}
BENCHMARK(BM_ExampleFromF5)->Unit(benchmark::kMillisecond);

// 100,000 temperatures: 10 K to 1000 K in steps of 0.0099 K.
void BM_Window100k(benchmark::State &state) {
    TForm1 form;
    form.show();
    LoadExample(form, "1000", "0.0099");
    double window = 0, core = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        form.RunR2->trigger();
        window += static_cast<double>(clock.nsecsElapsed());

        state.PauseTiming();
        NullPublisher sink;
        clock.restart();
        veltrane::CalculateCarriers(ExampleWith("1000", "0.0099"), sink);
        core += static_cast<double>(clock.nsecsElapsed());
        benchmark::DoNotOptimize(sink.Sink);
        state.ResumeTiming();
    }
    state.counters["rows"] = form.StringGrid1->RowCount() - 1;
    state.counters["core_ms"] = core / 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio_to_core"] = window / core;
}
BENCHMARK(BM_Window100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a 1,000,000-temperature run keeps: heap in use after the run minus before it.
void BM_Memory1M(benchmark::State &state) {
    TForm1 form;
    form.show();
    LoadExample(form, "1000", "0.00099");
    form.AllClear1->trigger();
    LoadExample(form, "1000", "0.00099");
    for (auto _ : state) {
        state.PauseTiming();
        form.AllClear1->trigger();
        LoadExample(form, "1000", "0.00099"); // runs the 100-row example, then set up
        form.Edit6->setText("20");            // a small run first, so lazily built
        form.RunR2->trigger();                // pieces exist before measuring
        form.Edit6->setText("1000");
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        state.ResumeTiming();
        form.RunR2->trigger();
        state.PauseTiming();
        malloc_trim(0);
        const std::size_t after = HeapInUse();
        const double rows = form.StringGrid1->RowCount() - 1;
        state.counters["rows"] = rows;
        state.counters["bytes_per_T"] =
            (static_cast<double>(after) - static_cast<double>(before)) / rows;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Memory1M)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
