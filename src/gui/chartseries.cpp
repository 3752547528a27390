#include "chartseries.h"

#include <algorithm>
#include <cmath>
#include <limits>

QString FormatAxisExponent(double value) {
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    // Near the bottom of the double range the power of ten is itself subnormal or zero, so
    // such a value is scaled up before it is divided.
    const double mantissa = exponent < -300 ? magnitude * 1e300 / std::pow(10.0, exponent + 300)
                                            : magnitude / std::pow(10.0, exponent);
    long long hundredths = std::llround(mantissa * 100.0);
    // Rounding can carry into the next decade (9.996 -> 10.00).
    if (hundredths >= 1000) {
        hundredths = std::llround(static_cast<double>(hundredths) / 10.0);
        ++exponent;
    } else if (hundredths < 100) {
        hundredths *= 10;
        --exponent;
    }
    QString text = QString::number(hundredths / 100);
    const long long decimals = hundredths % 100;
    if (decimals != 0) {
        text += QLatin1Char('.');
        text += decimals % 10 == 0 ? QString::number(decimals / 10)
                                   : QStringLiteral("%1").arg(decimals, 2, 10, QLatin1Char('0'));
    }
    text += QLatin1Char('E') + QString::number(exponent);
    return negative ? QLatin1Char('-') + text : text;
}

TChartSeries::TChartSeries(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void TChartSeries::Flush() {
    if (pending_.isEmpty())
        return;
    // A sweep delivers either rising or falling x; anything else is sorted.
    if (pending_.size() > 1 && pending_.front().key > pending_.back().key)
        std::reverse(pending_.begin(), pending_.end());
    const bool sorted =
        std::is_sorted(pending_.cbegin(), pending_.cend(),
                       [](const QCPGraphData &a, const QCPGraphData &b) { return a.key < b.key; });
    data()->add(pending_, sorted);
    pending_.clear();
}

void TChartSeries::Clear() {
    pending_.clear();
    pending_.squeeze();
    data()->clear();
    data()->squeeze();
}

void TChartSeries::Squeeze() {
    pending_.squeeze();
    data()->squeeze();
}

void TChartSeries::getOptimizedLineData(QVector<QCPGraphData> *lineData,
                                        const QCPGraphDataContainer::const_iterator &begin,
                                        const QCPGraphDataContainer::const_iterator &end) const {
    QCPGraph::getOptimizedLineData(lineData, begin, end);
    if (!valueAxis() || valueAxis()->scaleType() != QCPAxis::stLogarithmic)
        return;
    for (QCPGraphData &point : *lineData)
        if (!(point.value > 0))
            point.value = std::numeric_limits<double>::quiet_NaN();
}

QString ExponentLogTicker::getTickLabel(double tick, const QLocale &, QChar, int) {
    return FormatAxisExponent(tick);
}

QString ExponentTicker::getTickLabel(double tick, const QLocale &, QChar, int) {
    // Linear ticks meet zero as a rounding residue of the step; show it as 0.
    return FormatAxisExponent(std::fabs(tick) < 1e-300 ? 0.0 : tick);
}
