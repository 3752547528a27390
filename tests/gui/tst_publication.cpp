// What a sweep publishes: classification, table rows and their texts, the series, progress
// and completion; the reset before a run; a dopant cell that is not a number.
#include <QTabBar>
#include <algorithm>

#include "charts/chartseries.h"
#include "guitest.h"

namespace {

void FillSilicon(MainWindow &f) {
    f.Controls().Edit5->setText("10");
    f.Controls().Edit6->setText("1000");
    f.Controls().Edit7->setText("10");
    f.Controls().Edit8->setText("1.17");
    f.Controls().Edit9->setText("4.73");
    f.Controls().Edit10->setText("636");
    f.Controls().Edit14->setText("6");
    f.Controls().Edit15->setText("0.33");
    f.Controls().Edit16->setText("0.55");
}

void AddDonor(MainWindow &f, const QString &energy, const QString &density) {
    f.Controls().Edit1->setText(energy);
    f.Controls().Edit2->setText(density);
    f.Controls().Button1->click();
}

void AddAcceptor(MainWindow &f, const QString &energy, const QString &density) {
    f.Controls().Edit3->setText(energy);
    f.Controls().Edit4->setText(density);
    f.Controls().Button2->click();
}

// Keys of a series' points, in stored order.
QVector<double> Keys(const ChartSeries *series) {
    QVector<double> keys;
    for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it)
        keys << it->key;
    return keys;
}

// Finds the grid row whose temperature text is `text`.
int RowOf(const MainWindow &f, const QString &text) {
    for (int row = 1; row < f.Controls().StringGrid1->RowCount(); ++row)
        if (f.Controls().StringGrid1->Cell(0, row) == text)
            return row;
    return -1;
}

} // namespace

class TestPublication : public QObject {
    Q_OBJECT

  private slots:
    void classification_data() {
        QTest::addColumn<QStringList>("donors");
        QTest::addColumn<QStringList>("acceptors");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("n-type") << QStringList{"1E16"} << QStringList{"1E10"}
                                << QStringList{"electron", "hole", "n-type"};
        QTest::newRow("p-type") << QStringList{"1E10"} << QStringList{"1E16"}
                                << QStringList{"hole", "electron", "p-type"};
        QTest::newRow("no dopants")
            << QStringList{} << QStringList{}
            << QStringList{"electron or hole", "electron or hole", "Intrinsic"};
        QTest::newRow("equal totals")
            << QStringList{"2E16"} << QStringList{"1E16", "1E16"}
            << QStringList{"electron or hole", "electron or hole", "Intrinsic"};
    }

    void classification() {
        QFETCH(QStringList, donors);
        QFETCH(QStringList, acceptors);
        QFETCH(QStringList, texts);
        TestWindow window;
        FillSilicon(*window);
        for (const QString &density : donors)
            AddDonor(*window, "45", density);
        for (const QString &density : acceptors)
            AddAcceptor(*window, "45", density);
        window->Controls().RunR2->trigger();
        QCOMPARE((QStringList{window->Controls().Edit11->text(), window->Controls().Edit12->text(),
                              window->Controls().Edit13->text()}),
                 texts);
        if (texts[2] == "Intrinsic") // the hole columns carry the electron density
            QCOMPARE(window->Controls().StringGrid1->Cell(2, 50),
                     window->Controls().StringGrid1->Cell(1, 50));
    }

    void exampleRun() {
        TestWindow window;
        // Start on another chart page: the run selects its pages from code, which runs no
        // page-change handler; the view controls still follow the concentration page it turns
        // to, not the disabled state the other page gave them.
        window->show();
        window->Controls().PageControl2->tabBar()->setCurrentIndex(1);
        QVERIFY(!window->Controls().CheckBox1->isEnabled());
        window->Controls().defult1->trigger();

        MainWindow &f = *window;
        const int row = RowOf(f, "300");
        QCOMPARE(row, 30);
        const QStringList expected = {"300", "9.968514647E+15", "3.766922657E+3", "0.918743634",
                                      "1.124519231"};
        for (int col = 0; col < 5; ++col)
            QCOMPARE(f.Controls().StringGrid1->Cell(col, row), expected[col]);
        QCOMPARE(f.Controls().StringGrid1->RowCount(), 101);
        QCOMPARE(f.Controls().StringGrid1->Cell(0, 100), QStringLiteral("1000"));
        QCOMPARE(f.Controls().StringGrid1->model()->rowCount(), 100);
        QCOMPARE(f.ResultRow, 101);

        // The results' series; the Fermi level chart's band edges after them are checked with
        // the energy diagram.
        for (QCustomPlot *chart : {f.Controls().Chart1, f.Controls().Chart2, f.Controls().Chart3})
            for (int i = 0; i < SeriesIn(f, chart); ++i) {
                const QVector<double> keys = Keys(f.Series(chart, i));
                QCOMPARE(keys.size(), 100);
                QVERIFY(std::is_sorted(keys.begin(), keys.end()));
            }
        // 1000/T against T: the same rows, in reverse.
        QCOMPARE(f.Series(f.Controls().Chart1, 0)->data()->at(0)->key, 1.0);
        QCOMPARE(f.Series(f.Controls().Chart1, 0)->data()->at(99)->key, 100.0);
        QCOMPARE(f.Series(f.Controls().Chart2, 1)->data()->at(0)->value,
                 f.Series(f.Controls().Chart2, 0)->data()->at(99)->value);
        QCOMPARE(f.Series(f.Controls().Chart3, 0)->data()->at(29)->value, 1.1245192307692);

        QCOMPARE(f.StatusPanel(1), QStringLiteral("Complete"));
        QCOMPARE(f.Controls().ProgressBar1->value(), 0);
        QCOMPARE(f.Controls().ProgressBar1->maximum(), 990);
        QVERIFY(f.Controls().SaveS1->menuAction()->isEnabled());
        QCOMPARE(f.Controls().PageControl1->currentWidget(), f.Controls().TabSheet2);
        QCOMPARE(f.Controls().PageControl2->currentWidget(), f.Controls().TabSheet4);
        QVERIFY(f.Controls().CheckBox1->isEnabled());
        QVERIFY(!f.Controls().Label40->isHidden());
        QVERIFY(window.dialogs->Errors.isEmpty());
    }

