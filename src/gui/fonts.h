// The fonts the windows ask for, each with the free font that stands in for it where the
// Windows font is missing.
#pragma once

#include <QFont>

QFont WindowFont();                                    // "ＭＳ Ｐゴシック", 12 px
QFont MinchoFont(int pixelSize);                       // "ＭＳ Ｐ明朝"
QFont CenturyFont(int pixelSize, bool italic = false); // "Century"

// Lets rich text that names the Windows fonts find the stand-ins too.
void InstallFontSubstitutions();
