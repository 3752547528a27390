// All Clear from a busy window, and the "defult" example against the core's own sweep.
#include "charts/chartseries.h"
#include "guitest.h"
#include "physics/calculation.h"
#include "physics/presets.h"

namespace {

// Reads columns 0 to 4 of one row of the results grid as one list, so a whole row is checked in a
// single QCOMPARE; row 0 is the header row.
QStringList TableRow(const MainWindow &f, int row) {
    QStringList cells;
    for (int col = 0; col < 5; ++col)
        cells << f.Controls().StringGrid1->Cell(col, row);
    return cells;
}

// The three cells of one row of a dopant list, in column order; used for both StringGrid2 and
// StringGrid3, whose headers are species, energy and density (see the acceptor header checked
// below).
QStringList ListRow(const StringGrid *grid, int row) {
    return {grid->Cell(0, row), grid->Cell(1, row), grid->Cell(2, row)};
}

// A window with results, dopants, a changed view and Advanced mode on.
void MakeBusy(TestWindow &window, int donors, int acceptors) {
    MainWindow &f = *window;
    f.show();
    // The example run fills the table and charts and leaves one donor and one acceptor in the
    // lists, as defultMatchesTheCoreSweep checks. Button3, the donor Delete in the dopant tests,
    // is clicked before the loops add their own entries.
    f.Controls().defult1->trigger();
    f.Controls().Button3->click();
    f.Controls().Button4->click();
    for (int i = 0; i < donors; ++i) {
        // Each pass fills both donor fields with valid texts and clicks Add, so DonorCount rises
        // by one per pass. More than four entries grow the grid past its five rows, which All
        // Clear must shrink back.
        f.Controls().Edit1->setText("45");
        f.Controls().Edit2->setText("1E15");
        f.Controls().Button1->click();
    }
    for (int i = 0; i < acceptors; ++i) {
        f.Controls().Edit3->setText("45");
        f.Controls().Edit4->setText("1E10");
        f.Controls().Button2->click();
    }
    // These leave the view away from what All Clear restores (CheckBox3 on, RadioButton1 and
    // RadioButton3 chosen, CheckBox1 off). They also leave non-empty texts in Edit1 and ComboBox2,
    // so the clear has something to undo.
    f.Controls().CheckBox3->setChecked(true);
    f.Controls().RadioButton3->setChecked(true);
    f.Controls().RadioButton1->setChecked(true);
    f.Controls().CheckBox1->setChecked(false);
    f.Controls().Edit1->setText("1");
    f.Controls().ComboBox2->SetText("B");
}

} // namespace

class TestClear : public QObject {
    Q_OBJECT

  private slots:
    // The rows cover empty lists, lists longer than the four data rows a grid starts with, and
    // mixes of the two.
    void allClearFromABusyWindow_data() {
        QTest::addColumn<int>("donors");
        QTest::addColumn<int>("acceptors");
        QTest::newRow("three donors, one acceptor") << 3 << 1;
        QTest::newRow("six donors, no acceptor") << 6 << 0;
        QTest::newRow("no dopants") << 0 << 0;
        QTest::newRow("one donor, seven acceptors") << 1 << 7;
    }

