#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

#include "appsettings.h"
#include "fonts.h"
#include "mainwindow/mainwindow.h"
#include "pages/aboutbox.h"
#include "screenfit.h"
#include "startup.h"

namespace {

// The main window starts at (195, 210) with an outer size of 653 x 490, moved into the screen's
// available geometry where that place would put a part of it beyond. The frame is known
// only once the window is shown; the client then gets what the frame leaves, but never
// less than the controls need. That is the first size; then the remembered placement, if any,
// takes over.
void PlaceMainWindow(MainWindow &form) {
    const QPoint designed(195, 210);
    form.move(FirstPosition(AvailableGeometryAt(designed), QSize(653, 490), designed));
    form.resize(653, 490);
    form.show();
    QTimer::singleShot(0, &form, [&form] {
        const QRect frame = form.frameGeometry();
        const QRect client = form.geometry();
        const int extraWidth = frame.width() - client.width();
        const int extraHeight = frame.height() - client.height();
        if (extraWidth <= 0 && extraHeight <= 0) {
            form.SetFirstSize(form.size());
        } else {
            const int needed = form.menuBar()->sizeHint().height() + 445;
            const QSize first(std::max(653 - extraWidth, 645), std::max(490 - extraHeight, needed));
            form.SetFirstSize(first);
            form.resize(first);
        }
        form.RestorePlacement();
    });
}

void ShowStartupError(const QString &text) {
    QMessageBox::critical(nullptr, QStringLiteral("Veltrane"), text);
}

} // namespace

int main(int argc, char *argv[]) {
    // Read before QApplication exists: --help and --version need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const StartupRequest request = ParseStartupArguments(args);
    switch (request.What) {
    case StartupRequest::Action::Help:
        std::fputs(qPrintable(StartupUsage()), stdout);
        return 0;
    case StartupRequest::Action::Version:
        std::puts("veltrane " VELTRANE_VERSION);
        return 0;
    case StartupRequest::Action::UsageError:
        std::fprintf(stderr, "veltrane: %s\n\n%s", qPrintable(request.Message),
                     qPrintable(StartupUsage()));
        return 2;
    case StartupRequest::Action::Start:
        break;
    }

    // Without a display this ends the process with status 1 and one line of explanation.
    const std::unique_ptr<QApplication> application = StartApplication(argc, argv);
    InstallFontSubstitutions();
    try {
        if (request.ResetSettings)
            ResetSettings();
        MainWindow form;
        form.RestoreOptions();
        AboutBox aboutBox;
        form.SetAboutBox(&aboutBox);
        PlaceMainWindow(form);
        if (!request.File.isEmpty())
            OpenAtStartup(form, request.File);
        return QApplication::exec();
    } catch (const std::exception &error) {
        ShowStartupError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowStartupError(QStringLiteral("Unknown error"));
    }
    return 1;
}
