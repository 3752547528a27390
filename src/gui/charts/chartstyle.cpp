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

QString TemperatureAxisTitle() {
    return QStringLiteral("Temperature[K]");
}

QString StatisticsCaption(veltrane::CarrierStatistics statistics) {
    return statistics == veltrane::CarrierStatistics::FermiDirac
               ? QStringLiteral("Fermi-Dirac statistics")
               : QStringLiteral("Boltzmann statistics");
}
