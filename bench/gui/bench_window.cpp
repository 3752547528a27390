// The window's share of a run: the example from F5 to "Complete", a 100,000-temperature run
// through the window against the core sweep alone, and the memory a 1,000,000-temperature
// run keeps per temperature (the eight series, which the table reads). Long runs in the background:
// time from F5 to the first paint, the longest wait between two events during a run, and the time
// a cancel takes.
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include "charts/chartseries.h"
#include "mainwindow/mainwindow.h"
#include "physics/calculation.h"
#include "physics/presets.h"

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
void LoadExample(MainWindow &form, const QString &end, const QString &step) {
    form.Controls().defult1->trigger();
    form.Controls().Edit6->setText(end);
    form.Controls().Edit7->setText(step);
}

veltrane::RunInputs ExampleWith(const std::string &end, const std::string &step) {
    veltrane::RunInputs inputs = veltrane::ExampleInputs();
    inputs.Parameters.End = end;
    inputs.Parameters.Step = step;
    return inputs;
}

// Nanoseconds the core sweep of the example with this end and step takes alone, publishing
// into nothing: the yardstick of the window's runs. Run with the benchmark's timing paused.
double CoreSweepNs(const std::string &end, const std::string &step) {
    NullPublisher sink;
    QElapsedTimer clock;
    clock.start();
    veltrane::CalculateCarriers(ExampleWith(end, step), sink);
    const double elapsed = static_cast<double>(clock.nsecsElapsed());
    benchmark::DoNotOptimize(sink.Sink);
    return elapsed;
}

// The counters of a window run against the core sweep alone, over all iterations.
void ReportAgainstCore(benchmark::State &state, const MainWindow &form, double window,
                       double core) {
    state.counters["rows"] = form.Controls().StringGrid1->RowCount() - 1;
    state.counters["core_ms"] = core / 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio_to_core"] = window / core;
}

// Answers events until a run in the background has ended.
void WaitForRun(MainWindow &form) {
    while (form.RunInProgress())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Notes when the window paints.
class PaintWatch final : public QObject {
  public:
    bool Painted = false;

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            Painted = true;
        return false;
    }
};

// CPU time of the calling thread, or of the whole process, in nanoseconds.
double CpuNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

void BM_ExampleFromF5(benchmark::State &state) {
    MainWindow form;
    form.show();
    LoadExample(form, "1000", "10");
    for (auto _ : state) {
        form.Controls().RunR2->trigger();
        if (form.StatusPanel(1) != QStringLiteral("Complete"))
            state.SkipWithError("run did not complete");
    }
}
BENCHMARK(BM_ExampleFromF5)->Unit(benchmark::kMillisecond);

