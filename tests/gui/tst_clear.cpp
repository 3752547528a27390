// All Clear from a busy window, and the "defult" example against the core's own sweep.
#include "charts/chartseries.h"
#include "guitest.h"
#include "physics/calculation.h"
#include "physics/presets.h"

namespace {

QStringList TableRow(const MainWindow &f, int row) {
    QStringList cells;
    for (int col = 0; col < 5; ++col)
        cells << f.StringGrid1->Cell(col, row);
    return cells;
}

QStringList ListRow(const StringGrid *grid, int row) {
    return {grid->Cell(0, row), grid->Cell(1, row), grid->Cell(2, row)};
}

// A window with results, dopants, a changed view and Advanced mode on.
void MakeBusy(TestWindow &window, int donors, int acceptors) {
    MainWindow &f = *window;
    f.show();
    f.defult1->trigger();
    f.Button3->click();
    f.Button4->click();
    for (int i = 0; i < donors; ++i) {
        f.Edit1->setText("45");
        f.Edit2->setText("1E15");
        f.Button1->click();
    }
    for (int i = 0; i < acceptors; ++i) {
        f.Edit3->setText("45");
        f.Edit4->setText("1E10");
        f.Button2->click();
    }
    f.CheckBox3->setChecked(true);
    f.RadioButton3->setChecked(true);
    f.RadioButton1->setChecked(true);
    f.CheckBox1->setChecked(false);
    f.Edit1->setText("1");
    f.ComboBox2->SetText("B");
}

} // namespace

class TestClear : public QObject {
    Q_OBJECT

  private slots:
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
        f.AllClear1->trigger();

        QCOMPARE(f.ComboBox1->Text(), QStringLiteral("Donor"));
        QCOMPARE(f.ComboBox2->Text(), QStringLiteral("Accepter"));
        QCOMPARE(f.ComboBox3->Text(), QStringLiteral("Materials"));
        QVERIFY(f.CheckBox1->isChecked());
        QVERIFY(f.CheckBox2->isChecked());
        QVERIFY(!f.CheckBox3->isChecked());
        QVERIFY(f.Panel2->isHidden());
        QVERIFY(!f.SaveS1->menuAction()->isEnabled());
        QVERIFY(f.RadioButton2->isChecked());
        QVERIFY(f.RadioButton4->isChecked());
        QCOMPARE(f.Chart1->yAxis->scaleType(), QCPAxis::stLogarithmic);
        for (QCustomPlot *chart : {f.Chart1, f.Chart2, f.Chart3})
            QCOMPARE(chart->xAxis->label(), QStringLiteral("Temperature[1000/K]"));
        QVERIFY(f.Series(f.Chart1, 0)->Active() && f.Series(f.Chart1, 1)->Active());
        QVERIFY(!f.Series(f.Chart1, 2)->Active() && !f.Series(f.Chart1, 3)->Active());

