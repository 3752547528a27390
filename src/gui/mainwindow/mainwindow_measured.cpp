// Measured data on the carrier chart (File -> "Open measured data...") and the fit of the
// dopants to it (Run -> "Fit..."), set into the window's menus at construction.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRadioButton>
#include <algorithm>
#include <stdexcept>

#include "charts/chartinteraction.h"
#include "charts/measuredoverlay.h"
#include "io/fileio.h"
#include "io/numtext.h"
#include "mainwindow/mainwindow.h"
#include "pages/fitdialog.h"
#include "pages/transportpage.h"
#include "screenfit.h"

void MainWindow::SetUpMeasuredData() {
    measured_ = std::make_unique<MeasuredOverlay>(Chart1);
    measured_->ShowAxis(RadioButton3->isChecked() ? TemperatureAxis::Kelvin
                                                  : TemperatureAxis::Inverse);

    OpenMeasuredData1 = new QAction(QStringLiteral("Open &measured data..."), this);
    OpenMeasuredData1->setObjectName(QStringLiteral("OpenMeasuredData1"));
    // A group of its own before Exit: the keys that reach Open, Save As and All Clear stay
    // what they were.
    FileF1->insertAction(ExitX1, OpenMeasuredData1);
    FileF1->insertSeparator(ExitX1);
    Fit1 = new QAction(QStringLiteral("&Fit..."), this);
    Fit1->setObjectName(QStringLiteral("Fit1"));
    RunR1->addSeparator();
    RunR1->addAction(Fit1);
    Bind(OpenMeasuredData1, &QAction::triggered, &MainWindow::OpenMeasuredData1Click);
    Bind(Fit1, &QAction::triggered, &MainWindow::Fit1Click);
    // Off while a run is in progress, as Open and All Clear are.
    connect(OpenO1, &QAction::enabledChanged, OpenMeasuredData1, &QAction::setEnabled);
    connect(AllClear1, &QAction::enabledChanged, Fit1, &QAction::setEnabled);

    // The user's All Clear forgets the points; Open's own clearing of the inputs does not.
    connect(AllClear1, &QAction::triggered, this, [this] {
        measured_->Clear();
        TransportPage1->ClearMeasured();
        RescaleChart(Chart1);
        Chart1->replot();
    });
    // The axis options have shown their series; the points follow them.
    for (QRadioButton *option : {RadioButton3, RadioButton4})
        connect(option, &QRadioButton::toggled, this, [this](bool checked) {
            if (!checked || !measured_->HasData())
                return;
            measured_->ShowAxis(RadioButton3->isChecked() ? TemperatureAxis::Kelvin
                                                          : TemperatureAxis::Inverse);
            RescaleChart(Chart1);
            Chart1->replot();
        });
}

void MainWindow::OpenMeasuredData1Click() {
    const std::optional<QString> chosen = dialogs_->OpenFileName();
    if (!chosen)
        return;
    OpenMeasuredData(*chosen);
}

void MainWindow::OpenMeasuredData(const QString &path) {
    // Read whole before anything changes: a file that does not read leaves the points shown.
    const QString name = QFileInfo(path).fileName();
    veltrane::MeasuredData points;
    try {
        points = veltrane::ParseMeasuredData(
            veltrane::ReadWholeFile(QFile::encodeName(path).toStdString()), name.toStdString());
    } catch (const veltrane::MeasuredDataError &) {
        throw;
    } catch (const std::exception &error) {
        throw veltrane::MeasuredDataError(error.what());
    }
    // A carrier density (or else the Hall density) on the carrier chart; rho, R_H and mu_H on
    // the "Mobility and resistivity" page.
    measured_->SetCarrier(MajorityCarrier());
    measured_->Show(points, name);
    TransportPage1->ShowMeasured(points);
    RescaleChart(Chart1);
    Chart1->replot();
}

veltrane::FitCarrier MainWindow::MajorityCarrier() const {
    // The inputs as a run would read them; inputs that do not read yet count as n-type.
    try {
        veltrane::CalculationState state;
        veltrane::ReadRunInputs(state, ReadRunInputs());
        if (veltrane::DecideType(state) == veltrane::SampleType::PType)
            return veltrane::FitCarrier::Hole;
    } catch (const std::exception &) {
    }
    return veltrane::FitCarrier::Electron;
}

void MainWindow::Fit1Click() {
    if (!measured_->HasData())
        throw std::runtime_error("Open the measured data first (File -> Open measured data...)");
    if (!fitDialog_) {
        fitDialog_ = new FitDialog(*dialogs_, this);
        fitDialog_->setObjectName(QStringLiteral("FitDialog"));
        connect(fitDialog_, &FitDialog::ApplyRequested, this,
                [this] { Safely([this] { ApplyFit(); }); });
        connect(fitDialog_, &FitDialog::CarrierChanged, this, [this](veltrane::FitCarrier carrier) {
            measured_->SetCarrier(carrier);
            Chart1->replot();
        });
    }
    veltrane::RunInputs inputs = ReadRunInputs();
    inputs.Statistics = ChosenStatistics();
    fitDialog_->SetTransport(CurrentMaterial(), transport_);
    fitDialog_->Prepare(inputs, measured_->Data(), measured_->Name(), measured_->Carrier());
    fitDialog_->setWindowModality(Qt::WindowModal);
    // As large as it was designed where the screen has room, else what the screen leaves.
    if (!fitDialog_->isVisible())
        FitIntoScreen(fitDialog_, QSize(1000, 740), this);
    fitDialog_->show();
    fitDialog_->raise();
}

void MainWindow::ApplyFit() {
    if (!fitDialog_ || !fitDialog_->Report() || RunInProgress())
        return;
    const veltrane::RunInputs &fitted = fitDialog_->Report()->Fitted;
    // The fitted texts into the lists' cells; the other cells keep what was typed.
    const auto write = [](StringGrid *grid, const std::vector<veltrane::DopantEntry> &entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            grid->SetCell(1, row, QString::fromStdString(entries[i].Energy));
            grid->SetCell(2, row, QString::fromStdString(entries[i].Density));
        }
    };
    write(StringGrid2, fitted.Donors);
    write(StringGrid3, fitted.Acceptors);
    // The run covers the measured points: the range widens where it does not.
    const std::vector<veltrane::MeasuredPoint> &points = measured_->Data().Points;
    const auto [coldest, hottest] =
        std::minmax_element(points.begin(), points.end(), [](const auto &a, const auto &b) {
            return a.Temperature < b.Temperature;
        });
    const auto widen = [](QLineEdit *edit, double limit, bool below) {
        double value = 0;
        try {
            value = veltrane::ParseNumber(edit->text().toStdString());
        } catch (const veltrane::ConversionError &) {
            return; // the run reports it
        }
        if (below ? limit < value : limit > value)
            edit->setText(QString::fromStdString(veltrane::FormatShortest(limit)));
    };
    widen(Edit5, coldest->Temperature, true);
    widen(Edit6, hottest->Temperature, false);
    measured_->SetCarrier(fitDialog_->Carrier());
    fitDialog_->accept();
    RunR2Click();
}
