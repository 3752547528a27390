#include "chartseries.h"

#include "largepages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

// The graph's data container, with storage reserved for a whole run up front (reserved, not
// yet written: the window shows itself before the pages are touched). A run of a million
// temperatures prepends to four series. QCustomPlot makes room in front 32,768 points at a
// time, and its last step would reach past the reserved storage and reallocate it; here the
// room grows as much within it, so a run that fills it exactly keeps no spare room.
class TChartSeries::Storage final : public QCPGraphDataContainer {
  public:
    void Reserve(int count) {
        if (!isEmpty() || count <= 0)
            return;
        clear();
        mData.squeeze();
        mData.reserve(count);
        AdviseLargePages(mData.constData(),
                         sizeof(QCPGraphData) * static_cast<std::size_t>(mData.capacity()));
    }

    // add() for points in ascending order, except that it keeps to the reserved storage.
    void AddSorted(const QVector<QCPGraphData> &points) {
        const int count = static_cast<int>(points.size());
        if (isEmpty() && mPreallocSize == 0) {
            mData.append(points);
        } else if (isEmpty() || !qcpLessThanSortKey<QCPGraphData>(*constBegin(), points.back())) {
            if (mPreallocSize < count)
                GrowFront(count);
            mPreallocSize -= count;
            std::copy(points.cbegin(), points.cend(), begin());
        } else {
            add(points, true);
        }
    }

  private:
    // Moving the points is fast; what takes time is the first touch of the pages added, so
    // the room grows by half a megabyte at a time, however long the series.
    static constexpr qsizetype FrontGrowth = 1 << 15;

    void GrowFront(int needed) {
        const qsizetype spare = mData.capacity() - mData.size();
        const qsizetype added =
            std::max<qsizetype>(needed - mPreallocSize, std::min<qsizetype>(spare, FrontGrowth));
        const qsizetype old = mData.size();
        mData.resize(old + added);
        std::copy_backward(mData.begin() + mPreallocSize, mData.begin() + old, mData.end());
        mPreallocSize += static_cast<int>(added);
    }
};

TChartSeries::TChartSeries(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis), storage_(QSharedPointer<Storage>::create()) {
    setData(storage_);
}

TChartSeries::~TChartSeries() = default;

void TChartSeries::Reserve(int count) {
    storage_->Reserve(count);
}

void TChartSeries::Flush() {
    if (pending_.isEmpty())
        return;
    // A sweep delivers either rising or falling x; anything else is sorted.
    if (pending_.size() > 1 && pending_.front().key > pending_.back().key)
        std::reverse(pending_.begin(), pending_.end());
    const bool sorted =
        std::is_sorted(pending_.cbegin(), pending_.cend(),
                       [](const QCPGraphData &a, const QCPGraphData &b) { return a.key < b.key; });
    Extend(pending_);
    if (sorted)
        storage_->AddSorted(pending_);
    else
        storage_->add(pending_, false);
    pending_.clear();
}

void TChartSeries::Clear() {
    pending_.clear();
    pending_.squeeze();
    storage_->clear();
    storage_->squeeze();
    extents_ = {};
    extentsValid_ = true;
}

void TChartSeries::Squeeze() {
    pending_.squeeze();
    storage_->squeeze();
}

void TChartSeries::Extent::Include(double coordinate) {
    if (coordinate < Range.lower || !HaveLower) {
        Range.lower = coordinate;
        HaveLower = true;
    }
    if (coordinate > Range.upper || !HaveUpper) {
        Range.upper = coordinate;
        HaveUpper = true;
    }
}

QCPRange TChartSeries::Extent::Result(bool &found) const {
    found = HaveLower && HaveUpper;
    return Range;
}

void TChartSeries::Extend(const QVector<QCPGraphData> &points) {
    // The conditions are those of QCPDataContainer::keyRange and valueRange: a point without
    // a value has no place on either axis; each sign domain keeps its own side of zero.
    constexpr int negative = QCP::sdNegative, both = QCP::sdBoth, positive = QCP::sdPositive;
    for (const QCPGraphData &point : points) {
        if (std::isnan(point.value))
            continue;
        // QCustomPlot takes the x range of all points from the first and last in order,
        // which a point without an x makes a matter of where it was sorted to.
        if (std::isnan(point.key))
            extentsValid_ = false;
        for (auto [extents, coordinate] :
             {std::pair(&extents_.Keys, point.key), std::pair(&extents_.Values, point.value)}) {
            (*extents)[both].Include(coordinate);
            if (coordinate < 0)
                (*extents)[negative].Include(coordinate);
            if (coordinate > 0)
                (*extents)[positive].Include(coordinate);
        }
    }
}

QCPRange TChartSeries::getKeyRange(bool &foundRange, QCP::SignDomain inSignDomain) const {
    if (!extentsValid_)
        return QCPGraph::getKeyRange(foundRange, inSignDomain);
    return extents_.Keys[inSignDomain].Result(foundRange);
}

QCPRange TChartSeries::getValueRange(bool &foundRange, QCP::SignDomain inSignDomain,
                                     const QCPRange &inKeyRange) const {
    if (!extentsValid_ || inKeyRange != QCPRange())
        return QCPGraph::getValueRange(foundRange, inSignDomain, inKeyRange);
    return extents_.Values[inSignDomain].Result(foundRange);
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