    void allClearFromABusyWindow() {
        QFETCH(int, donors);
        QFETCH(int, acceptors);
        TestWindow window;
        MakeBusy(window, donors, acceptors);
        MainWindow &f = *window;
        f.Controls().AllClear1->trigger();

        // Each species box gets its placeholder back, spelt "Accepter" for the acceptor box as the
        // code checks. The material box gets back "Materials".
        QCOMPARE(f.Controls().ComboBox1->Text(), QStringLiteral("Donor"));
        QCOMPARE(f.Controls().ComboBox2->Text(), QStringLiteral("Accepter"));
        QCOMPARE(f.Controls().ComboBox3->Text(), QStringLiteral("Materials"));
        QVERIFY(f.Controls().CheckBox1->isChecked());
        QVERIFY(f.Controls().CheckBox2->isChecked());
        QVERIFY(!f.Controls().CheckBox3->isChecked());
        QVERIFY(f.Controls().Panel2->isHidden());
        QVERIFY(!f.Controls().SaveS1->menuAction()->isEnabled());
        QVERIFY(f.Controls().RadioButton2->isChecked());
        QVERIFY(f.Controls().RadioButton4->isChecked());
        // Chart1's y axis returns to a logarithmic scale, and every chart's x axis is relabelled
        // for inverse temperature.
        QCOMPARE(f.Controls().Chart1->yAxis->scaleType(), QCPAxis::stLogarithmic);
        for (QCustomPlot *chart : {f.Controls().Chart1, f.Controls().Chart2, f.Controls().Chart3})
            QCOMPARE(chart->xAxis->label(), QStringLiteral("Temperature[1000/K]"));
        // On Chart1 the first two series are active and the next two are not.
        QVERIFY(f.Series(f.Controls().Chart1, 0)->Active() &&
                f.Series(f.Controls().Chart1, 1)->Active());
        QVERIFY(!f.Series(f.Controls().Chart1, 2)->Active() &&
                !f.Series(f.Controls().Chart1, 3)->Active());

        // ResultRow 1 means the next result lands just below the header row.
        QCOMPARE(f.DonorCount, 0);
        QCOMPARE(f.AcceptorCount, 0);
        QCOMPARE(f.ResultRow, 1);
        // Both dopant grids shrink to five rows, the header plus four empty rows, however many
        // entries they held, and their headers survive.
        QCOMPARE(f.Controls().StringGrid2->RowCount(), 5);
        QCOMPARE(f.Controls().StringGrid3->RowCount(), 5);
        for (int row = 1; row < 5; ++row) {
            QCOMPARE(ListRow(f.Controls().StringGrid2, row), (QStringList{"", "", ""}));
            QCOMPARE(ListRow(f.Controls().StringGrid3, row), (QStringList{"", "", ""}));
        }
        QCOMPARE(ListRow(f.Controls().StringGrid3, 0),
                 (QStringList{"Acceptor", "⊿Ea[meV]", "Na[cm^-3]"}));
        // The results grid goes back to 20 rows with its header kept and rows 1 to 19 emptied, and
        // every graph on the three charts loses its points.
        QCOMPARE(f.Controls().StringGrid1->RowCount(), 20);
        QCOMPARE(f.Controls().StringGrid1->Cell(0, 0), QStringLiteral("Temperature[K]"));
        for (int row = 1; row < 20; ++row)
            QCOMPARE(TableRow(f, row), (QStringList{"", "", "", "", ""}));
        for (QCustomPlot *chart : {f.Controls().Chart1, f.Controls().Chart2, f.Controls().Chart3})
            for (int i = 0; i < chart->graphCount(); ++i)
                QCOMPARE(f.Series(chart, i)->PointCount(), 0);
        for (QLineEdit *edit :
             {f.Controls().Edit1, f.Controls().Edit2, f.Controls().Edit3, f.Controls().Edit4,
              f.Controls().Edit8, f.Controls().Edit9, f.Controls().Edit10, f.Controls().Edit11,
              f.Controls().Edit12, f.Controls().Edit13, f.Controls().Edit14, f.Controls().Edit15,
              f.Controls().Edit16})
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        // Unlike the thirteen emptied fields, Edit5, Edit6 and Edit7 are reset to fixed texts.
        QCOMPARE((QStringList{f.Controls().Edit5->text(), f.Controls().Edit6->text(),
                              f.Controls().Edit7->text()}),
                 (QStringList{"10", "1000", "10"}));
        // The material fields were filled and are now emptied: Edit16's prompt is last.
        QCOMPARE(f.StatusPanel(0), QStringLiteral("Input effective mass (at 300[K])"));
        // Left as they were: pages, item lists, the last progress text.
        QCOMPARE(f.Controls().PageControl1->currentWidget(), f.Controls().TabSheet2);
        // The progress panel still reads "Complete" from the example run.
        QCOMPARE(f.StatusPanel(1), QStringLiteral("Complete"));
        // Nine items is the length of silicon's donor catalogue in the presets test, so the
        // example's species items survive the clear.
        QCOMPARE(f.Controls().ComboBox1->Items().size(), 9);
    }

    // All Clear on a fresh window shows no message box. The status bar ends on the increase-step
    // prompt rather than Edit16's, and the results header is intact.
    void allClearRightAfterStartUp() {
        TestWindow window;
        MainWindow &f = *window;
        f.Controls().AllClear1->trigger();
        QCOMPARE(f.Controls().ComboBox2->Text(), QStringLiteral("Accepter"));
        QCOMPARE(f.StatusPanel(0), QStringLiteral("Input increase step temperature[K]"));
        QCOMPARE(f.ResultRow, 1);
        QCOMPARE(f.Controls().StringGrid1->Cell(4, 0), QStringLiteral("Energy bandgap[eV]"));
        QVERIFY(window.dialogs->Boxes.empty());
    }

    // The example is silicon: its species boxes offer silicon's catalogue, whatever they
    // offered before, and the example's entries stay in the lists.
    void defultOffersTheSiliconCatalogue_data() {
        QTest::addColumn<QString>("before");
        // An empty text means no material is picked before the example runs.
        QTest::newRow("start-up items") << "";
        QTest::newRow("germanium's") << "Ge";
        QTest::newRow("gallium arsenide's") << "GaAs";
        QTest::newRow("none (Original)") << "Original";
    }

