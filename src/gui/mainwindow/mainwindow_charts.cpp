// Chart views: which series are shown, the concentration scale, the temperature axis, and
// the view controls that follow the selected chart.
#include "charts/chartinteraction.h"
#include "charts/chartseries.h"
#include "charts/chartstyle.h"
#include "mainwindow/mainwindow.h"

void MainWindow::RescaleChart(QCustomPlot *chart) {
    // Also undoes the user's zoom: every change of data or view shows the automatic view.
    ChartInteraction::Of(chart)->ShowAutomaticView();
}

void MainWindow::RescaleAllCharts() {
    for (QCustomPlot *chart : {Chart1, Chart2, Chart3})
        RescaleChart(chart);
}

void MainWindow::ReplotAllCharts() {
    for (QCustomPlot *chart : {Chart1, Chart2, Chart3})
        chart->replot();
}

void MainWindow::RadioButton1Click() {
    Chart1->yAxis->setScaleType(QCPAxis::stLinear);
    Chart1->yAxis->setTicker(QSharedPointer<ExponentTicker>::create());
    RescaleChart(Chart1);
    Chart1->replot();
}

void MainWindow::RadioButton2Click() {
    Chart1->yAxis->setScaleType(QCPAxis::stLogarithmic);
    Chart1->yAxis->setTicker(QSharedPointer<ExponentLogTicker>::create());
    RescaleChart(Chart1);
    Chart1->replot();
}

void MainWindow::RadioButton3Click() {
    ShowTemperatureAxis(TemperatureAxis::Kelvin);
}

void MainWindow::RadioButton4Click() {
    ShowTemperatureAxis(TemperatureAxis::Inverse);
}

void MainWindow::ShowTemperatureAxis(TemperatureAxis axis) {
    const bool kelvin = axis == TemperatureAxis::Kelvin;
    const TemperatureAxis other = kelvin ? TemperatureAxis::Inverse : TemperatureAxis::Kelvin;
    const QString label = kelvin ? TemperatureAxisTitle() : QStringLiteral("Temperature[1000/K]");
    for (QCustomPlot *chart : {Chart1, Chart2, Chart3})
        chart->xAxis->setLabel(label);
    Series(SeriesOf(Quantity::Electrons, other))->SetActive(false);
    Series(SeriesOf(Quantity::Holes, other))->SetActive(false);
    for (Quantity quantity : {Quantity::FermiLevel, Quantity::BandGap}) {
        Series(SeriesOf(quantity, axis))->SetActive(true);
        Series(SeriesOf(quantity, other))->SetActive(false);
    }
    // A carrier whose box is unchecked stays hidden.
    if (CheckBox1->isChecked())
        Series(SeriesOf(Quantity::Electrons, axis))->SetActive(true);
    if (CheckBox2->isChecked())
        Series(SeriesOf(Quantity::Holes, axis))->SetActive(true);
    RescaleAllCharts();
    ReplotAllCharts();
}

void MainWindow::CheckBox1Click() {
    ShowCarrier(Quantity::Electrons, CheckBox1, CheckBox2);
}

void MainWindow::CheckBox2Click() {
    ShowCarrier(Quantity::Holes, CheckBox2, CheckBox1);
}

void MainWindow::ShowCarrier(Quantity carrier, QCheckBox *box, QCheckBox *otherBox) {
    // The last carrier shown cannot be hidden: re-checking it runs this handler again
    // through the box's signal before this run goes on.
    if (!otherBox->isChecked())
        box->setChecked(true);
    ChartSeries *inverse = Series(SeriesOf(carrier, TemperatureAxis::Inverse));
    ChartSeries *kelvin = Series(SeriesOf(carrier, TemperatureAxis::Kelvin));
    if (box->isChecked()) {
        if (RadioButton3->isChecked()) {
            inverse->SetActive(false);
            kelvin->SetActive(true);
        } else if (RadioButton4->isChecked()) {
            inverse->SetActive(true);
            kelvin->SetActive(false);
        }
    } else {
        inverse->SetActive(false);
        kelvin->SetActive(false);
    }
    RescaleChart(Chart1);
    Chart1->replot();
}

// The carrier chart's own options (which carriers, the value scale) and its legend swatches.
void MainWindow::SetCarrierOptionsEnabled(bool enabled) {
    for (QWidget *control :
         {static_cast<QWidget *>(CheckBox1), static_cast<QWidget *>(CheckBox2),
          static_cast<QWidget *>(GroupBox9), static_cast<QWidget *>(RadioButton1),
          static_cast<QWidget *>(RadioButton2)})
        control->setEnabled(enabled);
    Label40->setVisible(enabled);
    Label41->setVisible(enabled);
}

void MainWindow::PageControl2Change() {
    QWidget *page = PageControl2->currentWidget();
    if (page == TabSheet6 || page == TabSheet5) {
        SetCarrierOptionsEnabled(false);
    }
    if (page == TabSheet4) {
        SetCarrierOptionsEnabled(true);
    }
}
