// What the window remembers between sessions: one settings file under the application's id
// ($XDG_CONFIG_HOME/io.github.veltrane.Veltrane/veltrane.conf). Deleting it, or starting with
// --reset-settings, brings back the first-shown state.
#pragma once

#include <QList>
#include <QRect>
#include <QSettings>
#include <memory>

std::unique_ptr<QSettings> OpenSettings();

// Forgets everything remembered.
void ResetSettings();

// Whether a window whose frame would stand at `frame` can be reached on one of the screens
// (their available areas): enough of it, its title bar included, lies on one of them.
bool PlacementOnScreen(const QRect &frame, const QList<QRect> &screens);
