// What the window remembers from one session to the next: placement, view options, statistics,
// the folders of the real file dialogs and the recent files; --reset-settings and the
// placements that are not restored.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include "guitest.h"
#include "qtdialogs.h"
#include "recentfiles.h"
#include "startup.h"

namespace {

const QString kDataDir = QStringLiteral(VELTRANE_TEST_DATA);

QString DataPath(const QString &name) {
    return kDataDir + QLatin1Char('/') + name;
}

// A window as the program starts one after an earlier session: nothing reset, the remembered
// options restored, then shown and placed.
struct NextSession {
    FakeDialogs *dialogs;
    std::unique_ptr<MainWindow> form;
    NextSession() {
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        form = std::make_unique<MainWindow>(std::move(fake));
        form->RestoreOptions();
        form->show();
        form->SetFirstSize(QSize(653, 490));
        form->RestorePlacement();
    }
    MainWindow *operator->() const { return form.get(); }
};

QString ShownSeries(const MainWindow &f) {
    QString shown;
    // The chart's own series, not the Fermi level chart's band-edge lines.
    for (QCustomPlot *chart : {f.Controls().Chart1, f.Controls().Chart2, f.Controls().Chart3})
        for (int i = 0; i < SeriesIn(f, chart); ++i)
            shown += f.Series(chart, i)->Active() ? '1' : '0';
    return shown;
}

QStringList RecentItems(const MainWindow &f) {
    QStringList items;
    for (QAction *action : f.Controls().RecentFiles1->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

bool Copy(const QString &from, const QString &to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

  private slots:
    void init() { ResetSettings(); }

    void restartKeepsPlacementViewOptionsAndStatistics() {
        {
            TestWindow first;
            first->show();
            first->Controls().CheckBox2->setChecked(false);   // electrons only
            first->Controls().RadioButton1->setChecked(true); // linear scale
            first->Controls().RadioButton3->setChecked(true); // against T
            first->Controls().FermiDiracstatistics1->setChecked(true);
            first->resize(900, 700);
            first->move(40, 30);
            first->close();
        }
        NextSession next;
        QCOMPARE(next->size(), QSize(900, 700));
        QCOMPARE(next->pos(), QPoint(40, 30));
        QVERIFY(next->Controls().CheckBox1->isChecked());
        QVERIFY(!next->Controls().CheckBox2->isChecked());
        QVERIFY(next->Controls().RadioButton1->isChecked());
        QVERIFY(next->Controls().RadioButton3->isChecked());
        QVERIFY(next->Controls().FermiDiracstatistics1->isChecked());
        // The handlers ran: the charts show what the options say.
        QCOMPARE(next->Controls().Chart1->yAxis->scaleType(), QCPAxis::stLinear);
        QCOMPARE(next->Controls().Chart1->xAxis->label(), QStringLiteral("Temperature[K]"));
        QCOMPARE(ShownSeries(*next.form), QStringLiteral("00101010"));
        // The window grew from its first size: the charts with it.
        QCOMPARE(next->Controls().Chart1->size(), QSize(521 + 247, 381 + 210));
        // A run uses the remembered statistics.
        next->Controls().defult1->trigger();
        QVERIFY(!next->Controls().FermiDiracstatistics1->isChecked()); // the example is Boltzmann's
    }

    void restartKeepsTheHoleWithoutTheElectron() {
        {
            TestWindow first;
            first->Controls().CheckBox1->setChecked(false);
            first->close();
        }
        NextSession next;
        QVERIFY(!next->Controls().CheckBox1->isChecked());
        QVERIFY(next->Controls().CheckBox2->isChecked());
        QCOMPARE(ShownSeries(*next.form), QStringLiteral("01000101"));
    }

    void maximisedWindowComesBackMaximised() {
        {
            TestWindow first;
            first->show();
            first->resize(800, 600);
            first->showMaximized();
            QTRY_VERIFY(first->isMaximized());
            first->close();
        }
        const auto settings = OpenSettings();
        QCOMPARE(settings->value("window/size").toSize(), QSize(800, 600));
        NextSession next;
        QVERIFY(next->isMaximized());
    }

    void placementOffEveryScreenIsNotRestored() {
        OpenSettings()->setValue("window/position", QPoint(-5000, -4000));
        OpenSettings()->setValue("window/size", QSize(900, 700));
        NextSession next;
        QCOMPARE(next->size(), QSize(653, 490));
        QVERIFY(next->pos() != QPoint(-5000, -4000));
    }

    void placementOnScreen_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("inside") << QRect(100, 100, 653, 490) << true;
        QTest::newRow("on the second screen") << QRect(2000, 50, 653, 490) << true;
        QTest::newRow("mostly off to the left") << QRect(-600, 100, 653, 490) << false;
        QTest::newRow("title bar just on") << QRect(-553, 100, 653, 490) << true;
        QTest::newRow("above the screens") << QRect(100, -480, 653, 490) << false;
        QTest::newRow("below the screens") << QRect(100, 1075, 653, 490) << false;
        QTest::newRow("in the gap") << QRect(1930, 1200, 653, 490) << false;
        QTest::newRow("far away") << QRect(-5000, -4000, 900, 700) << false;
    }

    void placementOnScreen() {
        QFETCH(QRect, frame);
        QFETCH(bool, reachable);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        QCOMPARE(PlacementOnScreen(frame, screens), reachable);
    }

    void resetBringsBackTheFirstShownState() {
        {
            TestWindow first;
            first->Controls().RadioButton1->setChecked(true);
            first->Controls().FermiDiracstatistics1->setChecked(true);
            first->resize(900, 700);
            first->close();
            first->Recent()->Add(DataPath("example.txt"));
        }
        ResetSettings();
        NextSession next;
        QCOMPARE(next->size(), QSize(653, 490));
        QVERIFY(next->Controls().RadioButton2->isChecked());
        QVERIFY(!next->Controls().FermiDiracstatistics1->isChecked());
        QVERIFY(next->Recent()->Files().isEmpty());
        QVERIFY(!next->Controls().RecentFiles1->menuAction()->isEnabled());
    }

    void resetSettingsOption_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("usageError");
        QTest::newRow("alone") << QStringList{"--reset-settings"} << true << QString() << false;
        QTest::newRow("with a file")
            << QStringList{"--reset-settings", "a.txt"} << true << "a.txt" << false;
        QTest::newRow("after a file")
            << QStringList{"a.txt", "--reset-settings"} << true << "a.txt" << false;
        QTest::newRow("a file of that name after --")
            << QStringList{"--", "--reset-settings"} << false << "--reset-settings" << false;
        QTest::newRow("without it") << QStringList{"a.txt"} << false << "a.txt" << false;
        QTest::newRow("with --version")
            << QStringList{"--version", "--reset-settings"} << false << QString() << true;
    }

    void resetSettingsOption() {
        QFETCH(QStringList, args);
        QFETCH(bool, reset);
        QFETCH(QString, file);
        QFETCH(bool, usageError);
        const StartupRequest request = ParseStartupArguments(args);
        QCOMPARE(request.What == StartupRequest::Action::UsageError, usageError);
        if (usageError)
            return;
        QVERIFY(request.What == StartupRequest::Action::Start);
        QCOMPARE(request.ResetSettings, reset);
        QCOMPARE(request.File, file);
    }

    // A data file's own statistics decide over the remembered ones, also for `veltrane FILE`.
    void dataFileDecidesTheStatistics() {
        OpenSettings()->setValue("run/statistics", "fermi-dirac");
        NextSession next;
        QVERIFY(next->Controls().FermiDiracstatistics1->isChecked());
        OpenAtStartup(*next.form, DataPath("example.txt"));
        QTRY_VERIFY(!next->Controls().FermiDiracstatistics1->isChecked());
        QCOMPARE(next->Controls().Label43->text(), QStringLiteral("Boltzmann statistics"));
        QVERIFY(next.dialogs->Errors.isEmpty());
    }

    // -------------------------------------------------------------------------------------
    // Recent files

    void recentFilesListOpenedAndSavedFilesMostRecentFirst() {
        QTemporaryDir dir;
        TestWindow window;
        QVERIFY(!window->Controls().RecentFiles1->menuAction()->isEnabled()); // nothing yet
        QVERIFY(Copy(DataPath("example.txt"), dir.filePath("a.txt")));
        QVERIFY(Copy(DataPath("intrinsic.txt"), dir.filePath("b.txt")));
        window.Open(dir.filePath("a.txt"));
        window.SaveData(dir.filePath("saved.txt"));
        window.Open(dir.filePath("b.txt"));
        window.Open(dir.filePath("a.txt")); // moves to the front, once
        QCOMPARE(
            window->Recent()->Files(),
            (QStringList{dir.filePath("a.txt"), dir.filePath("b.txt"), dir.filePath("saved.txt")}));
        QVERIFY(window->Controls().RecentFiles1->menuAction()->isEnabled());
        const QStringList items = RecentItems(*window);
        QCOMPARE(items.size(), 5);
        QVERIFY2(items[0].startsWith("&1 a.txt") && items[0].contains(dir.path()),
                 qPrintable(items[0]));
        QVERIFY(items[1].startsWith("&2 b.txt"));
        QCOMPARE(items.mid(3), (QStringList{"-", "Clear list"}));
        // CSV tables and pictures are no data files.
        window.dialogs->NextPath = dir.filePath("t.csv");
        window.Command("CSV1");
        QCOMPARE(window->Recent()->Files().size(), 3);
        // Picking an item opens it as File -> Open does.
        window.Command("AllClear1");
        window->Controls().RecentFiles1->actions()[1]->trigger();
        QCOMPARE(window->LastFileName, dir.filePath("b.txt"));
        QCOMPARE(window->Controls().ComboBox3->Text(), QStringLiteral("Si"));
        QCOMPARE(window->Recent()->Files().first(), dir.filePath("b.txt"));
        QVERIFY(window.dialogs->Errors.isEmpty());
        // And the next session has the list.
        window->close();
        NextSession next;
        QCOMPARE(next->Recent()->Files(), window->Recent()->Files());
    }

    void recentFilesKeepTheLastEight() {
        QTemporaryDir dir;
        TestWindow window;
        for (int i = 0; i < 10; ++i)
            window->Recent()->Add(dir.filePath(QStringLiteral("f%1.txt").arg(i)));
        QStringList expected;
        for (int i = 9; i >= 2; --i)
            expected << dir.filePath(QStringLiteral("f%1.txt").arg(i));
        QCOMPARE(window->Recent()->Files(), expected);
        QCOMPARE(RecentItems(*window).size(), 8 + 2);
        QVERIFY(RecentItems(*window)[7].startsWith("&8 f2.txt"));
    }

    void missingRecentFileIsReportedAndDropped() {
        QTemporaryDir dir;
        TestWindow window;
        QVERIFY(Copy(DataPath("example.txt"), dir.filePath("gone.txt")));
        QVERIFY(Copy(DataPath("example.txt"), dir.filePath("kept.txt")));
        window.Open(dir.filePath("gone.txt"));
        window.Open(dir.filePath("kept.txt"));
        window.Command("AllClear1");
        QVERIFY(QFile::remove(dir.filePath("gone.txt")));
        window->Controls().RecentFiles1->actions()[1]->trigger();
        QCOMPARE(window.dialogs->Boxes.size(), std::size_t{1});
        QVERIFY(window.dialogs->Boxes[0].Text.contains(dir.filePath("gone.txt")));
        QVERIFY(window.dialogs->Errors.isEmpty());
        QCOMPARE(window->Recent()->Files(), QStringList{dir.filePath("kept.txt")});
        QCOMPARE(window->Controls().ComboBox3->Text(),
                 QStringLiteral("Materials")); // nothing opened
        QCOMPARE(OpenSettings()->value("recent/files").toStringList(),
                 QStringList{dir.filePath("kept.txt")});
    }

    void clearListEmptiesIt() {
        TestWindow window;
        window->Recent()->Add(DataPath("example.txt"));
        QAction *clear = window->Controls().RecentFiles1->actions().last();
        QCOMPARE(clear->text(), QStringLiteral("Clear list"));
        QVERIFY(clear->isEnabled());
        clear->trigger();
        QVERIFY(window->Recent()->Files().isEmpty());
        QVERIFY(!window->Controls().RecentFiles1->menuAction()->isEnabled());
        QVERIFY(!OpenSettings()->contains("recent/files"));
    }

    // -------------------------------------------------------------------------------------
    // The real file dialogs start in the folder each was last confirmed in.

    void dialogsRememberTheirFolders() {
        QTemporaryDir dataDir, pictureDir;
        QString seen;
        const auto answer = [&seen](const QString &path) {
            QTimer::singleShot(0, qApp, [&seen, path] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                seen = dialog->directory().absolutePath();
                dialog->selectFile(path);
                static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
            });
        };
        {
            QtDialogs dialogs(nullptr);
            answer(dataDir.filePath("one.txt"));
            QCOMPARE(dialogs.SaveFileName("*.txt", "*.txt|*.txt"), dataDir.filePath("one.txt"));
            answer(pictureDir.filePath("c.png"));
            QCOMPARE(dialogs.SavePictureName("*.bmp", "PNG (*.png)|*.png"),
                     pictureDir.filePath("c.png"));
        }
        // A later session: each dialog starts where it was last confirmed.
        QtDialogs dialogs(nullptr);
        answer(dataDir.filePath("two.txt"));
        QVERIFY(dialogs.SaveFileName("*.txt", "*.txt|*.txt"));
        QCOMPARE(seen, QDir(dataDir.path()).absolutePath());
        answer(pictureDir.filePath("d.png"));
        QVERIFY(dialogs.SavePictureName("*.bmp", "Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png"));
        QCOMPARE(seen, QDir(pictureDir.path()).absolutePath());
        QCOMPARE(dialogs.SelectedFilter(), 0);
        answer(dataDir.filePath("one.txt"));
        QVERIFY(dialogs.OpenFileName());
        answer(dataDir.filePath("one.txt"));
        {
            QtDialogs later(nullptr);
            QVERIFY(later.OpenFileName());
            QCOMPARE(seen, QDir(dataDir.path()).absolutePath());
        }
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
