// The transport of the results: the "Mobility and resistivity" sub-page, inserted after
// "Energy diagram", and Run -> "Transport...", whose choice the window keeps, remembers and hands
// to that page and the doping page.
#include <QAction>
#include <QMenu>

#include "appsettings.h"
#include "mainwindow/mainwindow.h"
#include "pages/dopingpage.h"
#include "pages/energydiagram.h"
#include "pages/transportdialog.h"
#include "pages/transportpage.h"
#include "screenfit.h"

void MainWindow::SetUpTransport() {
    TransportPage::Hooks hooks;
    hooks.Results = [this]() -> std::optional<TransportPage::Run> {
        if (!ResultInputs)
            return std::nullopt;
        return TransportPage::Run{*ResultInputs, ResultMaterial};
    };
    hooks.Records = [this](std::size_t first) {
        // The published rows as the results table reads them: from the series against T.
        const ChartSeries *electrons = Series(SeriesId::ElectronsKelvin);
        const int count = electrons->PointCount();
        std::vector<veltrane::ResultRecord> records;
        if (first < static_cast<std::size_t>(count))
            records.reserve(static_cast<std::size_t>(count) - first);
        for (int i = static_cast<int>(first); i < count; ++i) {
            const QCPGraphData point = electrons->PointAt(i);
            records.push_back({point.key, point.value,
                               Series(SeriesId::HolesKelvin)->PointAt(i).value,
                               Series(SeriesId::FermiKelvin)->PointAt(i).value,
                               Series(SeriesId::GapKelvin)->PointAt(i).value});
        }
        return records;
    };
    hooks.Choice = [this] { return transport_; };
    hooks.Prompt = [this](const QString &text) { SetStatusPanel(0, text); };
    hooks.Readout = StatusPanel0;
    hooks.Safely = [this](const std::function<void()> &action) { Safely(action); };
    hooks.SavePicture = [this](QCustomPlot *chart) { SaveChartPictureAs(chart); };
    hooks.SaveCsv = [this](const std::string &text) {
        SaveTextAs(QStringLiteral("*.csv"), QStringLiteral("CSV file (*.csv)|*.csv"), text);
    };
    TransportPage1 = new TransportPage(std::move(hooks));
    TransportPage1->setObjectName(QStringLiteral("TransportPage1"));
    PageControl2->insertTab(PageControl2->indexOf(EnergyDiagramPage) + 1, TransportPage1,
                            QStringLiteral("Mobility and resistivity"));

    // Last in the Run menu, after "Fit...": the keys that reach the other items stay.
    Transport1 = new QAction(QStringLiteral("&Transport..."), this);
    Transport1->setObjectName(QStringLiteral("Transport1"));
    RunR1->addAction(Transport1);
    Bind(Transport1, &QAction::triggered, &MainWindow::Transport1Click);
}

std::string MainWindow::CurrentMaterial() const {
    // "Materials" is the box's text before a material is chosen.
    const QString material = ComboBox3->Text();
    return material == QStringLiteral("Materials") ? std::string() : material.toStdString();
}

void MainWindow::Transport1Click() {
    if (!transportDialog_) {
        transportDialog_ = new TransportDialog(this);
        transportDialog_->setObjectName(QStringLiteral("TransportDialog"));
        connect(transportDialog_, &QDialog::accepted, this,
                [this] { Safely([this] { ApplyTransportChoice(); }); });
    }
    veltrane::RunInputs inputs = ReadRunInputs();
    inputs.Statistics = ChosenStatistics();
    transportDialog_->Prepare(transport_, CurrentMaterial(), inputs);
    transportDialog_->setWindowModality(Qt::WindowModal);
    if (!transportDialog_->isVisible())
        FitIntoScreen(transportDialog_, transportDialog_->sizeHint().expandedTo(QSize(560, 300)),
                      this);
    transportDialog_->show();
    transportDialog_->raise();
}

void MainWindow::UseTransportChoice(const TransportChoice &choice) {
    transport_ = choice;
    TransportPage1->ChoiceChanged();
    DopingPage1->TransportChanged();
}

void MainWindow::ApplyTransportChoice() {
    UseTransportChoice(transportDialog_->Choice());
    transport_.Save(*OpenSettings());
    // The model now in use, for the material on the Settings page.
    SetStatusPanel(0, transportDialog_->StatusText());
}
