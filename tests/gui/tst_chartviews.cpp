// The chart views: the carrier boxes, the two radio groups and the sub-page change, driven
// as the user does (clicks on the controls); the axis label format; the log-axis gap.
#include <QTabBar>
#include <algorithm>
#include <limits>

#include "charts/chartseries.h"
#include "guitest.h"

namespace {
QString Shown(const MainWindow &f) {
    QString shown;
    // The results' series; the Fermi level chart's band edges after them are checked with the
    // energy diagram.
    for (QCustomPlot *c : {f.Controls().Chart1, f.Controls().Chart2, f.Controls().Chart3}) {
        for (int i = 0; i < SeriesIn(f, c); ++i)
            shown += f.Series(c, i)->Active() ? '1' : '0';
        shown += ' ';
    }
    return shown.trimmed();
}

// Exposes the drawn line data of a series for the log-axis check.
class DrawnSeries : public ChartSeries {
  public:
    using ChartSeries::ChartSeries;
    QVector<QCPGraphData> Drawn() const {
        QVector<QCPGraphData> drawn;
        getOptimizedLineData(&drawn, data()->constBegin(), data()->constEnd());
        return drawn;
    }
};
// One batch of points as a sweep or a file delivers them.
using Batch = QVector<QCPGraphData>;

// `count` points of a falling 1000/T axis from temperature `first` on, in batches of `size`;
// the values cross zero and include points without a value.
QVector<Batch> InverseBatches(int first, int count, int size) {
    QVector<Batch> batches;
    for (int i = 0; i < count; ++i) {
        if (i % size == 0)
            batches.append(Batch());
        const double t = first + i;
        const double value = i % 97 == 5 ? std::numeric_limits<double>::quiet_NaN()
                                         : std::sin(t / 700.0) * 1e3 - 200.0;
        batches.back().append(QCPGraphData(1000 / t, value));
    }
    return batches;
}

QVector<Batch> Reversed(QVector<Batch> batches) {
    std::reverse(batches.begin(), batches.end());
    for (Batch &batch : batches)
        std::reverse(batch.begin(), batch.end());
    return batches;
}
} // namespace

Q_DECLARE_METATYPE(QVector<Batch>)
Q_DECLARE_METATYPE(ChartSeries::Arrival)

class TestChartViews : public QObject {
    Q_OBJECT

