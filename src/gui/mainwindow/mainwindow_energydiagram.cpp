// The "Energy diagram" sub-page and the band edges of the Fermi level chart, put onto the
// window from code during its construction.
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTimer>
#include <vector>

#include "charts/bandedgelines.h"
#include "charts/chartinteraction.h"
#include "mainwindow/mainwindow.h"
#include "pages/energydiagram.h"
#include "pages/transportpage.h"

void MainWindow::SetUpEnergyDiagram() {
    EnergyDiagramPage = new EnergyDiagram(StatusPanel0);
    EnergyDiagramPage->setObjectName(QStringLiteral("EnergyDiagramPage"));
    PageControl2->insertTab(PageControl2->indexOf(TabSheet5) + 1, EnergyDiagramPage,
                            QStringLiteral("Energy diagram"));

    EnergyDiagram1 = new QAction(QStringLiteral("Energy d&iagram"), this);
    EnergyDiagram1->setObjectName(QStringLiteral("EnergyDiagram1"));
    Picture1->addAction(EnergyDiagram1);
    connect(EnergyDiagram1, &QAction::triggered, this,
            [this] { Safely(&MainWindow::EnergyDiagram1Click); });

    // A row of the Data table chooses its temperature.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!current.isValid())
                    return;
                Safely([&] {
                    if (EnergyDiagramPage->Stale())
                        ShowResultsInDiagram();
                    EnergyDiagramPage->ChooseTemperatureIndex(current.row());
                });
            });

    // "Band edges" under the view options, for the Fermi level chart only.
    BandEdges =
        new BandEdgeLines(Chart2, Series(SeriesId::GapKelvin), Series(SeriesId::GapInverse));
    // Just under the view options' panel, whose size the form fixes.
    CheckBox4 = new QCheckBox(QStringLiteral("Band edges"), Panel3->parentWidget());
    CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
    CheckBox4->setFont(CheckBox1->font());
    CheckBox4->setGeometry(Panel3->x() + 12, Panel3->y() + Panel3->height() + 6, 90, 17);
    CheckBox4->setChecked(true);
    CheckBox4->setVisible(false);
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { Safely(&MainWindow::CheckBox4Click); });
    for (QRadioButton *axis : {RadioButton3, RadioButton4})
        connect(axis, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                Safely(&MainWindow::CheckBox4Click);
        });
    connect(PageControl2, &QTabWidget::currentChanged, this,
            [this] { Safely(&MainWindow::ShowViewOptionsOfPage); });
}

void MainWindow::CheckBox4Click() {
    BandEdges->Show(CheckBox4->isChecked(),
                    RadioButton3->isChecked() ? TemperatureAxis::Kelvin : TemperatureAxis::Inverse);
    RescaleChart(Chart2);
    Chart2->replot();
}

void MainWindow::ShowViewOptionsOfPage() {
    QWidget *page = PageControl2->currentWidget();
    // The diagram has no temperature axis and no carrier series to choose; the transport page
    // draws against T only.
    const bool diagram = page == EnergyDiagramPage;
    const bool transport = page != nullptr && page == TransportPage1;
    if (diagram || transport)
        SetCarrierOptionsEnabled(false);
    if (diagram && EnergyDiagramPage->Stale())
        ShowResultsInDiagram();
    GroupBox10->setEnabled(!diagram && !transport);
    CheckBox4->setVisible(page == TabSheet6);
}

void MainWindow::ShowResultsInDiagram() {
    std::vector<double> temperatures;
    if (ResultInputs) {
        const ChartSeries *published = Series(SeriesId::FermiKelvin);
        const int count = published->PointCount();
        temperatures.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            temperatures.push_back(published->PointAt(i).key);
    }
    EnergyDiagramPage->SetResults(ResultInputs, std::move(temperatures));
}

void MainWindow::ResultsShown() {
    BandEdges->Update(ResultInputs);
    if (inputsChanged_)
        inputsChanged_->start(); // the diagram's inputs against the window's

    // The diagram follows the results while in view, else when it comes into view.
    if (EnergyDiagramPage->isVisible() || !ResultInputs)
        ShowResultsInDiagram();
    else
        EnergyDiagramPage->MarkStale();
    if (TransportPage1)
        TransportPage1->ResultsChanged();
}
