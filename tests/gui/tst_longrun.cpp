// Long runs: they publish in the background while the window answers events, they can be
// cancelled with Esc or the Cancel button, and closing the window stops them.
#include <QApplication>
#include <QRandomGenerator>
#include <QWheelEvent>
#include <atomic>

#include "charts/chartinteraction.h"
#include "charts/chartseries.h"
#include "guitest.h"
#include "physics/presets.h"

namespace {

// The example, with a step that makes the run long enough to go to the background.
void StartExampleWithStep(MainWindow &f, const QString &step) {
    f.Controls().defult1->trigger();
    f.Controls().Edit7->setText(step);
    f.Controls().RunR2->trigger();
}

// About a million temperatures: seconds of work, far more than any wait below.
const QString kLongStep = QStringLiteral("0.001");
// About fifty thousand: in the background, and done within a second or two.
const QString kMediumStep = QStringLiteral("0.02");

// The cell texts of the first `count` rows of the core's own sweep of these inputs.
QList<QStringList> CoreRows(const veltrane::RunInputs &inputs, std::size_t count) {
    class FirstRows final : public veltrane::SweepPublisher {
      public:
        explicit FirstRows(std::size_t count) : count_(count) {}
        std::atomic<bool> Enough = false;
        QList<QStringList> Rows;

      private:
        void Classification(veltrane::SampleType) override {}
        void Progress(double, double, double) override {}
        void Row(const veltrane::ResultRecord &record) override {
            QStringList row;
            for (const std::string &cell : veltrane::FormatResultRow(record).Cells)
                row << QString::fromStdString(cell);
            Rows << row;
            Enough = static_cast<std::size_t>(Rows.size()) >= count_;
        }
        void Completion() override {}
        std::size_t count_;
    } publisher(count);
    veltrane::CarrierRun(inputs).Publish(publisher, &publisher.Enough);
    return publisher.Rows;
}

int PublishedRows(const MainWindow &f) {
    return f.ResultRow - 1;
}

// Everything a finished run leaves for the user to see or save.
QStringList Snapshot(const MainWindow &f) {
    QStringList state{f.Controls().Edit11->text(),
                      f.Controls().Edit12->text(),
                      f.Controls().Edit13->text(),
                      f.StatusPanel(1),
                      QString::number(f.Controls().ProgressBar1->value()),
                      QString::number(f.Controls().ProgressBar1->maximum()),
                      QString::number(f.Controls().StringGrid1->RowCount()),
                      f.Controls().PageControl1->currentWidget()->objectName(),
                      f.Controls().PageControl2->currentWidget()->objectName(),
                      f.Controls().SaveS1->menuAction()->isEnabled() ? "save" : "no save"};
    for (int row = 0; row < f.Controls().StringGrid1->RowCount(); ++row)
        for (int col = 0; col < 5; ++col)
            state << f.Controls().StringGrid1->Cell(col, row);
    for (std::size_t id = 0; id < kSeriesCount; ++id) {
        const ChartSeries *series = f.Series(static_cast<SeriesId>(id));
        for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it)
            state << QString::number(it->key, 'g', 17) + ' ' + QString::number(it->value, 'g', 17);
    }
    return state;
}

// The controls a run in progress must keep from being used, and those it must leave alone.
void VerifyInputsEnabled(const MainWindow &f, bool enabled) {
    QCOMPARE(f.Controls().TabSheet1->isEnabled(), enabled);
    for (const QAction *action :
         {f.Controls().RunR2, f.Controls().defult1, f.Controls().OpenO1, f.Controls().AllClear1})
        QCOMPARE(action->isEnabled(), enabled);
    QVERIFY(f.Controls().VersionA1->isEnabled());
    QVERIFY(f.Controls().TabSheet2->isEnabled() && f.Controls().TabSheet3->isEnabled());
    QCOMPARE(f.Controls().CancelButton->isVisible(), !enabled);
}

} // namespace

class TestLongRun : public QObject {
    Q_OBJECT

