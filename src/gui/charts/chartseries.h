// Chart pieces: a line series that collects points in batches and leaves out what a
// logarithmic axis cannot show, and the axis label format "#.##E-###".
#pragma once

#include <QString>
#include <QVector>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <qcustomplot.h>
#include <vector>

// The window's eight series, in the order the charts list them: Chart1 holds the carriers
// (against 1000/T, then against T), Chart2 the Fermi level and Chart3 the band gap (each against
// T, then against 1000/T).
enum class SeriesId {
    ElectronsInverse,
    HolesInverse,
    ElectronsKelvin,
    HolesKelvin,
    FermiKelvin,
    FermiInverse,
    GapKelvin,
    GapInverse,
};
inline constexpr std::size_t kSeriesCount = 8;

// What a series shows, and against which temperature axis: T in K, or 1000/T.
enum class Quantity { Electrons, Holes, FermiLevel, BandGap };
enum class TemperatureAxis { Kelvin, Inverse };

constexpr SeriesId SeriesOf(Quantity quantity, TemperatureAxis axis) {
    const bool kelvin = axis == TemperatureAxis::Kelvin;
    switch (quantity) {
    case Quantity::Electrons:
        return kelvin ? SeriesId::ElectronsKelvin : SeriesId::ElectronsInverse;
    case Quantity::Holes:
        return kelvin ? SeriesId::HolesKelvin : SeriesId::HolesInverse;
    case Quantity::FermiLevel:
        return kelvin ? SeriesId::FermiKelvin : SeriesId::FermiInverse;
    case Quantity::BandGap:
        break;
    }
    return kelvin ? SeriesId::GapKelvin : SeriesId::GapInverse;
}

// "#.##E-###": mantissa with at most two decimals, exponent signed only when negative
// ("1E16", "2.5E-3"); zero is "0".
QString FormatAxisExponent(double value);

// A series of a chart. Points keep ascending x order whatever order they arrive in; added
// points wait in a batch until Flush(), because inserting one point at a time in front of
// thousands is quadratic. A value of zero or below stays in the data, but while the value
// axis is logarithmic it is drawn as a gap instead of a plunge to the bottom edge.
// The extent of the points is kept as they are flushed, so that the automatic view of a
// chart of a million points costs nothing to find while a run is still adding to it.
class ChartSeries : public QCPGraph {
  public:
    ChartSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);
    ~ChartSeries() override;

    // Storage for `count` points in an empty series, laid out for the order they will come in:
    // a long run then writes each point once where it stays, and keeps no spare room once it is
    // complete. Points that come otherwise are still kept in order, at the cost of moves.
    enum class Arrival { RisingX, FallingX };
    void Reserve(int count, Arrival arrival = Arrival::RisingX);

    bool Active() const { return visible(); }
    void SetActive(bool active) { setVisible(active); }

    void AddPoint(double x, double y) {
        // The batch's slots stay constructed from one batch to the next: QCustomPlot's point
        // constructors are out of line, a call per point.
        if (pendingCount_ == pending_.size())
            GrowPending();
        QCPGraphData &point = pending_[pendingCount_++];
        point.key = x;
        point.value = y;
    }
    void Flush();
    void Clear();
    void Squeeze();
    // Points stored, including any not yet flushed.
    int PointCount() const { return dataCount() + static_cast<int>(pendingCount_); }
    // The point at `index` < PointCount(): the stored points in order, then those not yet
    // flushed as they were added (a series a run fills in rising x keeps the run's order).
    QCPGraphData PointAt(int index) const {
        const int stored = dataCount();
        return index < stored ? *data()->at(index)
                              : pending_[static_cast<std::size_t>(index - stored)];
    }

    QCPRange getKeyRange(bool &foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange &inKeyRange = QCPRange()) const override;

  protected:
    void getOptimizedLineData(QVector<QCPGraphData> *lineData,
                              const QCPGraphDataContainer::const_iterator &begin,
                              const QCPGraphDataContainer::const_iterator &end) const override;

  private:
    class Storage;
    // The lowest and highest coordinate seen in one sign domain, found as QCustomPlot's own
    // scans find them.
    struct Extent {
        // Nothing seen while Lower > Upper; a coordinate of either infinity counts like any.
        double Lower = std::numeric_limits<double>::infinity();
        double Upper = -std::numeric_limits<double>::infinity();
        void Include(double coordinate) {
            Lower = coordinate < Lower ? coordinate : Lower;
            Upper = coordinate > Upper ? coordinate : Upper;
        }
        void Include(const Extent &other) {
            if (other.Lower <= other.Upper) {
                Include(other.Lower);
                Include(other.Upper);
            }
        }
        QCPRange Result(bool &found) const;
    };
    // By QCP::SignDomain: negative, both, positive.
    using DomainExtents = std::array<Extent, 3>;
    struct Extents {
        DomainExtents Keys, Values;
    };
    void Extend(const QCPGraphData *first, const QCPGraphData *last);
    void GrowPending();

    QSharedPointer<Storage> storage_;   // also the graph's data container
    std::vector<QCPGraphData> pending_; // slots for the batch, of which the first
    std::size_t pendingCount_ = 0;      // pendingCount_ hold points
    Extents extents_;
    bool extentsValid_ = true; // false once a point has no usable x
};

// Tick labels in the "#.##E-###" format, for the logarithmic and the linear left axis.
class ExponentLogTicker : public QCPAxisTickerLog {
  protected:
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar,
                         int precision) override;
};

class ExponentTicker : public QCPAxisTicker {
  protected:
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar,
                         int precision) override;
};
