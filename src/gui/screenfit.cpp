#include "screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

int Within(int position, int length, int low, int room) {
    // Past the far edge: moved back; the near edge always stays in reach.
    return std::max(low, std::min(position, low + room - length));
}

QSize Bounded(const QRect &available, QSize preferred, QSize minimum) {
    return preferred.boundedTo(available.size()).expandedTo(minimum);
}

} // namespace

QRect PlaceWithin(const QRect &available, QSize preferred, QSize minimum, QPoint wanted) {
    const QSize size = Bounded(available, preferred, minimum);
    return {QPoint(Within(wanted.x(), size.width(), available.left(), available.width()),
                   Within(wanted.y(), size.height(), available.top(), available.height())),
            size};
}

QRect CentreWithin(const QRect &available, QSize preferred, QSize minimum, QPoint centre) {
    const QSize size = Bounded(available, preferred, minimum);
    return PlaceWithin(available, size, minimum,
                       centre - QPoint(size.width() / 2, size.height() / 2));
}

QRect AvailableGeometryAt(QPoint point) {
    const QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void FitIntoScreen(QWidget *window, QSize preferred, const QWidget *over) {
    const QPoint centre = over ? over->frameGeometry().center() : window->geometry().center();
    const QRect available = AvailableGeometryAt(centre);
    // The frame around the client area, once known; the allowance before the first show.
    const QSize frame = window->isVisible()
                            ? window->frameGeometry().size() - window->geometry().size()
                            : kFrameAllowance;
    const QRect outer =
        CentreWithin(available, preferred + frame,
                     window->minimumSizeHint().expandedTo(window->minimumSize()) + frame, centre);
    window->resize(outer.size() - frame);
    window->move(outer.topLeft()); // a move places the frame's corner
}

QPoint FirstPosition(const QRect &available, QSize outer, QPoint wanted) {
    return PlaceWithin(available, outer, outer, wanted).topLeft();
}
