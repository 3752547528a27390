// What the window remembers between sessions (window placement, view options, statistics),
// the recent files and the title that names the data file on show.
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "appsettings.h"
#include "charts/chartstyle.h"
#include "mainwindow/mainwindow.h"
#include "pages/dopingpage.h"
#include "pages/energydiagram.h"
#include "pages/transportpage.h"
#include "recentfiles.h"

namespace {

const QString kElectron = QStringLiteral("view/electron");
const QString kHole = QStringLiteral("view/hole");
const QString kScale = QStringLiteral("view/scale");
const QString kTemperature = QStringLiteral("view/temperature");
const QString kStatistics = QStringLiteral("run/statistics");
const QString kPosition = QStringLiteral("window/position");
const QString kSize = QStringLiteral("window/size");
const QString kMaximized = QStringLiteral("window/maximized");

} // namespace

void MainWindow::SetUpSession() {
    caption_ = windowTitle();
    WatchInputs();
    RecentFiles1 = new QMenu(QStringLiteral("Recent files"), FileF1);
    RecentFiles1->setObjectName(QStringLiteral("RecentFiles1"));
    FileF1->insertMenu(SaveS1->menuAction(), RecentFiles1);
    recent_ = new RecentFiles(
        RecentFiles1,
        [this](const QString &path) { Safely([this, &path] { OpenRecentFile(path); }); }, this);
}

void MainWindow::RestoreOptions() {
    const auto settings = OpenSettings();
    // As the user would set them, each change running its handler; a carrier is checked
    // before the other is unchecked, as one of them always stays checked.
    const bool electron = settings->value(kElectron, true).toBool();
    const bool hole = settings->value(kHole, true).toBool();
    if (electron)
        CheckBox1->setChecked(true);
    if (hole)
        CheckBox2->setChecked(true);
    CheckBox1->setChecked(electron || !hole);
    CheckBox2->setChecked(hole);
    const QString scale = settings->value(kScale).toString();
    if (scale == QLatin1String("linear"))
        RadioButton1->setChecked(true);
    else if (scale == QLatin1String("semilog"))
        RadioButton2->setChecked(true);
    const QString temperature = settings->value(kTemperature).toString();
    if (temperature == QLatin1String("linear"))
        RadioButton3->setChecked(true);
    else if (temperature == QLatin1String("inverse"))
        RadioButton4->setChecked(true);
    // A data file opened later decides its own statistics over this.
    FermiDiracstatistics1->setChecked(settings->value(kStatistics).toString() ==
                                      QLatin1String("fermi-dirac"));
    transport_ = TransportChoice::Load(*settings);
    TransportPage1->ChoiceChanged();
    DopingPage1->TransportChanged();
}

void MainWindow::RestorePlacement() {
    const auto settings = OpenSettings();
    if (!settings->contains(kSize) || !settings->contains(kPosition))
        return;
    const QSize size = settings->value(kSize).toSize().expandedTo(minimumSize());
    const QPoint position = settings->value(kPosition).toPoint();
    // The frame around the client area, as the desktop draws it now.
    const QMargins frame(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QRect outer(position, size.grownBy(frame));
    if (!size.isValid() || !PlacementOnScreen(outer, screens))
        return; // it would be out of reach: the first placement stays
    move(position);
    resize(size);
    if (settings->value(kMaximized, false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::SaveSession() const {
    const auto settings = OpenSettings();
    settings->setValue(kElectron, CheckBox1->isChecked());
    settings->setValue(kHole, CheckBox2->isChecked());
    settings->setValue(kScale, RadioButton1->isChecked() ? "linear" : "semilog");
    settings->setValue(kTemperature, RadioButton3->isChecked() ? "linear" : "inverse");
    settings->setValue(kStatistics,
                       FermiDiracstatistics1->isChecked() ? "fermi-dirac" : "boltzmann");
    transport_.Save(*settings);
    // The normal placement also of a maximised window, so that it comes back to it when it
    // is restored; the position is the frame's, as the desktop places windows by it.
    const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    settings->setValue(kPosition, normal.topLeft() - frameOffset);
    settings->setValue(kSize, normal.size());
    settings->setValue(kMaximized, isMaximized());
}

void MainWindow::NoteDataFile(const QString &path) {
    // [*]: Qt shows the mark where the window is modified, and hides it otherwise.
    setWindowTitle(caption_ + QStringLiteral(" - ") + QFileInfo(path).fileName() +
                   QStringLiteral("[*]"));
    recent_->Add(path);
}

void MainWindow::ForgetDataFile() {
    document_.reset();
    setWindowModified(false);
    setWindowTitle(caption_);
}

MainWindow::Document MainWindow::CurrentDocument() const {
    Document document{ComboBox3->Text().toStdString(), ReadRunInputs()};
    document.Inputs.Statistics = veltrane::CarrierStatistics::Boltzmann;
    return document;
}

void MainWindow::NoteDocument() {
    document_ = CurrentDocument();
    setWindowModified(false);
}

void MainWindow::WatchInputs() {
    inputsChanged_ = new QTimer(this);
    inputsChanged_->setSingleShot(true);
    inputsChanged_->setInterval(0);
    connect(inputsChanged_, &QTimer::timeout, this,
            [this] { Safely(&MainWindow::InputsMayHaveChanged); });
    const auto changed = [this] { inputsChanged_->start(); };
    for (const ParameterField &field : ParameterFields)
        connect(this->*field.first, &QLineEdit::textChanged, inputsChanged_, changed);
    connect(ComboBox3, &QComboBox::currentTextChanged, inputsChanged_, changed);
    for (const StringGrid *list : {StringGrid2, StringGrid3}) {
        const QAbstractItemModel *model = list->model();
        connect(model, &QAbstractItemModel::dataChanged, inputsChanged_, changed);
        connect(model, &QAbstractItemModel::rowsInserted, inputsChanged_, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, inputsChanged_, changed);
        connect(model, &QAbstractItemModel::modelReset, inputsChanged_, changed);
    }
    connect(FermiDiracstatistics1, &QAction::toggled, inputsChanged_, changed);
}

void MainWindow::InputsMayHaveChanged() {
    setWindowModified(HasUnsavedInputs());
    veltrane::RunInputs current = ReadRunInputs();
    current.Statistics = ChosenStatistics();
    ShowFromPreviousInputs(EnergyDiagramPage->DiagramChart,
                           ResultInputs && *ResultInputs != current);
    DopingPage1->CompareInputs();
}

bool MainWindow::MayLeaveDocument() {
    if (!HasUnsavedInputs())
        return true;
    const Dialogs::Answer answer = dialogs_->MessageBox(
        QStringLiteral("The inputs differ from \"%1\". Save them first?")
            // the document's name as the title shows it: LastFileName
            // may be a CSV's or a picture's since
            .arg(windowTitle().mid(caption_.size() + 3).remove(QStringLiteral("[*]"))),
        QStringLiteral("Unsaved changes"), Dialogs::Buttons::YesNoCancel);
    if (answer == Dialogs::Answer::Cancel)
        return false;
    if (answer == Dialogs::Answer::Yes) {
        Date1Click();
        return !HasUnsavedInputs(); // a save dialog closed without saving keeps the window
    }
    return true;
}

void MainWindow::OpenRecentFile(const QString &path) {
    if (!QFileInfo::exists(path)) {
        recent_->Remove(path);
        dialogs_->MessageBox(
            QStringLiteral("\"%1\" no longer exists; it is removed from the recent files.")
                .arg(path),
            QStringLiteral("Error"), Dialogs::Buttons::Ok);
        return;
    }
    if (MayLeaveDocument())
        OpenDataFile(path);
}