    void defultOffersTheSiliconCatalogue() {
        QFETCH(QString, before);
        TestWindow window;
        MainWindow &f = *window;
        f.show();
        if (!before.isEmpty())
            PickItem(f.Controls().ComboBox3, before);
        f.Controls().defult1->trigger();
        // The expected item lists are built from the core's own "Si" preset in catalogue order, so
        // the boxes must offer exactly those species in that order.
        const veltrane::MaterialPreset *silicon = veltrane::FindMaterial("Si");
        QVERIFY(silicon);
        QStringList donors, acceptors;
        for (const veltrane::CatalogueEntry &entry : silicon->Donors)
            donors << QString::fromUtf8(entry.Species);
        for (const veltrane::CatalogueEntry &entry : silicon->Acceptors)
            acceptors << QString::fromUtf8(entry.Species);
        QCOMPARE(f.Controls().ComboBox1->Items(), donors);
        QCOMPARE(f.Controls().ComboBox2->Items(), acceptors);
        QCOMPARE(f.DonorCount, 1);
        QCOMPARE(f.AcceptorCount, 1);
        // Cell gives the stored text, so the example's acceptor density reads in full digits while
        // the donor's reads "1E16".
        QCOMPARE(ListRow(f.Controls().StringGrid2, 1), (QStringList{"Sb", "39", "1E16"}));
        QCOMPARE(ListRow(f.Controls().StringGrid3, 1), (QStringList{"B", "45", "10000000000"}));
        // What the boxes offer is what a pick finds.
        PickItem(f.Controls().ComboBox1, "P");
        QCOMPARE(f.Controls().Edit1->text(), QStringLiteral("45"));
    }

    void defultMatchesTheCoreSweep() {
        TestWindow window;
        MainWindow &f = *window;
        // Two donors and two acceptors are entered first, so the example must replace the entries,
        // not append to them.
        MakeBusy(window, 2, 2);
        f.Controls().defult1->trigger();

        // The reference is a CoreSweep over the example inputs. Its 100 row texts must equal grid
        // rows 1 to 100, offset by one for the header, which is why the grid has 101 rows.
        const CoreSweep core(veltrane::ExampleInputs());
        const QList<QStringList> coreRows = core.RowTexts();
        QCOMPARE(coreRows.size(), 100);
        QCOMPARE(f.Controls().StringGrid1->RowCount(), 101);
        for (int row = 1; row <= 100; ++row)
            QCOMPARE(TableRow(f, row), coreRows[row - 1]);
        QCOMPARE(f.Controls().Edit13->text(), QString::fromUtf8(core.Texts.Type));

        QCOMPARE(f.DonorCount, 1);
        QCOMPARE(f.AcceptorCount, 1);
        QCOMPARE(ListRow(f.Controls().StringGrid2, 1), (QStringList{"Sb", "39", "1E16"}));
        QCOMPARE(ListRow(f.Controls().StringGrid3, 1), (QStringList{"B", "45", "10000000000"}));
        // An empty second row shows the entries from MakeBusy were dropped, not kept after the
        // example's.
        QCOMPARE(ListRow(f.Controls().StringGrid2, 2), (QStringList{"", "", ""}));
        for (QLineEdit *edit :
             {f.Controls().Edit1, f.Controls().Edit2, f.Controls().Edit3, f.Controls().Edit4})
            QVERIFY(edit->text().isEmpty());
        QCOMPARE(f.Controls().ComboBox3->Text(), QStringLiteral("Si"));
        // 1.17 is the first of silicon's field values in the presets test.
        QCOMPARE(f.Controls().Edit8->text(), QStringLiteral("1.17"));
        QVERIFY(!f.Controls().CheckBox3->isChecked());
        QVERIFY(f.Controls().Panel2->isHidden());

        // A second time gives the same lists and table.
        QList<QStringList> first;
        // The first run's rows are kept so a second run can be checked for the same table. The row
        // count staying at 101 shows no rows were appended.
        for (int row = 1; row <= 100; ++row)
            first << TableRow(f, row);
        f.Controls().defult1->trigger();
        QCOMPARE(f.Controls().StringGrid1->RowCount(), 101);
        for (int row = 1; row <= 100; ++row)
            QCOMPARE(TableRow(f, row), first[row - 1]);
        QCOMPARE(ListRow(f.Controls().StringGrid2, 1), (QStringList{"Sb", "39", "1E16"}));
        QCOMPARE(f.DonorCount, 1);
        QCOMPARE(f.AcceptorCount, 1);
        // Neither run raises a message box or an error.
        QVERIFY(window.dialogs->Boxes.empty());
        QVERIFY(window.dialogs->Errors.isEmpty());
    }
};

QTEST_MAIN(TestClear)
#include "tst_clear.moc"
