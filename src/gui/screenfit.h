// Windows within the screen they show on: every dialog and the main window's first placement
// size and place themselves inside the screen's available geometry (what the desktop's panels
// leave), at any scale, so that no button lies beyond an edge.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Room a window frame and title bar take around a client area on common desktops; a window not
// yet shown does not know its own.
inline constexpr QSize kFrameAllowance(16, 40);

// The geometry of a window `preferred` large placed at `wanted` within `available`: the size
// bounded by the available size but never below `minimum` (nothing smaller shows the controls),
// the place moved only as far as it must to lie within.
QRect PlaceWithin(const QRect &available, QSize preferred, QSize minimum, QPoint wanted);

// The same, centred on `centre` (a parent window's centre).
QRect CentreWithin(const QRect &available, QSize preferred, QSize minimum, QPoint centre);

// The available geometry of the screen that holds `point`, else of the primary screen.
QRect AvailableGeometryAt(QPoint point);

// Sizes a top-level `window` (client area) to `preferred` or what the screen of `over` (or of
// the window itself) leaves of it, frame included, and centres it on `over`.
void FitIntoScreen(QWidget *window, QSize preferred, const QWidget *over);

// Where a window of `outer` size first shows: at `wanted` where it lies within `available`,
// else moved as little as needed to lie within.
QPoint FirstPosition(const QRect &available, QSize outer, QPoint wanted);
