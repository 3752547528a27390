#include "startup.h"

#include <QTimer>

#include "tform1.h"

StartupRequest ParseStartupArguments(const QStringList &args) {
    StartupRequest request;
    const auto usageError = [](const QString &message) {
        StartupRequest error;
        error.What = StartupRequest::Action::UsageError;
        error.Message = message;
        return error;
    };
    // Help wins wherever it stands before "--", as a request for help should.
    for (const QString &arg : args) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            request.What = StartupRequest::Action::Help;
            return request;
        }
    }
    bool optionsEnded = false;
    bool haveFile = false;
    for (const QString &arg : args) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg == QLatin1String("--version")) {
            if (args.size() != 1)
                return usageError(QStringLiteral("--version takes no arguments"));
            request.What = StartupRequest::Action::Version;
        } else if (!optionsEnded && arg == QLatin1String("--reset-settings")) {
            request.ResetSettings = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("unknown option '%1'").arg(arg));
        } else if (haveFile) {
            return usageError(
                QStringLiteral("unexpected argument '%1': one FILE at most").arg(arg));
        } else if (arg.isEmpty()) {
            return usageError(QStringLiteral("the FILE name is empty"));
        } else {
            request.File = arg;
            haveFile = true;
        }
    }
    return request;
}

QString StartupUsage() {
    return QStringLiteral(
        "Usage:\n"
        "  veltrane [FILE]\n"
        "  veltrane --reset-settings [FILE]\n"
        "  veltrane --help | --version\n"
        "\n"
        "Starts the Veltrane window. With FILE, opens that calculation data file\n"
        "as File -> Open does; a file that cannot be opened is reported in an\n"
        "error box and the window starts empty.\n"
        "\n"
        "The window remembers its size and place, the folders of its file dialogs,\n"
        "the recent files, the view options and the statistics. --reset-settings\n"
        "forgets them all and starts as on the first day.\n"
        "\n"
        "Exit status: 0 success, 1 the window could not start, 2 usage error.\n");
}

void OpenAtStartup(TForm1 &form, const QString &path) {
    QTimer::singleShot(0, &form,
                       [&form, path] { form.Safely([&form, &path] { form.OpenDataFile(path); }); });
}