// 100,000 temperatures: 10 K to 1000 K in steps of 0.0099 K.
void BM_Window100k(benchmark::State &state) {
    MainWindow form;
    form.show();
    LoadExample(form, "1000", "0.0099");
    double window = 0, core = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        form.Controls().RunR2->trigger();
        WaitForRun(form);
        window += static_cast<double>(clock.nsecsElapsed());

        state.PauseTiming();
        core += CoreSweepNs("1000", "0.0099");
        state.ResumeTiming();
    }
    ReportAgainstCore(state, form, window, core);
}
BENCHMARK(BM_Window100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a 1,000,000-temperature run keeps: heap in use after the run minus before it.
void BM_Memory1M(benchmark::State &state) {
    MainWindow form;
    form.show();
    LoadExample(form, "1000", "0.00099");
    form.Controls().AllClear1->trigger();
    LoadExample(form, "1000", "0.00099");
    for (auto _ : state) {
        state.PauseTiming();
        form.Controls().AllClear1->trigger();
        LoadExample(form, "1000", "0.00099"); // runs the 100-row example, then set up
        form.Controls().Edit6->setText("20"); // a small run first, so lazily built
        form.Controls().RunR2->trigger();     // pieces exist before measuring
        WaitForRun(form);
        form.Controls().Edit6->setText("1000");
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        state.ResumeTiming();
        form.Controls().RunR2->trigger();
        WaitForRun(form);
        state.PauseTiming();
        malloc_trim(0);
        const std::size_t after = HeapInUse();
        const double rows = form.Controls().StringGrid1->RowCount() - 1;
        state.counters["rows"] = rows;
        state.counters["bytes_per_T"] =
            (static_cast<double>(after) - static_cast<double>(before)) / rows;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Memory1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000,000 temperatures from F5 to "Complete" with a 1 ms timer counting the gaps between
// events the window answers, against the core sweep alone. (A zero-timeout timer would keep
// the window's thread spinning and take a core from the sweep it measures.)
void BM_Window1MGaps(benchmark::State &state) {
    MainWindow form;
    form.show();
    LoadExample(form, "1000", "0.00099");
    double window = 0, core = 0, windowThreadCpu = 0, processCpu = 0;
    qint64 longestGap = 0;
    for (auto _ : state) {
        QElapsedTimer clock, gap;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestGap = std::max(longestGap, gap.restart()); });
        const double threadCpuBefore = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        const double processCpuBefore = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        clock.start();
        form.Controls().RunR2->trigger();
        gap.start();
        ticker.start();
        WaitForRun(form);
        ticker.stop();
        window += static_cast<double>(clock.nsecsElapsed());
        windowThreadCpu += CpuNs(CLOCK_THREAD_CPUTIME_ID) - threadCpuBefore;
        processCpu += CpuNs(CLOCK_PROCESS_CPUTIME_ID) - processCpuBefore;
        if (form.StatusPanel(1) != QStringLiteral("Complete"))
            state.SkipWithError("run did not complete");

        state.PauseTiming();
        core += CoreSweepNs("1000", "0.00099");
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = static_cast<double>(longestGap);
    // Where the time goes: the window's thread against the whole process (the sweep's threads).
    const double n = static_cast<double>(state.iterations());
    state.counters["window_thread_cpu_ms"] = windowThreadCpu / 1e6 / n;
    state.counters["process_cpu_ms"] = processCpu / 1e6 / n;
    ReportAgainstCore(state, form, window, core);
}
BENCHMARK(BM_Window1MGaps)->Unit(benchmark::kMillisecond)->Iterations(1);

// Adds `count` donors through the list's Add button.
void AddDonors(MainWindow &form, int count) {
    for (int i = 0; i < count; ++i) {
        form.Controls().Edit1->setText(QString::number(30 + i % 20));
        form.Controls().Edit2->setText(QStringLiteral("1E14"));
        form.Controls().Button1->click();
    }
}

// F5 to the first paint on a run of 2,500 species over 99,901 temperatures, then the cancel
// (Esc) of that run once it publishes: the time until "Cancelled" shows.
void BM_FirstPaintAndCancel(benchmark::State &state) {
    const int species = static_cast<int>(state.range(0));
    const QString step =
        QString::fromStdString(std::to_string(static_cast<double>(state.range(1)) / 1e6));
    MainWindow form;
    form.show();
    LoadExample(form, "1000", step);
    AddDonors(form, species - 2);
    PaintWatch watch;
    qApp->installEventFilter(&watch); // a paint of any of the window's widgets
    double firstPaint = 0, cancel = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        watch.Painted = false;
        QElapsedTimer clock;
        clock.start();
        form.Controls().RunR2->trigger();
        while (!watch.Painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        firstPaint += static_cast<double>(clock.nsecsElapsed());
        while (form.ResultRow < 3 && form.RunInProgress())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        clock.restart();
        form.Controls().CancelAction->trigger();
        cancel += static_cast<double>(clock.nsecsElapsed());
        if (form.StatusPanel(1) != QStringLiteral("Cancelled"))
            state.SkipWithError("run was not cancelled");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["species"] = form.DonorCount + form.AcceptorCount;
    state.counters["first_paint_ms"] = firstPaint / 1e6 / n;
    state.counters["cancel_ms"] = cancel / 1e6 / n;
}
// {species, step in micro-kelvin}: 2,500 x 99,901; 5,000 x 991; 2 x 1,000,001 temperatures.
BENCHMARK(BM_FirstPaintAndCancel)
    ->Args({2500, 9910})
    ->Args({5000, 1000000})
    ->Args({2, 990})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
