// Reading the charts: what each series' readout says. The zoom, pan and readout themselves
// live in chartinteraction.*.
#include "charts/chartinteraction.h"
#include "charts/chartseries.h"
#include "io/numtext.h"
#include "mainwindow/mainwindow.h"

void MainWindow::SetUpChartReading() {
    const QString density = QStringLiteral("cm^-3");
    const QString energy = QStringLiteral("eV");
    const auto scientific = &veltrane::FormatScientific10;
    const auto fixed = &veltrane::FormatFixed9;
    new ChartInteraction(
        Chart1, StatusPanel0,
        {
            {Series(Chart1, 0), QStringLiteral("n"), density, scientific, Series(Chart1, 2)},
            {Series(Chart1, 1), QStringLiteral("p"), density, scientific, Series(Chart1, 3)},
            {Series(Chart1, 2), QStringLiteral("n"), density, scientific},
            {Series(Chart1, 3), QStringLiteral("p"), density, scientific},
        });
    new ChartInteraction(
        Chart2, StatusPanel0,
        {
            {Series(Chart2, 0), QStringLiteral("Ef"), energy, fixed},
            {Series(Chart2, 1), QStringLiteral("Ef"), energy, fixed, Series(Chart2, 0)},
        });
    new ChartInteraction(
        Chart3, StatusPanel0,
        {
            {Series(Chart3, 0), QStringLiteral("Eg"), energy, fixed},
            {Series(Chart3, 1), QStringLiteral("Eg"), energy, fixed, Series(Chart3, 0)},
        });
}
