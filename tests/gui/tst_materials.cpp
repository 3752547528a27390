// The material library in the window: the material box lists it, a library material runs with
// its own band models (its fields greyed where they cannot hold them, an edit making the sample
// Original), the Run menu's heavy-doping options reach the run, a data file of a library
// material reads its models back, and Run -> "Material..." shows every value with its source and
// keeps a typed material as a file of the user's library.
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cmath>

#include "charts/bandedgelines.h"
#include "guitest.h"
#include "io/datafile.h"
#include "io/fileio.h"
#include "materialmodels.h"
#include "materials/materiallibrary.h"
#include "pages/materialdialog.h"
#include "transportchoice.h"

namespace {

QStringList TableRow(const MainWindow &f, int row) {
    QStringList cells;
    for (int col = 0; col < 5; ++col)
        cells << f.Controls().StringGrid1->Cell(col, row);
    return cells;
}

QList<QStringList> TableRows(const MainWindow &f) {
    QList<QStringList> rows;
    for (int row = 1; row < f.Controls().StringGrid1->RowCount(); ++row)
        if (!f.Controls().StringGrid1->Cell(0, row).isEmpty())
            rows << TableRow(f, row);
    return rows;
}

// A library material whose band models the nine fields cannot hold.
const veltrane::Material &OtherBandsMaterial() {
    for (const veltrane::Material &material : veltrane::Materials().Materials)
        if (!material.FitsNineParameters())
            return material;
    qFatal("the library holds no material beyond the nine parameters");
}

// The sample a window of `material` with one donor of the catalogue describes.
veltrane::RunInputs SampleOf(const veltrane::Material &material, const std::string &donor,
                             const std::string &density) {
    veltrane::RunInputs inputs;
    inputs.Parameters.Start = "10";
    inputs.Parameters.End = "1000";
    inputs.Parameters.Step = "10";
    veltrane::ApplyMaterial(material, inputs);
    for (const veltrane::MaterialDopant &d : material.Dopants)
        if (d.Donor && d.Name == donor)
            inputs.Donors.push_back({donor, d.EnergyMeV, density});
    return inputs;
}

void AddDonor(MainWindow &f, const QString &species, const QString &density) {
    PickItem(f.Controls().ComboBox1, species);
    f.Controls().Edit2->setText(density);
    f.Controls().Button1->click();
}

bool Greyed(const MainWindow &f) {
    return f.Controls().Edit8->property("materialModels").toBool();
}

} // namespace