    void zeroDensityStaysInTheData() {
        TestWindow window;
        window->Controls().defult1->trigger();
        const ChartSeries *holes = window->Series(window->Controls().Chart1, 3); // holes against T
        QCOMPARE(window->Controls().StringGrid1->Cell(2, 1), QStringLiteral("0.000000000E+0"));
        QCOMPARE(holes->data()->at(0)->value, 0.0);
    }

    void progressStartsAtTheShareOfTheEnd() {
        // 500..1000 K starts at 50%; a range below 1 K leaves the bar empty, not busy (a Qt
        // range of 0..0 is an endless busy animation).
        TestWindow window;
        FillSilicon(*window);
        window->Controls().Edit5->setText("500");
        window->Controls().Edit6->setText("500.5");
        window->Controls().Edit7->setText("0.25");
        window->Controls().RunR2->trigger();
        QVERIFY(window->Controls().ProgressBar1->maximum() >
                window->Controls().ProgressBar1->minimum());
        QCOMPARE(window->Controls().ProgressBar1->value(), 0);
        QCOMPARE(window->Controls().StringGrid1->Cell(0, 3), QStringLiteral("500.5"));
    }

    void resetBeforeTheNextRun() {
        TestWindow window;
        window->Controls().defult1->trigger();
        QCOMPARE(window->Controls().StringGrid1->RowCount(), 101);
        window->Controls().Edit6->setText("100");
        window->Controls().RunR2->trigger();
        MainWindow &f = *window;
        QCOMPARE(f.Controls().StringGrid1->RowCount(), 20);
        QCOMPARE(f.Controls().StringGrid1->Cell(0, 10), QStringLiteral("100"));
        for (int row = 11; row < 20; ++row)
            for (int col = 0; col < 5; ++col)
                QVERIFY(f.Controls().StringGrid1->Cell(col, row).isEmpty());
        QCOMPARE(f.Controls().StringGrid1->Cell(3, 0), QStringLiteral("Fermi energy level[eV]"));
        // The results' series; the Fermi level chart's band edges after them are no results.
        for (QCustomPlot *chart : {f.Controls().Chart1, f.Controls().Chart2, f.Controls().Chart3})
            for (int i = 0; i < SeriesIn(f, chart); ++i)
                QCOMPARE(f.Series(chart, i)->PointCount(), 10);
        QCOMPARE(f.ResultRow, 11);
    }

    void dopantCellNotANumber_data() {
        QTest::addColumn<QString>("energy");
        QTest::addColumn<QString>("density");
        QTest::newRow("letters as density") << "45"
                                            << "many";
        QTest::newRow("blank energy") << " "
                                      << "1E16";
    }

    void dopantCellNotANumber() {
        QFETCH(QString, energy);
        QFETCH(QString, density);
        TestWindow window;
        FillSilicon(*window);
        // Add takes numbers only: the texts come into the list's cells as a file's would.
        AddDonor(*window, QStringLiteral("45"), QStringLiteral("1E16"));
        window->Controls().StringGrid2->SetCell(1, 1, energy);
        window->Controls().StringGrid2->SetCell(2, 1, density);
        window->Controls().RunR2->trigger();
        MainWindow &f = *window;
        QCOMPARE(window.dialogs->Errors.size(), 1);
        QVERIFY(f.Controls().Edit11->text().isEmpty());
        QVERIFY(f.Controls().StringGrid1->Cell(0, 1).isEmpty());
        QCOMPARE(f.Series(f.Controls().Chart1, 0)->PointCount(), 0);
        QVERIFY(!f.Controls().SaveS1->menuAction()->isEnabled());
        QCOMPARE(f.StatusPanel(1), QStringLiteral("Refused"));
        QCOMPARE(f.Controls().PageControl1->currentWidget(), f.Controls().TabSheet1);
        // The rows were already counted from 1 when the cell was read.
        QCOMPARE(f.ResultRow, 1);
    }
};

QTEST_MAIN(TestPublication)
#include "tst_publication.moc"
