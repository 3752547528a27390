/*
 * Turns a cell's numeric text into E notation and shortens it to the cell's width for display
 * only. ENotation makes the shortest round-trip scientific form, and Fitted drops fraction digits
 * from the middle until the text fits. Shown applies both to one cell, using the item's font and
 * rect less the style's focus margins. paint draws that text in place of the model's, sizeHint
 * measures the full form, and ShownText gives outside code the same text for a view's cell.
 */
#include "widgets/exponentdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <charconv>
#include <cmath>
#include <string>

QString ExponentDelegate::ENotation(const QString &text) {
    bool ok = false;
    // The text is trimmed first, so " 1e3 " reads as 1000; an empty or non-numeric text fails here
    // and the cell keeps its own text.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return {};
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return {};
    // "4.7794973352878e+14" -> "4.7794973352878E14", "5e-05" -> "5E-5"
    const std::string digits(buffer, end);
    const std::size_t e = digits.find('e');
    // Parsing the exponent as an int drops the '+' and leading zeros: 0.001 is written "1e-03" and
    // becomes "1E-3". Scientific output always holds an 'e'.
    const int exponent = std::stoi(digits.substr(e + 1));
    return QString::fromStdString(digits.substr(0, e)) + QLatin1Char('E') +
           QString::number(exponent);
}

QString ExponentDelegate::Fitted(const QString &eNotation, const QFontMetrics &metrics, int width) {
    if (metrics.horizontalAdvance(eNotation) <= width)
        return eNotation;
    const qsizetype e = eNotation.indexOf(QLatin1Char('E'));
    const QString exponent = eNotation.mid(e);
    const QString mantissa = eNotation.left(e);
    // Keep the first digit and its sign whole; the digits after the point go first.
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    const QString lead = point < 0 ? mantissa : mantissa.left(point);
    const QString ellipsis(QChar(0x2026));
    // keep is the number of fraction digits still shown, starting one below the whole fraction
    // because the whole text did not fit. For "4.7794973352878E14" the 13-digit fraction starts at
    // keep 12, giving "4.779497…352878E14", and ends at "4.7…E14". With no point, keep is -2 and
    // the loop is skipped.
    for (qsizetype keep = mantissa.size() - lead.size() - 2; keep >= 1; --keep) {
        // Digits from both ends of the fraction, the ellipsis between them.
        const QString fraction = mantissa.mid(lead.size() + 1);
        // For an odd keep the head gets the larger half: keep 5 shows 3 leading and 2 trailing
        // digits.
        const qsizetype head = (keep + 1) / 2;
        QString shown = lead + QLatin1Char('.') + fraction.left(head) + ellipsis +
                        fraction.right(keep - head) + exponent;
        if (metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    return lead + ellipsis + exponent; // however narrow, the exponent stays
}

QString ExponentDelegate::Shown(const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString e = ENotation(item.text);
    if (e.isEmpty())
        return item.text;
    // The cells hold text only: the style draws it within its focus margins.
    const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    // One margin comes off each side: with a style margin of 2, margin is 3 and a 100-pixel cell
    // leaves 94 pixels.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    return Fitted(e, item.fontMetrics, item.rect.width() - 2 * margin);
}

QString ExponentDelegate::ShownText(const QAbstractItemView *view, const QModelIndex &index) {
    const auto *delegate =
        qobject_cast<const ExponentDelegate *>(view->itemDelegateForIndex(index));
    if (!delegate)
        return index.data().toString();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.widget = view;
    option.features |= QStyleOptionViewItem::HasDisplay;
    return delegate->Shown(option, index);
}

void ExponentDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Shown takes the untouched option and runs initStyleOption itself; only the text is replaced,
    // so selection and alignment stay as the style set them.
    item.text = Shown(option, index);
    const QWidget *widget = item.widget;
    (widget ? widget->style() : QApplication::style())
        ->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

QSize ExponentDelegate::sizeHint(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The hint uses the full E notation, not the fitted text, so a column resized to contents
    // shows every digit.
    const QString e = ENotation(item.text);
    if (!e.isEmpty())
        item.text = e;
    const QWidget *widget = item.widget;
    return (widget ? widget->style() : QApplication::style())
        ->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), widget);
}