class TestMaterials : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // The user's library is a folder of this test's own.
        QVERIFY(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    }

    void boxListsThePresetsThenTheLibraryThenOriginal() {
        TestWindow window;
        QStringList expected = {"Si", "Ge", "GaAs"};
        for (const veltrane::Material &material : veltrane::Materials().Materials)
            if (!QStringList({"Si", "Ge", "GaAs"}).contains(QString::fromStdString(material.Name)))
                expected << QString::fromStdString(material.Name);
        expected << "Original";
        QVERIFY(expected.size() > 4);
        QCOMPARE(window->Controls().ComboBox3->Items(), expected);
    }

    void libraryMaterialRunsWithItsOwnModelsAndAnEditMakesItOriginal() {
        TestWindow window;
        MainWindow &f = *window;
        f.show();
        const veltrane::Material &material = OtherBandsMaterial();
        const QString name = QString::fromStdString(material.Name);
        PickItem(f.Controls().ComboBox3, name);
        QCOMPARE(f.Controls().Edit8->text(), QString::fromStdString(material.GapAtZero));
        QCOMPARE(f.Controls().Edit16->text(), QString::fromStdString(material.HoleMass));
        QVERIFY(Greyed(f));
        QVERIFY(f.Controls().Edit8->toolTip().contains(name));
        // The catalogue is the material's.
        QVERIFY(f.Controls().ComboBox1->Items().contains("P"));
        AddDonor(f, "P", "1E17");
        f.Controls().RunR2->trigger();
        const veltrane::RunInputs sample = SampleOf(material, "P", "1E17");
        const QList<QStringList> own = CoreSweep(sample).RowTexts();
        QCOMPARE(TableRows(f), own);
        // The nine fields alone would give other numbers: the run read the material's models.
        veltrane::RunInputs nine = sample;
        nine.Model = {};
        QVERIFY(CoreSweep(nine).RowTexts() != own);

        // Typing into a greyed field: the texts on show become the sample's own.
        TypeInto(f.Controls().Edit8, "1.2");
        QCOMPARE(f.Controls().ComboBox3->Text(), QStringLiteral("Original"));
        QCOMPARE(f.Controls().Edit9->text(), QString::fromStdString(material.Alpha));
        QVERIFY(!Greyed(f));
        QVERIFY(!f.Controls().Panel2->isHidden());
        QCOMPARE(f.DonorCount, 1);
        f.Controls().RunR2->trigger();
        veltrane::RunInputs typed = nine;
        typed.Parameters.GapAtZero = "1.2";
        QCOMPARE(TableRows(f), CoreSweep(typed).RowTexts());
    }

    void runMenuOptionsReachTheRun() {
        TestWindow window;
        MainWindow &f = *window;
        f.show();
        const veltrane::Material &material = OtherBandsMaterial();
        PickItem(f.Controls().ComboBox3, QString::fromStdString(material.Name));
        AddDonor(f, "P", "1E18");
        window.Command("IonisationAltermatt1");
        window.Command("GapNarrowing1");
        QVERIFY(f.Models().GapNarrowing());
        f.Controls().RunR2->trigger();
        veltrane::RunInputs sample = SampleOf(material, "P", "1E18");
        const QList<QStringList> plain = CoreSweep(sample).RowTexts();
        sample.Model.Ionisation = veltrane::IonisationModel::Altermatt;
        sample.Model.GapNarrowing = true;
        const QList<QStringList> heavy = CoreSweep(sample).RowTexts();
        QVERIFY(heavy != plain);
        QCOMPARE(TableRows(f), heavy);
        // The Fermi level chart draws Ec as it would be without the narrowing over the narrowed
        // one, a doping's worth of Slotboom-de Graaff above it.
        using Edge = BandEdgeLines::Edge;
        const double narrowing = veltrane::SlotboomNarrowing(1e18);
        for (const TemperatureAxis axis : {TemperatureAxis::Kelvin, TemperatureAxis::Inverse}) {
            const ChartSeries *ec = f.Controls().BandEdges->Line(Edge::Conduction, axis);
            const ChartSeries *without = f.Controls().BandEdges->Line(Edge::Unnarrowed, axis);
            QCOMPARE(without->PointCount(), ec->PointCount());
            QVERIFY(ec->PointCount() > 0);
            for (int i = 0; i < ec->PointCount(); ++i)
                QVERIFY(std::abs(without->PointAt(i).value - ec->PointAt(i).value - narrowing) <
                        1e-12);
        }
        window.Command("GapNarrowing1");
        f.Controls().RunR2->trigger();
        QCOMPARE(
            f.Controls().BandEdges->Line(Edge::Unnarrowed, TemperatureAxis::Kelvin)->PointCount(),
            0);
        window.Command("GapNarrowing1");

        // A data file names the material, and its section keeps the options: opened again, the
        // models come back with the Run menu's choices.
        QTemporaryDir folder;
        const QString path = folder.filePath("heavy.txt");
        window.SaveData(path);
        f.Controls().AllClear1->trigger();
        QVERIFY(!f.Models().GapNarrowing());
        QVERIFY(!Greyed(f));
        window.Open(path);
        QVERIFY(Greyed(f));
        QVERIFY(f.Models().GapNarrowing());
        QCOMPARE(f.Models().Ionisation(), veltrane::IonisationModel::Altermatt);
        QCOMPARE(TableRows(f), heavy);
        // A file without a section (options off when saved) opens with the plain models.
        window.Command("IonisationConstant1");
        window.Command("GapNarrowing1");
        f.Controls().RunR2->trigger();
        window.SaveData(path);
        window.Open(path);
        QVERIFY(!f.Models().GapNarrowing());
        QCOMPARE(f.Models().Ionisation(), veltrane::IonisationModel::Constant);
        QCOMPARE(TableRows(f), plain);
    }

    // A file whose section holds a material the library does not (a user's file since deleted)
    // opens with that material's models and transport choices, and Save writes them again.
    void aFilesOwnMaterialAndTransportChoiceOpenAndSave() {
        const veltrane::Material own = veltrane::ParseMaterialFile(R"(name = "Testium"
[band_gap]
model = "passler"
eg0 = { value = "1.5", source = "a paper" }
alpha = { value = 4e-4, source = "a paper" }
theta = { value = 400, source = "a paper" }
delta = { value = 0.5, source = "a paper" }
[density_of_states]
model = "masses"
valleys = { value = "1", source = "a paper" }
electron_mass = { value = "0.1", source = "a paper" }
hole_mass = { value = "0.5", source = "a paper" }
[transport]
mobility = "caughey-thomas"
source = "a paper"
electrons = [5000, 100, 1e17, 0.7, -2.0]
holes = [400, 20, 2e17, 0.6, -2.2]
[[dopant]]
name = "X"
kind = "donor"
energy = { value = "20", source = "a paper" }
)",
                                                                   "testium.toml");
        QVERIFY(veltrane::Materials().Find("Testium") == nullptr);
        veltrane::RunInputs sample = SampleOf(own, "X", "1E16");
        sample.Model.Ionisation = veltrane::IonisationModel::PearsonBardeen;
        veltrane::DataFileContents contents;
        contents.Material = own.Name;
        contents.Inputs = sample;
        contents.Definition = &own;
        contents.Transport.Scattering = veltrane::transport::ScatteringDensity::Total;
        contents.Transport.Factors = {1.18, 1};
        QTemporaryDir folder;
        const QString path = folder.filePath("testium.txt");
        veltrane::WriteFileAtomically(path.toStdString(), veltrane::ComposeDataFile(contents));

        TestWindow window;
        MainWindow &f = *window;
        f.show();
        const TransportChoice remembered = f.Transport();
        window.Open(path);
        QCOMPARE(f.Controls().ComboBox3->Text(), QStringLiteral("Testium"));
        QVERIFY(f.Controls().ComboBox3->Items().contains("Testium"));
        QVERIFY(Greyed(f));
        QCOMPARE(f.Models().Ionisation(), veltrane::IonisationModel::PearsonBardeen);
        QCOMPARE(TableRows(f), CoreSweep(sample).RowTexts());
        QCOMPARE(f.Transport(), TransportChoice::FromOptions(contents.Transport));
        QVERIFY(f.Transport() != remembered);
        QCOMPARE(f.Controls().ComboBox1->Items(), QStringList{"X"});

        const QString again = folder.filePath("again.txt");
        window.SaveData(again);
        const veltrane::ParsedDataFile reread =
            veltrane::ParseDataFile(veltrane::ReadWholeFile(again.toStdString()));
        QVERIFY(reread.Definition.has_value());
        veltrane::Material expected = own;
        expected.Path.clear();
        QVERIFY(*reread.Definition == expected);
        QCOMPARE(reread.Inputs.Model.Ionisation, veltrane::IonisationModel::PearsonBardeen);
        QVERIFY(reread.Transport == contents.Transport);
    }

    void dialogShowsEverySourceAndKeepsATypedMaterial() {
        TestWindow window;
        MainWindow &f = *window;
        f.show();
        const veltrane::Material &material = OtherBandsMaterial();
        PickItem(f.Controls().ComboBox3, QString::fromStdString(material.Name));
        window.Command("Material1");
        MaterialDialog *dialog = f.MaterialWindow();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->SaveBox->isHidden());
        int values = 0;
        for (int g = 0; g < dialog->ValuesTree->topLevelItemCount(); ++g) {
            const QTreeWidgetItem *group = dialog->ValuesTree->topLevelItem(g);
            for (int r = 0; r < group->childCount(); ++r, ++values) {
                const QTreeWidgetItem *row = group->child(r);
                QVERIFY2(!row->text(1).isEmpty() && !row->text(2).isEmpty(),
                         qPrintable(group->text(0) + ": " + row->text(0)));
            }
        }
        QVERIFY(values >= 7);
        dialog->close();

        // A material of one's own, kept as a file of the library and chosen at once.
        PickItem(f.Controls().ComboBox3, "Original");
        const QStringList texts = {"1.42", "5.405", "204", "1", "0.067", "0.5"};
        QLineEdit *fields[] = {f.Controls().Edit8,  f.Controls().Edit9,  f.Controls().Edit10,
                               f.Controls().Edit14, f.Controls().Edit15, f.Controls().Edit16};
        for (int k = 0; k < 6; ++k)
            fields[k]->setText(texts[k]);
        window.Command("Material1");
        QVERIFY(dialog->SaveBox->isVisible());
        QCOMPARE(dialog->ValuesTree->topLevelItem(0)->child(0)->text(1), texts[0]);
        // Refusals name what is wrong and write nothing.
        const struct {
            const char *Name, *Source, *Said;
        } refused[] = {{"Si", "x", "program's own"}, {"", "x", "name"}, {"Mine", "", "source"}};
        for (const auto &r : refused) {
            dialog->NameEdit->setText(r.Name);
            dialog->SourceEdit->setText(r.Source);
            dialog->SaveButton->click();
            QVERIFY2(dialog->SaveLabel->text().contains(r.Said),
                     qPrintable(dialog->SaveLabel->text()));
        }
        dialog->NameEdit->setText("My GaAs");
        dialog->SourceEdit->setText("A data sheet");
        dialog->SaveButton->click();
        const QString file = home_.filePath("veltrane/materials/my-gaas.toml");
        QVERIFY2(QFile::exists(file), qPrintable(dialog->SaveLabel->text()));
        const veltrane::Material saved = veltrane::ParseMaterialFile(
            veltrane::ReadWholeFile(file.toStdString()), file.toStdString());
        QCOMPARE(saved.Name, std::string("My GaAs"));
        QCOMPARE(QString::fromStdString(saved.Alpha), texts[1]);
        QCOMPARE(saved.Sources.at("band_gap.eg0"), std::string("A data sheet"));
        QCOMPARE(f.Controls().ComboBox3->Text(), QStringLiteral("My GaAs"));
        QVERIFY(f.Controls().ComboBox3->Items().contains("My GaAs"));
        QCOMPARE(f.Controls().Edit8->text(), texts[0]);

        // Saving under that name again asks before replacing; No keeps the file as it is.
        const QByteArray before = [&] {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        }();
        PickItem(f.Controls().ComboBox3, "Original");
        for (int k = 0; k < 6; ++k)
            fields[k]->setText(k == 0 ? QStringLiteral("1.5") : texts[k]);
        window.Command("Material1");
        dialog->NameEdit->setText("My GaAs");
        dialog->SourceEdit->setText("A data sheet");
        window.dialogs->YesNoCancelAnswer = Dialogs::Answer::No;
        dialog->SaveButton->click();
        QVERIFY2(!window.dialogs->Boxes.empty(), qPrintable(dialog->SaveLabel->text()));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), before);
    }

  private:
    QTemporaryDir home_;
};

QTEST_MAIN(TestMaterials)
#include "tst_materials.moc"
