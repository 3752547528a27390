// Chart pieces: a line series that collects points in batches and leaves out what a
// logarithmic axis cannot show, and the axis label format "#.##E-###".
#pragma once

#include <QString>
#include <QVector>
#include <qcustomplot.h>

// "#.##E-###": mantissa with at most two decimals, exponent signed only when negative
// ("1E16", "2.5E-3"); zero is "0".
QString FormatAxisExponent(double value);

// A series of a chart. Points keep ascending x order whatever order they arrive in; added
// points wait in a batch until Flush(), because inserting one point at a time in front of
// thousands is quadratic. A value of zero or below stays in the data, but while the value
// axis is logarithmic it is drawn as a gap instead of a plunge to the bottom edge.
class TChartSeries : public QCPGraph {
  public:
    TChartSeries(QCPAxis *keyAxis, QCPAxis *valueAxis);

    bool Active() const { return visible(); }
    void SetActive(bool active) { setVisible(active); }

    void AddPoint(double x, double y) { pending_.append(QCPGraphData(x, y)); }
    void Flush();
    void Clear();
    void Squeeze();
    // Points stored, including any not yet flushed.
    int PointCount() const { return dataCount() + static_cast<int>(pending_.size()); }

  protected:
    void getOptimizedLineData(QVector<QCPGraphData> *lineData,
                              const QCPGraphDataContainer::const_iterator &begin,
                              const QCPGraphDataContainer::const_iterator &end) const override;

  private:
    QVector<QCPGraphData> pending_;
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