  private slots:
    // Each row is a sequence of user clicks from the start-up view.
    void views_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("bottomTitle");
        QTest::addColumn<bool>("logarithmic");
        QTest::addColumn<QString>("carriers");
        const QString inv = "Temperature[1000/K]", lin = "Temperature[K]";
        QTest::newRow("start") << QStringList{} << "1100 01 01" << inv << true << "11";
        QTest::newRow("temperature linear")
            << QStringList{"RadioButton3"} << "0011 10 10" << lin << true << "11";
        QTest::newRow("linear and back")
            << QStringList{"RadioButton3", "RadioButton4"} << "1100 01 01" << inv << true << "11";
        QTest::newRow("uncheck hole (inverse)")
            << QStringList{"CheckBox2"} << "1000 01 01" << inv << true << "10";
        QTest::newRow("hole again")
            << QStringList{"CheckBox2", "CheckBox2"} << "1100 01 01" << inv << true << "11";
        QTest::newRow("linear without hole")
            << QStringList{"CheckBox2", "RadioButton3"} << "0010 10 10" << lin << true << "10";
        QTest::newRow("last carrier stays (electron)")
            << QStringList{"CheckBox2", "CheckBox1"} << "1000 01 01" << inv << true << "10";
        QTest::newRow("last carrier stays (hole)")
            << QStringList{"CheckBox1", "CheckBox2"} << "0100 01 01" << inv << true << "01";
        QTest::newRow("last carrier, linear")
            << QStringList{"RadioButton3", "CheckBox1", "CheckBox2"} << "0001 10 10" << lin << true
            << "01";
        QTest::newRow("scale linear")
            << QStringList{"RadioButton1"} << "1100 01 01" << inv << false << "11";
        QTest::newRow("scale linear, semilog")
            << QStringList{"RadioButton1", "RadioButton2"} << "1100 01 01" << inv << true << "11";
        QTest::newRow("chosen option clicked again")
            << QStringList{"RadioButton4", "RadioButton2"} << "1100 01 01" << inv << true << "11";
    }

    void views() {
        QFETCH(QStringList, clicks);
        QFETCH(QString, shown);
        QFETCH(QString, bottomTitle);
        QFETCH(bool, logarithmic);
        QFETCH(QString, carriers);
        TestWindow window;
        window->show();
        window->Controls()
            .defult1->trigger(); // points in every series: a view change recomputes nothing
        const int points = window->Series(window->Controls().Chart1, 0)->PointCount();
        for (const QString &name : clicks) {
            auto *button = window->findChild<QAbstractButton *>(name);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        }
        MainWindow &f = *window;
        QCOMPARE(Shown(f), shown);
        for (QCustomPlot *chart : {f.Controls().Chart1, f.Controls().Chart2, f.Controls().Chart3})
            QCOMPARE(chart->xAxis->label(), bottomTitle);
        QCOMPARE(f.Controls().Chart1->yAxis->scaleType() == QCPAxis::stLogarithmic, logarithmic);
        QCOMPARE(QString("%1%2")
                     .arg(int(f.Controls().CheckBox1->isChecked()))
                     .arg(int(f.Controls().CheckBox2->isChecked())),
                 carriers);
        QCOMPARE(f.Series(f.Controls().Chart1, 0)->PointCount(), points);
        // The axis follows the shown series.
        const ChartSeries *first = nullptr;
        for (int i = 0; i < 4 && !first; ++i)
            if (f.Series(f.Controls().Chart1, i)->Active())
                first = f.Series(f.Controls().Chart1, i);
        bool found = false;
        const QCPRange keys = first->getKeyRange(found);
        QVERIFY(f.Controls().Chart1->xAxis->range().contains(keys.lower));
        QVERIFY(f.Controls().Chart1->xAxis->range().contains(keys.upper));
    }

    void subPages_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("carrierControls");
        QTest::newRow("Fermi energy level") << 1 << false;
        QTest::newRow("Energy bandgap") << 2 << false;
        QTest::newRow("back to concentration") << 0 << true;
    }

    void subPages() {
        QFETCH(int, page);
        QFETCH(bool, carrierControls);
        TestWindow window;
        window->show();
        window->Controls().CheckBox2->setChecked(false);
        QTabBar *tabs = window->Controls().PageControl2->tabBar();
        tabs->setCurrentIndex(page == 0 ? 1 : 0); // the user goes somewhere first
        tabs->setCurrentIndex(page);
        MainWindow &f = *window;
        for (QWidget *w : std::initializer_list<QWidget *>{
                 f.Controls().CheckBox1, f.Controls().CheckBox2, f.Controls().GroupBox9,
                 f.Controls().RadioButton1, f.Controls().RadioButton2})
            QCOMPARE(w->isEnabled(), carrierControls);
        QCOMPARE(f.Controls().Label40->isHidden(), !carrierControls);
        QCOMPARE(f.Controls().Label41->isHidden(), !carrierControls);
        QVERIFY(f.Controls().GroupBox10->isEnabled());
        QVERIFY(!f.Controls().CheckBox2->isChecked()); // states kept while disabled
    }

    // A run, Open and the example turn to the concentration sub-page from wherever the user
    // was; its view options come with it (enabled, the legend shown).
    void viewOptionsFollowTheSubPageTurnedTo_data() {
        QTest::addColumn<int>("userPage");
        QTest::addColumn<QString>("command");
        for (const int page : {1, 2})
            for (const char *command : {"RunR2", "defult1", "OpenO1"})
                QTest::addRow("%s from sub-page %d", command, page) << page << QString(command);
    }

    void viewOptionsFollowTheSubPageTurnedTo() {
        QFETCH(int, userPage);
        QFETCH(QString, command);
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.Controls().defult1->trigger(); // inputs that Run accepts
        f.Controls().PageControl2->tabBar()->setCurrentIndex(userPage);
        QVERIFY(!f.Controls().CheckBox1->isEnabled());
        window.dialogs->NextPath = QStringLiteral(VELTRANE_TEST_DATA "/example.txt");
        window.Command(command);
        QVERIFY2(window.dialogs->Errors.isEmpty(), qPrintable(window.dialogs->Errors.join('\n')));
        QCOMPARE(f.Controls().StringGrid1->RowCount(), 101); // the command ran
        QCOMPARE(f.Controls().PageControl2->currentWidget(), f.Controls().TabSheet4);
        for (QWidget *w : std::initializer_list<QWidget *>{
                 f.Controls().CheckBox1, f.Controls().CheckBox2, f.Controls().GroupBox9,
                 f.Controls().RadioButton1, f.Controls().RadioButton2})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!f.Controls().Label40->isHidden());
        QVERIFY(!f.Controls().Label41->isHidden());
    }

    void axisLabels_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1e16") << 1e16 << "1E16";
        QTest::newRow("2.5e-3") << 2.5e-3 << "2.5E-3";
        QTest::newRow("1") << 1.0 << "1E0";
        QTest::newRow("1.234e5") << 1.234e5 << "1.23E5";
        QTest::newRow("9.999e9 carries") << 9.999e9 << "1E10";
        QTest::newRow("4.05e17") << 4.05e17 << "4.05E17";
        QTest::newRow("negative") << -3e-7 << "-3E-7";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("1e-250") << 1e-250 << "1E-250";
        QTest::newRow("subnormal 1e-320") << 1e-320 << "1E-320";
        QTest::newRow("subnormal 9.88e-324") << 9.8813129168249309e-324 << "9.88E-324";
        QTest::newRow("smallest subnormal") << 4.9406564584124654e-324 << "4.94E-324";
        QTest::newRow("largest double") << 1.7976931348623157e308 << "1.8E308";
    }

    void axisLabels() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatAxisExponent(value), text);
    }

    // A zero stays in the data; on a log axis it is a gap in the drawn line, on a linear
    // axis it is drawn.
    void zeroOnLogAxisIsAGap() {
        QCustomPlot plot;
        auto *series = new DrawnSeries(plot.xAxis, plot.yAxis);
        for (double x : {1.0, 2.0, 3.0})
            series->AddPoint(x, x == 2.0 ? 0.0 : 1e10);
        series->Flush();
        plot.yAxis->setScaleType(QCPAxis::stLogarithmic);
        QVector<QCPGraphData> drawn = series->Drawn();
        QCOMPARE(drawn.size(), 3);
        QVERIFY(std::isnan(drawn[1].value));
        QCOMPARE(series->data()->at(1)->value, 0.0);
        plot.yAxis->setScaleType(QCPAxis::stLinear);
        drawn = series->Drawn();
        QCOMPARE(drawn[1].value, 0.0);
    }

    void batchesKeepAscendingOrder() {
        QCustomPlot plot;
        auto *series = new ChartSeries(plot.xAxis, plot.yAxis);
        for (int batch = 0; batch < 3; ++batch) {
            for (int i = 0; i < 50; ++i) {
                const double t = 10.0 * (batch * 50 + i + 1);
                series->AddPoint(1000 / t, t);
            }
            series->Flush();
        }
        QCOMPARE(series->dataCount(), 150);
        for (int i = 1; i < 150; ++i)
            QVERIFY(series->data()->at(i - 1)->key < series->data()->at(i)->key);
    }

    // A run draws the chart on show; the charts on the other sub-pages are drawn when the user
    // turns to them, each once, and then show the run's points.
    void chartsOutOfViewAreDrawnWhenTurnedTo() {
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        f.Controls().defult1->trigger();
        QTabBar *tabs = f.Controls().PageControl2->tabBar();
        // Every sub-page seen once: from now on only the charts themselves would draw them.
        for (int page = tabs->count() - 1; page >= 0; --page)
            tabs->setCurrentIndex(page);
        tabs->setCurrentIndex(f.Controls().PageControl2->indexOf(f.Controls().TabSheet4));
        QVERIFY(f.Controls().Chart1->isVisible());
        for (QCustomPlot *chart : {f.Controls().Chart2, f.Controls().Chart3}) {
            QVERIFY(!chart->isVisible());
            int drawn = 0;
            const auto counter =
                QObject::connect(chart, &QCustomPlot::afterReplot, [&drawn] { ++drawn; });
            f.Controls().RunR2->trigger();
            QCOMPARE(drawn, 0);
            int page = 0;
            while (!f.Controls().PageControl2->widget(page)->isAncestorOf(chart))
                ++page;
            tabs->setCurrentIndex(page);
            QVERIFY(chart->isVisible());
            QCOMPARE(drawn, 1);
            tabs->setCurrentIndex(f.Controls().PageControl2->indexOf(f.Controls().TabSheet4));
            tabs->setCurrentIndex(page); // nothing new: not drawn again
            QCOMPARE(drawn, 1);
            QObject::disconnect(counter);
            bool found = false;
            const QCPRange keys = f.Series(chart, 0)->getKeyRange(found);
            QVERIFY(found);
            QVERIFY(chart->xAxis->range().contains(keys.lower));
            tabs->setCurrentIndex(f.Controls().PageControl2->indexOf(f.Controls().TabSheet4));
        }
    }

    // The series keeps its own extents and storage: whatever the order of the batches and
    // whether storage was reserved, it holds the points QCustomPlot would hold, and reports
    // the ranges QCustomPlot's scans of them find, in every sign domain.
    void storageAndExtentsMatchQCustomPlot_data() {
        using Arrival = ChartSeries::Arrival;
        QTest::addColumn<QVector<Batch>>("batches");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<Arrival>("arrival");
        const QVector<Batch> falling = InverseBatches(10, 70000, 700);
        QTest::newRow("falling x, reserved in front") << falling << 70000 << Arrival::FallingX;
        QTest::newRow("falling x, reserved behind") << falling << 70000 << Arrival::RisingX;
        QTest::newRow("falling x, not reserved") << falling << 0 << Arrival::RisingX;
        QTest::newRow("rising x, reserved") << Reversed(falling) << 70000 << Arrival::RisingX;
        QTest::newRow("rising x, reserved in front")
            << Reversed(falling) << 70000 << Arrival::FallingX;
        QTest::newRow("fewer reserved in front than come") << falling << 1000 << Arrival::FallingX;
        QTest::newRow("fewer reserved behind than come")
            << Reversed(falling) << 1000 << Arrival::RisingX;
        // Past one large page of points: the storage is sized to whole large pages.
        const QVector<Batch> many = InverseBatches(10, 140000, 7000);
        QTest::newRow("large pages, in front") << many << 140000 << Arrival::FallingX;
        QTest::newRow("large pages, behind") << Reversed(many) << 140000 << Arrival::RisingX;
        Batch unsorted{{3, 1}, {-2, -5}, {7, 0}, {0, 2}, {-1, std::nan("")}, {5, -0.5}};
        Batch later{{4, 9}, {-3, 1e-300}, {8, -1e300}};
        QTest::newRow("unsorted, keys of both signs")
            << QVector<Batch>{unsorted, later} << 0 << Arrival::RisingX;
        Batch noValues{{1, std::nan("")}, {2, std::nan("")}};
        QTest::newRow("no point has a value") << QVector<Batch>{noValues} << 0 << Arrival::RisingX;
        QTest::newRow("all negative")
            << QVector<Batch>{{{-4, -1}, {-3, -2}}} << 10 << Arrival::RisingX;
        const double inf = std::numeric_limits<double>::infinity();
        Batch infinite{{-inf, 1}, {1, inf}, {2, -inf}, {inf, 0}};
        QTest::newRow("infinite keys and values")
            << QVector<Batch>{infinite, {{0.5, -inf}}} << 0 << Arrival::RisingX;
    }

    void storageAndExtentsMatchQCustomPlot() {
        QFETCH(QVector<Batch>, batches);
        QFETCH(int, reserve);
        QFETCH(ChartSeries::Arrival, arrival);
        QCustomPlot plot;
        auto *series = new ChartSeries(plot.xAxis, plot.yAxis);
        auto *plain = new QCPGraph(plot.xAxis, plot.yAxis);
        series->Reserve(reserve, arrival);
        const auto verifyRanges = [&] {
            for (const QCP::SignDomain domain : {QCP::sdNegative, QCP::sdBoth, QCP::sdPositive}) {
                bool found = false, expectedFound = false;
                const QCPRange keys = series->getKeyRange(found, domain);
                const QCPRange expectedKeys = series->data()->keyRange(expectedFound, domain);
                QCOMPARE(found, expectedFound);
                if (found)
                    QCOMPARE(keys, expectedKeys);
                const QCPRange values = series->getValueRange(found, domain);
                const QCPRange expectedValues = series->data()->valueRange(expectedFound, domain);
                QCOMPARE(found, expectedFound);
                if (found)
                    QCOMPARE(values, expectedValues);
            }
        };
        for (const Batch &batch : batches) {
            for (const QCPGraphData &point : batch)
                series->AddPoint(point.key, point.value);
            // Before the flush the points wait after the stored ones, as they came.
            const int stored = series->dataCount();
            QCOMPARE(series->PointCount(), stored + int(batch.size()));
            for (int i = 0; i < batch.size(); i += std::max<int>(1, int(batch.size()) / 7)) {
                const QCPGraphData waiting = series->PointAt(stored + i);
                QCOMPARE(waiting.key, batch[i].key);
            }
            series->Flush();
            plain->data()->add(batch, false);
            if (batches.size() < 200 || &batch == &batches[batches.size() / 2])
                verifyRanges();
        }
        verifyRanges();
        series->Squeeze();
        QCOMPARE(series->dataCount(), plain->dataCount());
        const auto same = [](const QCPGraphData &a, const QCPGraphData &b) {
            return a.key == b.key &&
                   (a.value == b.value || (std::isnan(a.value) && std::isnan(b.value)));
        };
        QVERIFY(std::equal(series->data()->constBegin(), series->data()->constEnd(),
                           plain->data()->constBegin(), same));
        verifyRanges();

        series->Clear();
        bool found = true;
        series->getValueRange(found);
        QVERIFY(!found);
        series->getKeyRange(found);
        QVERIFY(!found);
    }
};

QTEST_MAIN(TestChartViews)
#include "tst_chartviews.moc"
