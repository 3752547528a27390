// Measured points on the carrier chart: markers, not lines, against T and against 1000/T,
// in the colour of the carrier they are compared with, under the legend entry "measured".
// They stay through runs and zooms (a run clears only its own series) until cleared. The
// series join the chart, its legend and its readout with the first points shown, so that a
// window that never shows any has only its run's series.
#pragma once

#include <QColor>
#include <QString>
#include <vector>

#include "charts/chartseries.h"
#include "fit/fit.h"
#include "io/measured.h"

class QCustomPlot;

class MeasuredOverlay {
  public:
    explicit MeasuredOverlay(QCustomPlot *chart);

    // Shows `data` (replacing what was shown) from the file called `name`: its carrier density,
    // or without one its Hall density (the n_H column, else 1 / (q |R_H|) of its R_H), under the
    // legend entry "measured Hall density". The data is kept whole, the other columns too.
    void Show(const veltrane::MeasuredData &data, const QString &name);
    // What the carrier chart draws of `data`, one value per point; empty when it has nothing.
    static std::vector<double> CarrierChartValues(const veltrane::MeasuredData &data);
    void Clear();
    bool HasData() const { return !data_.Points.empty(); }
    const veltrane::MeasuredData &Data() const { return data_; }
    const QString &Name() const { return name_; }

    // The series of the temperature axis shown is the visible one.
    void ShowAxis(TemperatureAxis axis);
    void SetCarrier(veltrane::FitCarrier carrier);
    veltrane::FitCarrier Carrier() const { return carrier_; }
    // The colours of the run's series: blue for electrons, red for holes.
    static QColor ColourOf(veltrane::FitCarrier carrier);

    // Null until the first points are shown; then owned by the chart.
    ChartSeries *Kelvin() const { return kelvin_; }
    ChartSeries *Inverse() const { return inverse_; }

  private:
    void AddSeries();

    QCustomPlot *chart_;
    ChartSeries *kelvin_ = nullptr;
    ChartSeries *inverse_ = nullptr;
    TemperatureAxis axis_ = TemperatureAxis::Inverse;
    veltrane::FitCarrier carrier_ = veltrane::FitCarrier::Electron;
    veltrane::MeasuredData data_;
    QString name_;
};
