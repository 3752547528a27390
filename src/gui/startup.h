// The window program's command line: `veltrane [FILE]`, `veltrane --help | --version`.
// It is read before the application object exists, so help and version need no display.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QApplication;
class MainWindow;

struct StartupRequest {
    enum class Action { Start, Help, Version, UsageError };
    Action What = Action::Start;
    QString File;               // Start: the data file to open once the window shows, or empty
    QString Message;            // UsageError: what is wrong with the command line
    bool ResetSettings = false; // Start: forget what earlier sessions remembered first
};

// `args` excludes the program name.
StartupRequest ParseStartupArguments(const QStringList &args);

// The text of --help, also shown after a usage error.
QString StartupUsage();

// Constructs the application object. When no Qt platform can start (no display, a platform
// plugin that is missing or fails), Qt would abort the process; instead this prints one line on
// standard error and ends the process with status 1. Qt's messages while it starts are held
// back and shown as usual once it has started.
std::unique_ptr<QApplication> StartApplication(int &argc, char **argv);

// The line printed when no platform starts, from the messages Qt gave while trying; `noDisplay`
// adds that neither DISPLAY nor WAYLAND_DISPLAY is set.
QString PlatformFailureLine(const QStringList &warnings, const QString &fatal, bool noDisplay);

// Opens `path` as File -> Open does once the event loop runs; an error shows in the window's
// error box and leaves the window as it started.
void OpenAtStartup(MainWindow &form, const QString &path);
