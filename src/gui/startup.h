// The window program's command line: `veltrane [FILE]`, `veltrane --help | --version`.
// It is read before the application object exists, so help and version need no display.
#pragma once

#include <QString>
#include <QStringList>

class TForm1;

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

// Opens `path` as File -> Open does once the event loop runs; an error shows in the window's
// error box and leaves the window as it started.
void OpenAtStartup(TForm1 &form, const QString &path);
