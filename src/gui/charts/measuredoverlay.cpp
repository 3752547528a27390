#include "charts/measuredoverlay.h"

#include <qcustomplot.h>

#include "charts/chartinteraction.h"
#include "io/numtext.h"
#include "transport/hall.h"

namespace {

void Style(ChartSeries *series, const QColor &colour) {
    series->setLineStyle(QCPGraph::lsNone);
    series->setPen(QPen(colour, 1.5));
    series->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, Qt::white, 7));
}

} // namespace

MeasuredOverlay::MeasuredOverlay(QCustomPlot *chart) : chart_(chart) {}

void MeasuredOverlay::AddSeries() {
    kelvin_ = new ChartSeries(chart_->xAxis, chart_->yAxis);
    inverse_ = new ChartSeries(chart_->xAxis, chart_->yAxis);
    // The legend names only the measured points; the run's lines are named by the carrier
    // boxes beside the chart.
    chart_->legend->clearItems();
    chart_->legend->setIconSize(14, 10);
    chart_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    for (ChartSeries *series : {kelvin_, inverse_}) {
        Style(series, ColourOf(carrier_));
        series->setName(QStringLiteral("measured"));
        MarkMeasuredPoints(series);
        series->removeFromLegend();
        series->SetActive(false);
    }
    const auto scientific = &veltrane::FormatScientific10;
    ChartInteraction *reading = ChartInteraction::Of(chart_);
    reading->AddSeries({kelvin_, QStringLiteral("measured"), QStringLiteral("cm^-3"), scientific});
    reading->AddSeries(
        {inverse_, QStringLiteral("measured"), QStringLiteral("cm^-3"), scientific, kelvin_});
}

std::vector<double> MeasuredOverlay::CarrierChartValues(const veltrane::MeasuredData &data) {
    std::vector<double> values;
    if (data.HasDensity) {
        for (const veltrane::MeasuredPoint &point : data.Points)
            values.push_back(point.Density);
        return values;
    }
    if (const veltrane::MeasuredColumn *hall = data.Find(veltrane::MeasuredQuantity::HallDensity))
        return hall->Values;
    if (const veltrane::MeasuredColumn *coefficient =
            data.Find(veltrane::MeasuredQuantity::HallCoefficient)) {
        for (const double value : coefficient->Values)
            values.push_back(veltrane::transport::HallDensityOf(value));
    }
    return values;
}

QColor MeasuredOverlay::ColourOf(veltrane::FitCarrier carrier) {
    return carrier == veltrane::FitCarrier::Electron ? QColor(Qt::blue) : QColor(Qt::red);
}

void MeasuredOverlay::Show(const veltrane::MeasuredData &data, const QString &name) {
    if (!kelvin_)
        AddSeries();
    Clear();
    data_ = data;
    name_ = name;
    const std::vector<double> densities = CarrierChartValues(data_);
    for (std::size_t i = 0; i < densities.size(); ++i) {
        const double t = data_.Points[i].Temperature;
        kelvin_->AddPoint(t, densities[i]);
        inverse_->AddPoint(1000 / t, densities[i]);
    }
    kelvin_->Flush();
    inverse_->Flush();
    // Only one of the two is ever visible, and both look alike: one entry.
    const QString legend =
        data_.HasDensity ? QStringLiteral("measured") : QStringLiteral("measured Hall density");
    kelvin_->setName(legend);
    inverse_->setName(legend);
    if (!densities.empty()) {
        kelvin_->addToLegend();
        chart_->legend->setVisible(true);
    }
    ShowAxis(axis_);
}

void MeasuredOverlay::Clear() {
    data_ = {};
    name_.clear();
    if (!kelvin_)
        return;
    kelvin_->Clear();
    inverse_->Clear();
    kelvin_->removeFromLegend();
    chart_->legend->setVisible(false);
    ShowAxis(axis_);
}

void MeasuredOverlay::ShowAxis(TemperatureAxis axis) {
    axis_ = axis;
    if (!kelvin_)
        return;
    kelvin_->SetActive(HasData() && axis == TemperatureAxis::Kelvin);
    inverse_->SetActive(HasData() && axis == TemperatureAxis::Inverse);
}

void MeasuredOverlay::SetCarrier(veltrane::FitCarrier carrier) {
    carrier_ = carrier;
    if (!kelvin_)
        return;
    for (ChartSeries *series : {kelvin_, inverse_})
        Style(series, ColourOf(carrier));
}
