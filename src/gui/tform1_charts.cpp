// Chart views: which series are shown, the concentration scale, the temperature axis, and
// the view controls that follow the selected chart.
#include "chartinteraction.h"
#include "chartseries.h"
#include "tform1.h"

void TForm1::RescaleChart(QCustomPlot *chart) {
    // Also undoes the user's zoom: every change of data or view shows the automatic view.
    ChartInteraction::Of(chart)->ShowAutomaticView();
}

void TForm1::RescaleAllCharts() {
    for (QCustomPlot *chart : {Chart1, Chart2, Chart3})
        RescaleChart(chart);
}

void TForm1::ReplotAllCharts() {
    for (QCustomPlot *chart : {Chart1, Chart2, Chart3})
        chart->replot();
}

void TForm1::RadioButton1Click() {
    Chart1->yAxis->setScaleType(QCPAxis::stLinear);
    Chart1->yAxis->setTicker(QSharedPointer<ExponentTicker>::create());
    RescaleChart(Chart1);
    Chart1->replot();
}

void TForm1::RadioButton2Click() {
    Chart1->yAxis->setScaleType(QCPAxis::stLogarithmic);
    Chart1->yAxis->setTicker(QSharedPointer<ExponentLogTicker>::create());
    RescaleChart(Chart1);
    Chart1->replot();
}

void TForm1::RadioButton3Click() {
    for (QCustomPlot *chart : {Chart1, Chart2, Chart3})
        chart->xAxis->setLabel(QStringLiteral("Temperature[K]"));
    Series(Chart1, 0)->SetActive(false);
    Series(Chart1, 1)->SetActive(false);
    Series(Chart2, 0)->SetActive(true);
    Series(Chart2, 1)->SetActive(false);
    Series(Chart3, 0)->SetActive(true);
    Series(Chart3, 1)->SetActive(false);
    if (CheckBox1->isChecked())
        Series(Chart1, 2)->SetActive(true);
    if (CheckBox2->isChecked())
        Series(Chart1, 3)->SetActive(true);
    RescaleAllCharts();
    ReplotAllCharts();
}

void TForm1::RadioButton4Click() {
    for (QCustomPlot *chart : {Chart1, Chart2, Chart3})
        chart->xAxis->setLabel(QStringLiteral("Temperature[1000/K]"));
    Series(Chart1, 2)->SetActive(false);
    Series(Chart1, 3)->SetActive(false);
    Series(Chart2, 0)->SetActive(false);
    Series(Chart2, 1)->SetActive(true);
    Series(Chart3, 0)->SetActive(false);
    Series(Chart3, 1)->SetActive(true);
    if (CheckBox1->isChecked())
        Series(Chart1, 0)->SetActive(true);
    if (CheckBox2->isChecked())
        Series(Chart1, 1)->SetActive(true);
    RescaleAllCharts();
    ReplotAllCharts();
}

void TForm1::CheckBox1Click() {
    // The last carrier shown cannot be hidden: re-checking it runs this handler again
    // through the box's signal before this run goes on.
    if (!CheckBox2->isChecked())
        CheckBox1->setChecked(true);
    if (CheckBox1->isChecked()) {
        if (RadioButton3->isChecked()) {
            Series(Chart1, 0)->SetActive(false);
            Series(Chart1, 2)->SetActive(true);
        } else if (RadioButton4->isChecked()) {
            Series(Chart1, 0)->SetActive(true);
            Series(Chart1, 2)->SetActive(false);
        }
    }
    if (!CheckBox1->isChecked()) {
        Series(Chart1, 0)->SetActive(false);
        Series(Chart1, 2)->SetActive(false);
    }
    RescaleChart(Chart1);
    Chart1->replot();
}

void TForm1::CheckBox2Click() {
    if (!CheckBox1->isChecked())
        CheckBox2->setChecked(true);
    if (CheckBox2->isChecked()) {
        if (RadioButton3->isChecked()) {
            Series(Chart1, 1)->SetActive(false);
            Series(Chart1, 3)->SetActive(true);
        } else if (RadioButton4->isChecked()) {
            Series(Chart1, 1)->SetActive(true);
            Series(Chart1, 3)->SetActive(false);
        }
    }
    if (!CheckBox2->isChecked()) {
        Series(Chart1, 1)->SetActive(false);
        Series(Chart1, 3)->SetActive(false);
    }
    RescaleChart(Chart1);
    Chart1->replot();
}

void TForm1::PageControl2Change() {
    QWidget *page = PageControl2->currentWidget();
    if (page == TabSheet6 || page == TabSheet5) {
        for (QWidget *control :
             {static_cast<QWidget *>(CheckBox1), static_cast<QWidget *>(CheckBox2),
              static_cast<QWidget *>(GroupBox9), static_cast<QWidget *>(RadioButton1),
              static_cast<QWidget *>(RadioButton2)})
            control->setEnabled(false);
        Label40->setVisible(false);
        Label41->setVisible(false);
    }
    if (page == TabSheet4) {
        for (QWidget *control :
             {static_cast<QWidget *>(CheckBox1), static_cast<QWidget *>(CheckBox2),
              static_cast<QWidget *>(GroupBox9), static_cast<QWidget *>(RadioButton1),
              static_cast<QWidget *>(RadioButton2)})
            control->setEnabled(true);
        Label40->setVisible(true);
        Label41->setVisible(true);
    }
}
