#include "appsettings.h"

std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(QStringLiteral("io.github.veltrane.Veltrane"),
                                       QStringLiteral("veltrane"));
}

void ResetSettings() {
    const std::unique_ptr<QSettings> settings = OpenSettings();
    settings->clear();
    settings->sync();
}

bool PlacementOnScreen(const QRect &frame, const QList<QRect> &screens) {
    // The top strip is where the window is grabbed to move it; a good part of it must show.
    const QRect titleBar(frame.left(), frame.top(), frame.width(), 24);
    for (const QRect &screen : screens) {
        const QRect shown = titleBar.intersected(screen);
        if (shown.width() >= std::min(100, frame.width()) && shown.height() >= 12)
            return true;
    }
    return false;
}