  private slots:
    void cancelLeavesAConsistentWindow_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("Cancel button") << false;
    }

    void cancelLeavesAConsistentWindow() {
        QFETCH(bool, escape);
        TestWindow window;
        MainWindow &f = *window;
        f.show();
        const QRect bar = f.Controls().ProgressBar1->geometry();
        StartExampleWithStep(f, kLongStep);
        QVERIFY(f.RunInProgress());
        QCOMPARE(f.StatusPanel(1), QStringLiteral("Running"));
        VerifyInputsEnabled(f, false);
        QVERIFY(!f.Controls().SaveS1->menuAction()->isEnabled());
        // The button sits over the bar's right end; nothing moves.
        QCOMPARE(f.Controls().ProgressBar1->geometry(), bar);
        QVERIFY(bar.contains(f.Controls().CancelButton->geometry()));
        QCOMPARE(f.Controls().CancelButton->geometry().right(), bar.right());

        // The window keeps answering: a page switch and a chart view change during the run.
        f.Controls().PageControl1->setCurrentWidget(f.Controls().TabSheet3);
        f.Controls().RadioButton1->click();
        QCOMPARE(f.Controls().Chart1->yAxis->scaleType(), QCPAxis::stLinear);

        const int cancelAfter = static_cast<int>(QRandomGenerator::global()->bounded(1, 20000));
        qInfo("cancelling after %d rows", cancelAfter);
        QTRY_VERIFY_WITH_TIMEOUT(PublishedRows(f) >= cancelAfter, 60000);
        if (escape)
            QTest::keyClick(&f, Qt::Key_Escape);
        else
            QTest::mouseClick(f.Controls().CancelButton, Qt::LeftButton);

        QVERIFY(!f.RunInProgress());
        QCOMPARE(f.StatusPanel(1), QStringLiteral("Cancelled"));
        QVERIFY(!f.Controls().SaveS1->menuAction()->isEnabled());
        VerifyInputsEnabled(f, true);
        QVERIFY(window.dialogs->Errors.isEmpty());
        const int rows = PublishedRows(f);
        QVERIFY(rows >= cancelAfter && rows < 990001);
        for (std::size_t id = 0; id < kSeriesCount; ++id)
            QCOMPARE(f.Series(static_cast<SeriesId>(id))->PointCount(), rows);
        // The rows are the sweep's first ones, in order.
        veltrane::RunInputs inputs = veltrane::ExampleInputs();
        inputs.Parameters.Step = kLongStep.toStdString();
        const QList<QStringList> expected = CoreRows(inputs, static_cast<std::size_t>(rows));
        for (const int row : {1, rows / 2 + 1, rows}) {
            QStringList shown;
            for (int col = 0; col < 5; ++col)
                shown << f.Controls().StringGrid1->Cell(col, row);
            QCOMPARE(shown, expected[row - 1]);
        }
        QVERIFY(f.Controls().StringGrid1->Cell(0, rows + 1).isEmpty());

        // A new run starts from scratch and ends as a fresh window's run ends.
        f.Controls().Edit7->setText(kMediumStep);
        f.Controls().RunR2->trigger();
        QVERIFY(f.RunInProgress());
        QTRY_VERIFY_WITH_TIMEOUT(!f.RunInProgress(), 120000);
        TestWindow fresh;
        fresh->show();
        StartExampleWithStep(*fresh, kMediumStep);
        QTRY_VERIFY_WITH_TIMEOUT(!fresh->RunInProgress(), 120000);
        QCOMPARE(f.StatusPanel(1), QStringLiteral("Complete"));
        QCOMPARE(Snapshot(f), Snapshot(*fresh));
        QVERIFY(f.Controls().StringGrid1->RowCount() > 40000);
        VerifyInputsEnabled(f, true);
    }

    void closingDuringARunStopsIt_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("window closed") << true;
        QTest::newRow("window destroyed") << false;
    }

    void closingDuringARunStopsIt() {
        QFETCH(bool, close);
        TestWindow window;
        window->show();
        StartExampleWithStep(*window, kLongStep);
        QTRY_VERIFY_WITH_TIMEOUT(PublishedRows(*window) > 0, 60000);
        if (close) {
            QVERIFY(window->close());
            QVERIFY(!window->RunInProgress());
            QVERIFY(!window->isVisible());
            QVERIFY(window.dialogs->Errors.isEmpty());
        }
        window.form.reset(); // the sweep's thread ends with the window
        QTest::qWait(50);    // nothing the run queued reaches a window that is gone
    }

    void escapeWithoutARunDoesNothing() {
        TestWindow window;
        MainWindow &f = *window;
        f.show();
        f.Controls().defult1->trigger(); // small: complete before the command returns
        QVERIFY(!f.RunInProgress());
        QVERIFY(!f.Controls().CancelButton->isVisible());
        QVERIFY(!f.Controls().CancelAction->isEnabled());
        const QStringList before = Snapshot(f);
        QTest::keyClick(&f, Qt::Key_Escape);
        f.CancelRunClick();
        QCOMPARE(Snapshot(f), before);
        QCOMPARE(f.StatusPanel(1), QStringLiteral("Complete"));
        VerifyInputsEnabled(f, true);
    }

    // The chart in view follows the points as they come, until the user zooms: that view
    // stays while the run goes on, and the run's end shows the automatic view again.
    void zoomDuringARunStays() {
        TestWindow window;
        MainWindow &f = *window;
        f.show();
        f.Controls().defult1->trigger();
        // Forty donors more make the run last seconds, so it cannot end under the checks.
        for (int i = 0; i < 40; ++i) {
            f.Controls().Edit1->setText(QStringLiteral("45"));
            f.Controls().Edit2->setText(QStringLiteral("1E10"));
            f.Controls().Button1->click();
        }
        f.Controls().Edit7->setText(kLongStep);
        f.Controls().PageControl1->setCurrentWidget(f.Controls().TabSheet2);
        f.Controls().PageControl2->setCurrentWidget(f.Controls().Chart1->parentWidget());
        f.Controls().RunR2->trigger();
        QVERIFY(f.RunInProgress());
        QTRY_VERIFY_WITH_TIMEOUT(PublishedRows(f) > 1000, 60000);
        const int followedAt = PublishedRows(f);
        const QCPRange followed = f.Controls().Chart1->xAxis->range();
        QTRY_VERIFY_WITH_TIMEOUT(PublishedRows(f) > followedAt + 1000 &&
                                     f.Controls().Chart1->xAxis->range() != followed,
                                 60000);

        const QPoint middle = f.Controls().Chart1->rect().center();
        QWheelEvent wheel(middle, f.Controls().Chart1->mapToGlobal(middle), QPoint(),
                          QPoint(0, 360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.Controls().Chart1, &wheel);
        const QCPRange zoomedX = f.Controls().Chart1->xAxis->range();
        const QCPRange zoomedY = f.Controls().Chart1->yAxis->range();
        const int zoomedAt = PublishedRows(f);
        QTRY_VERIFY_WITH_TIMEOUT(PublishedRows(f) > zoomedAt + 1000, 60000);
        QTest::qWait(100); // a few publications more
        QVERIFY(f.RunInProgress());
        QCOMPARE(f.Controls().Chart1->xAxis->range(), zoomedX);
        QCOMPARE(f.Controls().Chart1->yAxis->range(), zoomedY);

        f.CancelRunClick();
        const ChartSeries *shown = f.Series(f.Controls().Chart1, 0);
        for (int i = 0; !shown->Active(); ++i)
            shown = f.Series(f.Controls().Chart1, i + 1);
        bool found = false;
        const QCPRange all = shown->getKeyRange(found);
        QVERIFY(found);
        QVERIFY(f.Controls().Chart1->xAxis->range().contains(all.lower));
        QVERIFY(f.Controls().Chart1->xAxis->range().contains(all.upper));
    }

    // The reading phase stays on the window's thread: a bad cell of a long run is reported
    // before anything is published, and no run starts.
    void refusedLongRunPublishesNothing() {
        TestWindow window;
        MainWindow &f = *window;
        f.Controls().defult1->trigger();
        f.Controls().StringGrid2->SetCell(2, 1, QStringLiteral("many"));
        f.Controls().Edit7->setText(kLongStep);
        f.Controls().RunR2->trigger();
        QCOMPARE(window.dialogs->Errors.size(), 1);
        QVERIFY(!f.RunInProgress());
        QCOMPARE(f.ResultRow, 1);
        QVERIFY(f.Controls().StringGrid1->Cell(0, 1).isEmpty());
        QCOMPARE(f.Series(SeriesId::ElectronsKelvin)->PointCount(), 0);
        // The status says what happened to this run, not what became of the example's.
        QCOMPARE(f.StatusPanel(1), QStringLiteral("Refused"));
        VerifyInputsEnabled(f, true);
    }
};

QTEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
