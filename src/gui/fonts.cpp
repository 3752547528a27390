#include "fonts.h"

#include <QFontInfo>
#include <QStringList>

namespace {
QFont Make(const QStringList &families, int pixelSize) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}
} // namespace

QFont WindowFont() {
    QFont font = Make({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")}, 12);
    // The stand-in sets Latin text about a tenth wider than the fixed layout was drawn for;
    // narrowed to that width, the captions fit beside their fields instead of under them.
    if (QFontInfo(font).family() != QStringLiteral("ＭＳ Ｐゴシック"))
        font.setStretch(90);
    return font;
}

QFont MinchoFont(int pixelSize) {
    return Make({QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho")}, pixelSize);
}

QFont CenturyFont(int pixelSize, bool italic) {
    QFont font =
        Make({QStringLiteral("Century"), QStringLiteral("C059"), QStringLiteral("DejaVu Serif")},
             pixelSize);
    font.setStyleHint(QFont::Serif);
    font.setItalic(italic);
    return font;
}

void InstallFontSubstitutions() {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("IPAPGothic")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"), {QStringLiteral("IPAPMincho")});
    QFont::insertSubstitutions(QStringLiteral("Century"),
                               {QStringLiteral("C059"), QStringLiteral("DejaVu Serif")});
}
