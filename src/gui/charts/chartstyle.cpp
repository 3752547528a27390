#include "charts/chartstyle.h"

#include <qcustomplot.h>

#include "fonts.h"

void StyleChartPage(QCustomPlot *chart) {
    chart->setBackground(Qt::white);
}

void StyleAxis(QCPAxis *axis, AxisFontSizes sizes) {
    axis->setTickLabelFont(MinchoFont(sizes.TickLabels));
    axis->setLabelFont(MinchoFont(sizes.Label));
    axis->setTickLabelColor(Qt::black);
    axis->setLabelColor(Qt::black);
}

namespace {

const QString kVeilName = QStringLiteral("fromPreviousInputs");

} // namespace

bool ShowsPreviousInputs(const QCustomPlot *chart) {
    const auto *veil = chart->findChild<QCPItemRect *>(kVeilName);
    return veil && veil->visible();
}

void ShowFromPreviousInputs(QCustomPlot *chart, bool previous) {
    auto *veil = chart->findChild<QCPItemRect *>(kVeilName);
    if (!veil) {
        if (!previous)
            return; // a chart that never showed old results gets no items
        // Over the curves, the map and the legend, across every axis rect of the chart.
        veil = new QCPItemRect(chart);
        veil->setObjectName(kVeilName);
        veil->setLayer(QStringLiteral("legend"));
        veil->setClipToAxisRect(false);
        for (QCPItemPosition *corner : {veil->topLeft, veil->bottomRight})
            corner->setType(QCPItemPosition::ptViewportRatio);
        veil->topLeft->setCoords(0, 0);
        veil->bottomRight->setCoords(1, 1);
        veil->setPen(Qt::NoPen);
        veil->setBrush(QColor(255, 255, 255, 150));
        auto *label = new QCPItemText(chart);
        label->setObjectName(kVeilName + QStringLiteral("Text"));
        label->setLayer(QStringLiteral("legend"));
        label->setClipToAxisRect(false);
        // At the top of the plot, under the chart's title.
        label->position->setType(QCPItemPosition::ptAxisRectRatio);
        label->position->setAxisRect(chart->axisRect());
        label->position->setCoords(0.5, 0.02);
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
        label->setPadding(QMargins(6, 2, 6, 2));
        label->setText(QStringLiteral("from the previous inputs"));
        label->setColor(Qt::black);
        label->setBrush(QColor(255, 236, 160));
        label->setPen(QPen(Qt::darkGray));
    }
    if (veil->visible() == previous)
        return;
    veil->setVisible(previous);
    if (auto *label = chart->findChild<QCPItemText *>(kVeilName + QStringLiteral("Text")))
        label->setVisible(previous);
    chart->replot();
}

QString TemperatureAxisTitle() {
    return QStringLiteral("Temperature[K]");
}

QString StatisticsCaption(veltrane::CarrierStatistics statistics) {
    return statistics == veltrane::CarrierStatistics::FermiDirac
               ? QStringLiteral("Fermi-Dirac statistics")
               : QStringLiteral("Boltzmann statistics");
}
