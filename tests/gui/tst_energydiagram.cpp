// The "Energy diagram" sub-page (the sample of the last run at one of its temperatures) and the
// band edges of the Fermi level chart.
#include <QCheckBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>

#include "charts/bandedgelines.h"
#include "charts/chartinteraction.h"
#include "guitest.h"
#include "pages/energydiagram.h"
#include "physics/presets.h"
#include "physics/samplestate.h"

namespace {

// The core's state of the example at `temperature`.
veltrane::SampleState
Example(double temperature,
        veltrane::CarrierStatistics statistics = veltrane::CarrierStatistics::Boltzmann) {
    return veltrane::StateAt(veltrane::ExampleInputs(), temperature, statistics);
}

void ShowPage(MainWindow &f, QWidget *page) {
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    f.PageControl2->tabBar()->setCurrentIndex(f.PageControl2->indexOf(page));
}

} // namespace

class TestEnergyDiagram : public QObject {
    Q_OBJECT
  private slots:
    void fourthSubPageEmptyBeforeARun() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        QTabWidget *pages = f.PageControl2;
        QCOMPARE(pages->count(), 4);
        const int page = pages->indexOf(f.EnergyDiagramPage);
        QCOMPARE(page, pages->indexOf(f.TabSheet5) + 1);
        QCOMPARE(pages->tabText(page), QStringLiteral("Energy diagram"));
        ShowPage(f, f.EnergyDiagramPage);
        EnergyDiagram &d = *f.EnergyDiagramPage;
        QVERIFY(!d.State());
        QVERIFY(d.Hint()->visible());
        QVERIFY(!d.TemperatureSlider->isEnabled());
        QCOMPARE(d.ElectronCurve()->dataCount(), 0);
        QVERIFY(d.LevelLabels().isEmpty());
        QCOMPARE(f.Picture1->actions().last()->text(), QStringLiteral("Energy diagram"));
    }

    // The run's temperature nearest 300 K, drawn from the very numbers of the core's state.
    void exampleShowsItsStateAt300K() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.defult1->trigger();
        ShowPage(f, f.EnergyDiagramPage);
        EnergyDiagram &d = *f.EnergyDiagramPage;
        QVERIFY(d.State());
        QCOMPARE(*d.ChosenTemperature(), 300.0);
        QCOMPARE(d.TemperatureSlider->value(), 29);
        QCOMPARE(d.TemperatureSlider->maximum(), 99);
        QCOMPARE(d.TemperatureValue->text(), QStringLiteral("300 K"));
        const veltrane::SampleState expected = Example(300);
        QCOMPARE(d.State()->FermiLevel, expected.FermiLevel);
        QCOMPARE(d.State()->Donors[0].IonisedFraction, expected.Donors[0].IonisedFraction);
        QCOMPARE(d.LevelLabels(), (QStringList{"Sb 99.7%", "B 100%"}));
        QVERIFY(!d.Hint()->visible());
        // The curves lie beyond their band edges and carry the distributions' values.
        QVERIFY(d.ElectronCurve()->dataCount() > 100);
        for (auto it = d.ElectronCurve()->data()->constBegin();
             it != d.ElectronCurve()->data()->constEnd(); ++it) {
            QVERIFY(it->value > expected.ConductionEdge);
            QCOMPARE(it->key, veltrane::ElectronDistribution(expected, it->value));
        }
        for (auto it = d.HoleCurve()->data()->constBegin(); it != d.HoleCurve()->data()->constEnd();
             ++it)
            QVERIFY(it->value < 0);
        // Everything drawn is in view: the curves' ends and every level.
        const QCPRange energies = d.LevelRect()->axis(QCPAxis::atLeft)->range();
        bool found = false;
        QVERIFY(energies.contains(d.ElectronCurve()->getValueRange(found).upper));
        QVERIFY(energies.contains(d.HoleCurve()->getValueRange(found).lower));
        QVERIFY(energies.contains(expected.Acceptors[0].Level));
        // The slider moves through the run's temperatures.
        d.TemperatureSlider->setValue(4);
        QCOMPARE(*d.ChosenTemperature(), 50.0);
        QCOMPARE(d.State()->FermiLevel, Example(50).FermiLevel);
        QCOMPARE(d.LevelLabels()[0].left(3), QStringLiteral("Sb "));
    }

    void dataRowChoosesTheTemperature() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.defult1->trigger();
        f.PageControl1->setCurrentWidget(f.TabSheet3);
        QAbstractItemModel *model = f.StringGrid1->model();
        f.StringGrid1->selectionModel()->setCurrentIndex(model->index(4, 2),
                                                         QItemSelectionModel::ClearAndSelect);
        QCOMPARE(*f.EnergyDiagramPage->ChosenTemperature(), 50.0);
        ShowPage(f, f.EnergyDiagramPage);
        QCOMPARE(*f.EnergyDiagramPage->ChosenTemperature(), 50.0);
    }

    // The diagram shows the run's inputs, whatever the Settings page says since; a new run or
    // All Clear replaces them.
    void usesTheInputsOfTheRunShown() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.defult1->trigger(); // All Clear first: Boltzmann
        f.FermiDiracstatistics1->setChecked(true);
        f.RunR2->trigger();
        f.FermiDiracstatistics1->setChecked(false);
        f.CheckBox3->setChecked(true);
        TypeInto(f.Edit8, QStringLiteral("2"));
        ShowPage(f, f.EnergyDiagramPage);
        EnergyDiagram &d = *f.EnergyDiagramPage;
        d.TemperatureSlider->setValue(9); // 100 K
        const veltrane::SampleState expected =
            Example(100, veltrane::CarrierStatistics::FermiDirac);
        QCOMPARE(d.State()->Statistics, veltrane::CarrierStatistics::FermiDirac);
        QCOMPARE(d.State()->BandGap, expected.BandGap);
        QCOMPARE(d.State()->FermiLevel, expected.FermiLevel);

        f.AllClear1->trigger();
        QVERIFY(!d.State());
        QVERIFY(d.Hint()->visible());
        QVERIFY(!d.TemperatureSlider->isEnabled());
    }

    void viewOptionsFollowTheSubPage() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.defult1->trigger();
        const auto enabled = [&] {
            return QList<bool>{f.CheckBox1->isEnabled(), f.GroupBox9->isEnabled(),
                               f.GroupBox10->isEnabled(), f.CheckBox4->isVisible()};
        };
        ShowPage(f, f.EnergyDiagramPage);
        QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));
        QVERIFY(!f.Label40->isVisible());
        ShowPage(f, f.TabSheet6);
        QCOMPARE(enabled(), (QList<bool>{false, false, true, true}));
        ShowPage(f, f.TabSheet5);
        QCOMPARE(enabled(), (QList<bool>{false, false, true, false}));
        ShowPage(f, f.TabSheet4);
        QCOMPARE(enabled(), (QList<bool>{true, true, true, false}));
        QVERIFY(f.Label40->isVisible());
    }

    void pictureAndReadout() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.defult1->trigger();
        ShowPage(f, f.EnergyDiagramPage);
        EnergyDiagram &d = *f.EnergyDiagramPage;
        const veltrane::SampleState s = Example(300);
        QCPAxis *levels = d.LevelRect()->axis(QCPAxis::atLeft);
        const QPointF onFermi(d.LevelRect()->center().x(), levels->coordToPixel(s.FermiLevel));
        QCOMPARE(d.ReadoutText(onFermi), QStringLiteral("T = 300 K   Ef = 0.918743634 eV"));
        const QPointF onDonor(d.LevelRect()->center().x(), levels->coordToPixel(s.Donors[0].Level));
        QVERIFY2(d.ReadoutText(onDonor).contains(QStringLiteral("Sb: level 1.085519231 eV")),
                 qPrintable(d.ReadoutText(onDonor)));
        const double energy = s.ConductionEdge + 2 * s.ThermalEnergy;
        const QPointF inBand(d.DistributionRect()->center().x(),
                             d.DistributionRect()->axis(QCPAxis::atLeft)->coordToPixel(energy));
        QVERIFY2(d.ReadoutText(inBand).contains(QStringLiteral("n(E) = ")),
                 qPrintable(d.ReadoutText(inBand)));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagram.png"));
        window.dialogs->NextPath = path;
        window.Command(QStringLiteral("EnergyDiagram1"));
        const QImage picture(path);
        QCOMPARE(picture.size(), QSize(521, 377));
        QVERIFY(window.dialogs->Errors.isEmpty());
        // From another page, after another run: the picture is of that run's diagram.
        ShowPage(f, f.TabSheet4);
        f.FermiDiracstatistics1->setChecked(true);
        f.RunR2->trigger();
        window.Command(QStringLiteral("EnergyDiagram1"));
        QCOMPARE(d.State()->Statistics, veltrane::CarrierStatistics::FermiDirac);
        QCOMPARE(*d.ChosenTemperature(), 300.0);
    }

    // The Fermi level chart's reference lines follow the band gap point for point; the readout
    // reads Ef only and the automatic view holds the lines.
    void bandEdgesOnTheFermiLevelChart() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.defult1->trigger();
        ShowPage(f, f.TabSheet6);
        using Edge = BandEdgeLines::Edge;
        const auto line = [&](Edge edge, TemperatureAxis axis) {
            return f.BandEdges->Line(edge, axis);
        };
        for (const TemperatureAxis axis : {TemperatureAxis::Kelvin, TemperatureAxis::Inverse}) {
            ChartSeries *gap = f.Series(SeriesOf(Quantity::BandGap, axis));
            QCOMPARE(line(Edge::Conduction, axis)->PointCount(), 100);
            QCOMPARE(line(Edge::Intrinsic, axis)->PointCount(), 100);
            for (int i = 0; i < 100; ++i) {
                QCOMPARE(line(Edge::Conduction, axis)->PointAt(i).key, gap->PointAt(i).key);
                QCOMPARE(line(Edge::Conduction, axis)->PointAt(i).value, gap->PointAt(i).value);
            }
            QCOMPARE(line(Edge::Valence, axis)->PointAt(0).value, 0.0);
        }
        // Ei as the state gives it, at 300 K (row 30 against T, row 70 against 1000/T).
        const double ei = Example(300).IntrinsicLevel;
        QCOMPARE(line(Edge::Intrinsic, TemperatureAxis::Kelvin)->PointAt(29).value, ei);
        QCOMPARE(line(Edge::Intrinsic, TemperatureAxis::Inverse)->PointAt(70).value, ei);
        // Shown against 1000/T, as the chart is.
        QVERIFY(line(Edge::Conduction, TemperatureAxis::Inverse)->Active());
        QVERIFY(!line(Edge::Conduction, TemperatureAxis::Kelvin)->Active());
        QVERIFY(f.BandEdges->Label(Edge::Conduction)->visible());
        bool found = false;
        const double topOfEc =
            line(Edge::Conduction, TemperatureAxis::Inverse)->getValueRange(found).upper;
        QVERIFY(f.Chart2->yAxis->range().contains(topOfEc));
        QVERIFY(f.Chart2->yAxis->range().contains(0));

        // The readout at the right end of Ec names Ef, the only quantity read.
        ChartInteraction *reading = ChartInteraction::Of(f.Chart2);
        const QPointF onEc(f.Chart2->xAxis->coordToPixel(50),
                           f.Chart2->yAxis->coordToPixel(topOfEc));
        const std::optional<ReadoutPoint> nearest = reading->NearestPoint(onEc);
        QVERIFY(nearest);
        QCOMPARE(nearest->Series->Symbol, QStringLiteral("Ef"));

        // Against T the lines switch with the series; the box hides them and undoes nothing else.
        f.RadioButton3->click();
        QVERIFY(line(Edge::Intrinsic, TemperatureAxis::Kelvin)->Active());
        QVERIFY(!line(Edge::Intrinsic, TemperatureAxis::Inverse)->Active());
        f.CheckBox4->click();
        for (const Edge edge : {Edge::Conduction, Edge::Valence, Edge::Intrinsic})
            for (const TemperatureAxis axis : {TemperatureAxis::Kelvin, TemperatureAxis::Inverse})
                QVERIFY(!line(edge, axis)->Active());
        f.Chart2->replot();
        QVERIFY(!f.BandEdges->Label(Edge::Conduction)->visible());
        QVERIFY(f.Series(SeriesId::FermiKelvin)->Active());
        f.CheckBox4->click();
        QVERIFY(line(Edge::Valence, TemperatureAxis::Kelvin)->Active());

        // All Clear empties them with the series.
        f.AllClear1->trigger();
        QCOMPARE(line(Edge::Conduction, TemperatureAxis::Kelvin)->PointCount(), 0);
        QCOMPARE(line(Edge::Intrinsic, TemperatureAxis::Inverse)->PointCount(), 0);
    }
    // A long run draws its lines from every so many temperatures, both ends included, with
    // the band gap's own values.
    void bandEdgesOfALongRun() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.defult1->trigger();
        TypeInto(f.Edit7, QStringLiteral("0.05")); // 19801 temperatures
        f.RunR2->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!f.RunInProgress(), 60000);
        const ChartSeries *gap = f.Series(SeriesId::GapKelvin);
        QCOMPARE(gap->PointCount(), 19801);
        for (const TemperatureAxis axis : {TemperatureAxis::Kelvin, TemperatureAxis::Inverse}) {
            const ChartSeries *ec = f.BandEdges->Line(BandEdgeLines::Edge::Conduction, axis);
            const ChartSeries *source = f.Series(SeriesOf(Quantity::BandGap, axis));
            // Every fifth, and the last published at each showing.
            QVERIFY(ec->PointCount() >= 19801 / 5);
            QVERIFY(ec->PointCount() < 4096 + 300);
            QCOMPARE(ec->PointAt(0).key, source->PointAt(0).key);
            QCOMPARE(ec->PointAt(ec->PointCount() - 1).key,
                     source->PointAt(source->PointCount() - 1).key);
            bool found = false;
            QCOMPARE(ec->getValueRange(found).upper, source->getValueRange(found).upper);
            QCOMPARE(ec->getValueRange(found).lower, source->getValueRange(found).lower);
        }
    }
};

QTEST_MAIN(TestEnergyDiagram)
#include "tst_energydiagram.moc"
