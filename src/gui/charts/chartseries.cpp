#include "charts/chartseries.h"

#include "charts/largepages.h"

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
// time, moving every point it holds each time, and its last step would reach past the reserved
// storage and reallocate it. Storage reserved for points that come in falling x is all room in
// front instead, so the points are written once where they stay, and a run that fills it
// keeps no room to give back.
class ChartSeries::Storage final : public QCPGraphDataContainer {
  public:
    void Reserve(int count, Arrival arrival) {
        if (!isEmpty() || count <= 0)
            return;
        clear();
        mData.squeeze();
        if (arrival == Arrival::FallingX) {
            QArrayDataPointer<QCPGraphData> block(
                QTypedArrayData<QCPGraphData>::allocate(LargePageCapacity(count)));
            if (block.data() == nullptr)
                return;
            // QCPGraphData is a primitive type to Qt's containers: no element needs
            // constructing or destroying, so the room is counted in the size without being
            // written (QCustomPlot never reads in front of its points).
            static_assert(QTypeInfo<QCPGraphData>::isRelocatable &&
                          !QTypeInfo<QCPGraphData>::isComplex);
            block.size = count;
            mData = QVector<QCPGraphData>(std::move(block));
            mPreallocSize = count;
        } else {
            mData.reserve(LargePageCapacity(count));
        }
        AdviseLargePages(mData.constData(),
                         sizeof(QCPGraphData) * static_cast<std::size_t>(mData.capacity()));
    }

    // Gives back the room in front, and the room behind when it is worth a copy of the points
    // (Qt copies them into new storage to give it back).
    void Squeeze() { squeeze(true, mData.capacity() - mData.size() > LargePagePoints); }

    // Every point and all storage gone.
    void Clear() {
        clear();
        squeeze();
    }

    // add() for points in ascending order, except that it keeps to the reserved storage.
    void AddSorted(const QCPGraphData *first, const QCPGraphData *last) {
        const int count = static_cast<int>(last - first);
        // Two cases append, for different reasons: nothing is reserved to keep to, or the points
        // follow the last one.
        if (isEmpty() && mPreallocSize == 0) { // NOLINT(bugprone-branch-clone)
            Append(first, last);
        } else if (isEmpty() || !qcpLessThanSortKey<QCPGraphData>(*constBegin(), last[-1])) {
            if (mPreallocSize < count) {
                add(QVector<QCPGraphData>(first, last), true);
                return;
            }
            mPreallocSize -= count;
            std::copy(first, last, begin());
        } else if (!qcpLessThanSortKey<QCPGraphData>(*first, *(constEnd() - 1))) {
            Append(first, last);
        } else {
            add(QVector<QCPGraphData>(first, last), true);
        }
    }

  private:
    void Append(const QCPGraphData *first, const QCPGraphData *last) {
        // Copied straight in: a resize would first write zeros over the same memory.
        using Points = QVector<QCPGraphData>::const_iterator;
        mData.append(Points(first), Points(last));
    }

    // Storage for a million points fills whole large pages, with room for the few bytes the
    // allocator and Qt keep in front of it: the system then starts it on a large-page boundary
    // and can back every page of it with a large one. Smaller storage is taken as asked.
    static constexpr qsizetype LargePagePoints = (qsizetype{1} << 21) / sizeof(QCPGraphData);
    static qsizetype LargePageCapacity(qsizetype count) {
        constexpr qsizetype kHeaders = 3; // points' worth of bytes in front of the storage
        if (count < LargePagePoints)
            return count;
        const qsizetype pages = (count + kHeaders + LargePagePoints - 1) / LargePagePoints;
        return pages * LargePagePoints - kHeaders;
    }
};

ChartSeries::ChartSeries(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis), storage_(QSharedPointer<Storage>::create()) {
    setData(storage_);
}

ChartSeries::~ChartSeries() = default;

void ChartSeries::Reserve(int count, Arrival arrival) {
    storage_->Reserve(count, arrival);
}

void ChartSeries::GrowPending() {
    pending_.resize(std::max<std::size_t>(256, 2 * pending_.size()));
}

void ChartSeries::Flush() {
    if (pendingCount_ == 0)
        return;
    QCPGraphData *first = pending_.data(), *last = first + pendingCount_;
    pendingCount_ = 0;
    // A sweep delivers either rising or falling x; anything else is sorted.
    if (last - first > 1 && first->key > last[-1].key)
        std::reverse(first, last);
    Extend(first, last);
    if (std::is_sorted(first, last,
                       [](const QCPGraphData &a, const QCPGraphData &b) { return a.key < b.key; }))
        storage_->AddSorted(first, last);
    else
        storage_->add(QVector<QCPGraphData>(first, last), false);
}

void ChartSeries::Clear() {
    pending_.clear();
    pending_.shrink_to_fit();
    pendingCount_ = 0;
    storage_->Clear();
    extents_ = {};
    extentsValid_ = true;
}

void ChartSeries::Squeeze() {
    pending_.resize(pendingCount_);
    pending_.shrink_to_fit();
    storage_->Squeeze();
}

QCPRange ChartSeries::Extent::Result(bool &found) const {
    found = Lower <= Upper;
    return found ? QCPRange(Lower, Upper) : QCPRange();
}

void ChartSeries::Extend(const QCPGraphData *first, const QCPGraphData *last) {
    // The conditions are those of QCPDataContainer::keyRange and valueRange: a point without
    // a value has no place on either axis; each sign domain keeps its own side of zero.
    constexpr int negative = QCP::sdNegative, both = QCP::sdBoth, positive = QCP::sdPositive;
    Extent keys, values;
    for (const QCPGraphData *point = first; point != last; ++point) {
        if (std::isnan(point->value))
            continue;
        // QCustomPlot takes the x range of all points from the first and last in order,
        // which a point without an x makes a matter of where it was sorted to.
        if (std::isnan(point->key))
            extentsValid_ = false;
        keys.Include(point->key);
        values.Include(point->value);
    }
    // A batch on one side of zero (the usual case) counts in that side's domain as a whole;
    // only a batch that reaches zero or both sides is gone through point by point.
    const auto sides = [&](DomainExtents &into, const Extent &batch, double QCPGraphData::*axis) {
        into[both].Include(batch);
        if (batch.Lower > 0) {
            into[positive].Include(batch);
        } else if (batch.Upper < 0) {
            into[negative].Include(batch);
        } else if (batch.Lower <= batch.Upper) {
            for (const QCPGraphData *point = first; point != last; ++point) {
                const double coordinate = point->*axis;
                if (std::isnan(point->value))
                    continue;
                if (coordinate < 0)
                    into[negative].Include(coordinate);
                else if (coordinate > 0)
                    into[positive].Include(coordinate);
            }
        }
    };
    sides(extents_.Keys, keys, &QCPGraphData::key);
    sides(extents_.Values, values, &QCPGraphData::value);
}

QCPRange ChartSeries::getKeyRange(bool &foundRange, QCP::SignDomain inSignDomain) const {
    if (!extentsValid_)
        return QCPGraph::getKeyRange(foundRange, inSignDomain);
    return extents_.Keys[inSignDomain].Result(foundRange);
}

QCPRange ChartSeries::getValueRange(bool &foundRange, QCP::SignDomain inSignDomain,
                                    const QCPRange &inKeyRange) const {
    if (!extentsValid_ || inKeyRange != QCPRange())
        return QCPGraph::getValueRange(foundRange, inSignDomain, inKeyRange);
    return extents_.Values[inSignDomain].Result(foundRange);
}

void ChartSeries::getOptimizedLineData(QVector<QCPGraphData> *lineData,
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
