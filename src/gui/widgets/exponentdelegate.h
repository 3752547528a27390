// Densities in list and table cells with their exponents: a cell whose text is a number is
// shown in E notation ("4.7794973352878E14"); where the column is too narrow the mantissa loses
// digits in its middle, never the exponent, so that 4.78E14 is never read as 47794973352878.
// Display only: the stored text stays as typed or fitted, and the cell's tooltip shows it whole.
#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QFontMetrics;

class ExponentDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // "4.7794973352878E14" for "477949733528780", the fewest digits that read back to the same
    // double; empty for a text that is no finite number.
    static QString ENotation(const QString &text);
    // `eNotation` within `width` pixels: whole, or with the middle of the mantissa elided.
    static QString Fitted(const QString &eNotation, const QFontMetrics &metrics, int width);
    // What a cell of `view` shows of `index` at the column's present width.
    static QString ShownText(const QAbstractItemView *view, const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  private:
    QString Shown(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