        QCOMPARE(f.DonorCount, 0);
        QCOMPARE(f.AcceptorCount, 0);
        QCOMPARE(f.ResultRow, 1);
        QCOMPARE(f.StringGrid2->RowCount(), 5);
        QCOMPARE(f.StringGrid3->RowCount(), 5);
        for (int row = 1; row < 5; ++row) {
            QCOMPARE(ListRow(f.StringGrid2, row), (QStringList{"", "", ""}));
            QCOMPARE(ListRow(f.StringGrid3, row), (QStringList{"", "", ""}));
        }
        QCOMPARE(ListRow(f.StringGrid3, 0), (QStringList{"Acceptor", "⊿Ea[meV]", "Na[cm^-3]"}));
        QCOMPARE(f.StringGrid1->RowCount(), 20);
        QCOMPARE(f.StringGrid1->Cell(0, 0), QStringLiteral("Temperature[K]"));
        for (int row = 1; row < 20; ++row)
            QCOMPARE(TableRow(f, row), (QStringList{"", "", "", "", ""}));
        for (QCustomPlot *chart : {f.Chart1, f.Chart2, f.Chart3})
            for (int i = 0; i < chart->graphCount(); ++i)
                QCOMPARE(f.Series(chart, i)->PointCount(), 0);
        for (QLineEdit *edit : {f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit8, f.Edit9, f.Edit10,
                                f.Edit11, f.Edit12, f.Edit13, f.Edit14, f.Edit15, f.Edit16})
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        QCOMPARE((QStringList{f.Edit5->text(), f.Edit6->text(), f.Edit7->text()}),
                 (QStringList{"10", "1000", "10"}));
        // The material fields were filled and are now emptied: Edit16's prompt is last.
        QCOMPARE(f.StatusPanel(0), QStringLiteral("Input effective mass (at 300[K])"));
        // Left as they were: pages, item lists, the last progress text.
        QCOMPARE(f.PageControl1->currentWidget(), f.TabSheet2);
        QCOMPARE(f.StatusPanel(1), QStringLiteral("Complete"));
        QCOMPARE(f.ComboBox1->Items().size(), 9);
    }

    void allClearRightAfterStartUp() {
        TestWindow window;
        MainWindow &f = *window;
        f.AllClear1->trigger();
        QCOMPARE(f.ComboBox2->Text(), QStringLiteral("Accepter"));
        QCOMPARE(f.StatusPanel(0), QStringLiteral("Input increase step temperature[K]"));
        QCOMPARE(f.ResultRow, 1);
        QCOMPARE(f.StringGrid1->Cell(4, 0), QStringLiteral("Energy bandgap[eV]"));
        QVERIFY(window.dialogs->Boxes.empty());
    }

    // The example is silicon: its species boxes offer silicon's catalogue, whatever they
    // offered before, and the example's entries stay in the lists.
    void defultOffersTheSiliconCatalogue_data() {
        QTest::addColumn<QString>("before");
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
            PickItem(f.ComboBox3, before);
        f.defult1->trigger();
        const veltrane::MaterialPreset *silicon = veltrane::FindMaterial("Si");
        QVERIFY(silicon);
        QStringList donors, acceptors;
        for (const veltrane::CatalogueEntry &entry : silicon->Donors)
            donors << QString::fromUtf8(entry.Species);
        for (const veltrane::CatalogueEntry &entry : silicon->Acceptors)
            acceptors << QString::fromUtf8(entry.Species);
        QCOMPARE(f.ComboBox1->Items(), donors);
        QCOMPARE(f.ComboBox2->Items(), acceptors);
        QCOMPARE(f.DonorCount, 1);
        QCOMPARE(f.AcceptorCount, 1);
        QCOMPARE(ListRow(f.StringGrid2, 1), (QStringList{"Sb", "39", "1E16"}));
        QCOMPARE(ListRow(f.StringGrid3, 1), (QStringList{"B", "45", "10000000000"}));
        // What the boxes offer is what a pick finds.
        PickItem(f.ComboBox1, "P");
        QCOMPARE(f.Edit1->text(), QStringLiteral("45"));
    }

    void defultMatchesTheCoreSweep() {
        TestWindow window;
        MainWindow &f = *window;
        MakeBusy(window, 2, 2);
        f.defult1->trigger();

        const CoreSweep core(veltrane::ExampleInputs());
        const QList<QStringList> coreRows = core.RowTexts();
        QCOMPARE(coreRows.size(), 100);
        QCOMPARE(f.StringGrid1->RowCount(), 101);
        for (int row = 1; row <= 100; ++row)
            QCOMPARE(TableRow(f, row), coreRows[row - 1]);
        QCOMPARE(f.Edit13->text(), QString::fromUtf8(core.Texts.Type));

        QCOMPARE(f.DonorCount, 1);
        QCOMPARE(f.AcceptorCount, 1);
        QCOMPARE(ListRow(f.StringGrid2, 1), (QStringList{"Sb", "39", "1E16"}));
        QCOMPARE(ListRow(f.StringGrid3, 1), (QStringList{"B", "45", "10000000000"}));
        QCOMPARE(ListRow(f.StringGrid2, 2), (QStringList{"", "", ""}));
        for (QLineEdit *edit : {f.Edit1, f.Edit2, f.Edit3, f.Edit4})
            QVERIFY(edit->text().isEmpty());
        QCOMPARE(f.ComboBox3->Text(), QStringLiteral("Si"));
        QCOMPARE(f.Edit8->text(), QStringLiteral("1.17"));
        QVERIFY(!f.CheckBox3->isChecked());
        QVERIFY(f.Panel2->isHidden());

        // A second time gives the same lists and table.
        QList<QStringList> first;
        for (int row = 1; row <= 100; ++row)
            first << TableRow(f, row);
        f.defult1->trigger();
        QCOMPARE(f.StringGrid1->RowCount(), 101);
        for (int row = 1; row <= 100; ++row)
            QCOMPARE(TableRow(f, row), first[row - 1]);
        QCOMPARE(ListRow(f.StringGrid2, 1), (QStringList{"Sb", "39", "1E16"}));
        QCOMPARE(f.DonorCount, 1);
        QCOMPARE(f.AcceptorCount, 1);
        QVERIFY(window.dialogs->Boxes.empty());
        QVERIFY(window.dialogs->Errors.isEmpty());
    }
};

QTEST_MAIN(TestClear)
#include "tst_clear.moc"
