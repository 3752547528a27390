// The doping dependence page: inserted after "Data" and handed what it needs of the window.
#include "mainwindow/mainwindow.h"
#include "pages/dopingpage.h"

void MainWindow::SetUpDopingPage() {
    DopingPage::Hooks hooks;
    hooks.Inputs = [this] {
        veltrane::RunInputs inputs = ReadRunInputs();
        inputs.Statistics = ChosenStatistics();
        return inputs;
    };
    hooks.Material = [this] { return ComboBox3->Text().toStdString(); };
    hooks.Transport = [this] { return transport_; };
    hooks.Prompt = [this](const QString &text) { SetStatusPanel(0, text); };
    hooks.Readout = StatusPanel0;
    hooks.Status = [this](ResultStatus status) { SetDopingStatus(status); };
    hooks.Safely = [this](const std::function<void()> &action) { Safely(action); };
    hooks.SavePicture = [this](QCustomPlot *chart) { SaveChartPictureAs(chart); };
    hooks.SaveCsv = [this](const std::string &text) {
        SaveTextAs(QStringLiteral("*.csv"), QStringLiteral("CSV file (*.csv)|*.csv"), text);
    };
    DopingPage1 = new DopingPage(std::move(hooks), PageControl1);
    DopingPage1->setObjectName(QStringLiteral("DopingPage1"));
    PageControl1->insertTab(PageControl1->indexOf(TabSheet3) + 1, DopingPage1,
                            QStringLiteral("Fig,(Doping dependence)"));
    // The species box offers the lists as they are whenever the page comes into view.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        ShowResultStatus(); // the status of the page in view
        if (PageControl1->currentWidget() == DopingPage1)
            Safely([this] { DopingPage1->RefreshSpecies(); });
    });
}
