// Reading a 1,000,000-temperature run in the window: copying the whole table, and the readout's
// search for the point nearest to the pointer. The copy is measured side by side with the
// CSV of the same records, which formats the same numbers: the ratio is the copy's own cost.
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cmath>

#include "charts/chartinteraction.h"
#include "charts/chartseries.h"
#include "io/csvfile.h"
#include "mainwindow/mainwindow.h"

namespace {

constexpr int kRows = 1000000;

veltrane::ResultRecord Record(int row) {
    const double t = 10 + 0.00099 * row;
    return {t, 1e16 * std::exp(-50 / t), 1e4 * std::exp(-900 / t), 0.5 + 1 / t, 1.17 - 1e-4 * t};
}

// The table shows the series against T point for point, as after a run.
void FillTable(MainWindow &form) {
    ResultTableModel *model = form.Controls().StringGrid1->Model();
    model->SetDeferred(true);
    form.Controls().StringGrid1->SetRowCount(kRows + 1);
    for (int row = 1; row <= kRows; ++row) {
        const veltrane::ResultRecord r = Record(row);
        form.Series(SeriesId::ElectronsKelvin)->AddPoint(r.Temperature, r.ElectronDensity);
        form.Series(SeriesId::HolesKelvin)->AddPoint(r.Temperature, r.HoleDensity);
        form.Series(SeriesId::FermiKelvin)->AddPoint(r.Temperature, r.FermiLevel);
        form.Series(SeriesId::GapKelvin)->AddPoint(r.Temperature, r.BandGap);
    }
    for (const SeriesId id : {SeriesId::ElectronsKelvin, SeriesId::HolesKelvin,
                              SeriesId::FermiKelvin, SeriesId::GapKelvin})
        form.Series(id)->Flush();
    model->SetPublishedRows(kRows);
    model->SetDeferred(false);
}

void BM_CopyWholeTable1M(benchmark::State &state) {
    MainWindow form;
    form.show();
    FillTable(form);
    ResultGrid *grid = form.Controls().StringGrid1;
    double copy = 0, csv = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        grid->selectAll();
        const QString text = grid->Model()->SelectionText(grid->selectionModel()->selection());
        copy += static_cast<double>(clock.nsecsElapsed());
        benchmark::DoNotOptimize(text.size());

        state.PauseTiming();
        clock.restart();
        const std::string table = veltrane::ComposeCsv(grid->Model()->Records());
        csv += static_cast<double>(clock.nsecsElapsed());
        benchmark::DoNotOptimize(table.size());
        grid->clearSelection();
        state.ResumeTiming();
    }
    state.counters["csv_ms"] = csv / 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio_to_csv"] = copy / csv;
}
BENCHMARK(BM_CopyWholeTable1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// Selecting one whole column and copying it, header included.
void BM_CopyColumn1M(benchmark::State &state) {
    MainWindow form;
    form.show();
    FillTable(form);
    ResultGrid *grid = form.Controls().StringGrid1;
    for (auto _ : state) {
        grid->selectColumn(3);
        const QString text = grid->Model()->SelectionText(grid->selectionModel()->selection());
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_CopyColumn1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// One pointer position's readout search over two shown series of 1,000,000 points each.
void BM_ReadoutNearest1M(benchmark::State &state) {
    MainWindow form;
    form.show();
    for (int index = 0; index < 2; ++index) {
        ChartSeries *series = form.Series(form.Controls().Chart1, index);
        for (int row = 1; row <= kRows; ++row) {
            const veltrane::ResultRecord record = Record(row);
            series->AddPoint(1000 / record.Temperature,
                             index == 0 ? record.ElectronDensity : record.HoleDensity);
        }
        series->Flush();
    }
    form.Controls().Chart1->rescaleAxes(true);
    form.Controls().Chart1->replot();
    const ChartInteraction *interaction = ChartInteraction::Of(form.Controls().Chart1);
    const QRect plot = form.Controls().Chart1->axisRect()->rect();
    int step = 0;
    for (auto _ : state) {
        const QPointF pointer(plot.left() + (step * 37) % plot.width(),
                              plot.top() + (step * 53) % plot.height());
        ++step;
        benchmark::DoNotOptimize(interaction->NearestPoint(pointer));
    }
}
BENCHMARK(BM_ReadoutNearest1M)->Unit(benchmark::kMicrosecond);

} // namespace
