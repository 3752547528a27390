// What every chart of the window shares in its look, written once: the white page, the axes'
// fonts and colours, the temperature axis's title, the caption that names a result's
// statistics, and the results table's designed column widths (the table shows the charts'
// points).
#pragma once

#include <QString>
#include <array>

#include "physics/calculation.h"

class QCPAxis;
class QCustomPlot;

// The results table's column widths at the window's first size, in pixels.
inline constexpr std::array<int, 5> kResultColumnWidths{81, 165, 149, 119, 105};

// The pixel sizes of an axis's tick labels and of its title: the main window's charts and the
// energy diagram use the default, the doping page's smaller charts their own.
struct AxisFontSizes {
    int TickLabels = 12;
    int Label = 12;
};

// Every chart is drawn on white, whatever the window's palette.
void StyleChartPage(QCustomPlot *chart);

// Black tick labels and title in the charts' serif font.
void StyleAxis(QCPAxis *axis, AxisFontSizes sizes = {});

// Results that no longer match the inputs: greyed under a veil with "from the previous inputs"
// across their top, on screen and in pictures, until they are computed again.
void ShowFromPreviousInputs(QCustomPlot *chart, bool previous);
bool ShowsPreviousInputs(const QCustomPlot *chart);

// "Temperature[K]", the title of every axis of temperatures in kelvin.
QString TemperatureAxisTitle();

// "Boltzmann statistics" or "Fermi-Dirac statistics".
QString StatisticsCaption(veltrane::CarrierStatistics statistics);
