#include "charts/chartstyle.h"

#include <qcustomplot.h>

#include "fonts.h"

void StyleAxis(QCPAxis *axis, AxisFontSizes sizes) {
    axis->setTickLabelFont(MinchoFont(sizes.TickLabels));
    axis->setLabelFont(MinchoFont(sizes.Label));
    axis->setTickLabelColor(Qt::black);
    axis->setLabelColor(Qt::black);
}

QString StatisticsCaption(veltrane::CarrierStatistics statistics) {
    return statistics == veltrane::CarrierStatistics::FermiDirac
               ? QStringLiteral("Fermi-Dirac statistics")
               : QStringLiteral("Boltzmann statistics");
}
