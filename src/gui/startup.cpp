#include "startup.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mainwindow/mainwindow.h"

namespace {

struct HeldMessage {
    QtMsgType Type;
    std::string Category;
    QString Text;
};

// Qt's messages while the application object is built; only then is this handler installed.
std::vector<HeldMessage> *StartupMessages = nullptr;

// A platform that cannot start is a fatal message to Qt, which aborts after the handler
// returns; this handler does not return. Everything else waits until the start is known.
void HoldStartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type != QtFatalMsg) {
        StartupMessages->push_back({type, context.category ? context.category : "", text});
        return;
    }
    QStringList warnings;
    for (const HeldMessage &held : *StartupMessages)
        if (held.Type == QtWarningMsg || held.Type == QtCriticalMsg)
            warnings << held.Text;
    const bool noDisplay =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray line = PlatformFailureLine(warnings, text, noDisplay).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    // Nothing of the half-built application may run its clean-up now.
    std::_Exit(1);
}

// The first line of a message, its surrounding blanks removed.
QString FirstLine(const QString &text) {
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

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

QString PlatformFailureLine(const QStringList &warnings, const QString &fatal, bool noDisplay) {
    // The first complaint names the cause ("could not connect to display", "Could not find the
    // Qt platform plugin ..."); Qt's closing message only says that none could start.
    QString reason;
    for (const QString &warning : warnings) {
        reason = FirstLine(warning);
        if (!reason.isEmpty())
            break;
    }
    if (reason.isEmpty())
        reason = FirstLine(fatal);
    if (reason.isEmpty())
        reason = QStringLiteral("no Qt platform plugin could be initialized");
    QString line = QStringLiteral("veltrane: cannot start the window: ") + reason;
    if (noDisplay)
        line += QStringLiteral(" (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return line;
}

std::unique_ptr<QApplication> StartApplication(int &argc, char **argv) {
    std::vector<HeldMessage> held;
    StartupMessages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(HoldStartupMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    StartupMessages = nullptr;
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.c_str());
        qt_message_output(message.Type, context, message.Text);
    }
    return app;
}

void OpenAtStartup(MainWindow &form, const QString &path) {
    QTimer::singleShot(0, &form,
                       [&form, path] { form.Safely([&form, &path] { form.OpenDataFile(path); }); });
}
