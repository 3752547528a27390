// `veltrane FILE`: the command line is read before the window exists, and the file named on
// it opens, once the window shows, exactly as File -> Open would open it.
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include "guitest.h"
#include "startup.h"

namespace {

const QString kDataDir = QStringLiteral(VELTRANE_TEST_DATA);

QString DataPath(const QString &name) {
    return kDataDir + QLatin1Char('/') + name;
}

// The inputs the window shows and what it says about them.
QStringList Inputs(const MainWindow &f) {
    QStringList state;
    const auto add = [&](const QString &name, const QString &value) {
        state << name + QLatin1Char('=') + value;
    };
    add("ComboBox3", f.Controls().ComboBox3->Text());
    for (QLineEdit *edit : f.findChildren<QLineEdit *>(QRegularExpression("^Edit\\d+$")))
        add(edit->objectName(), edit->text());
    for (const StringGrid *grid : {f.Controls().StringGrid2, f.Controls().StringGrid3})
        for (int row = 0; row < grid->RowCount(); ++row)
            for (int col = 0; col < grid->ColCount(); ++col)
                add(QStringLiteral("%1[%2,%3]").arg(grid->objectName()).arg(col).arg(row),
                    grid->Cell(col, row));
    add("LastFileName", f.LastFileName);
    add("StatusPanel0", f.StatusPanel(0));
    return state;
}

// Lets the window's event loop run the start-up work.
void RunEvents() {
    QTest::qWait(1);
    QCoreApplication::processEvents();
}

} // namespace

Q_DECLARE_METATYPE(StartupRequest::Action)

class TestStartupFile : public QObject {
    Q_OBJECT

  private slots:
    void commandLine_data() {
        using A = StartupRequest::Action;
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<A>("action");
        QTest::addColumn<QString>("file");
        QTest::newRow("nothing") << QStringList{} << A::Start << QString();
        QTest::newRow("a file") << QStringList{"calc.txt"} << A::Start << "calc.txt";
        QTest::newRow("a file named -") << QStringList{"-"} << A::Start << "-";
        QTest::newRow("-- before a dashed name")
            << QStringList{"--", "--help"} << A::Start << "--help";
        QTest::newRow("--help") << QStringList{"--help"} << A::Help << QString();
        QTest::newRow("-h after a file") << QStringList{"calc.txt", "-h"} << A::Help << QString();
        QTest::newRow("help beside an unknown option")
            << QStringList{"--bogus", "--help"} << A::Help << QString();
        QTest::newRow("--version") << QStringList{"--version"} << A::Version << QString();
        QTest::newRow("--version with a file")
            << QStringList{"--version", "calc.txt"} << A::UsageError << QString();
        QTest::newRow("unknown option") << QStringList{"--bogus"} << A::UsageError << QString();
        QTest::newRow("Qt-style option")
            << QStringList{"-style", "x"} << A::UsageError << QString();
        QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << A::UsageError << QString();
        QTest::newRow("empty name") << QStringList{""} << A::UsageError << QString();
    }

    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(StartupRequest::Action, action);
        QFETCH(QString, file);
        const StartupRequest request = ParseStartupArguments(args);
        QCOMPARE(request.What, action);
        QCOMPARE(request.File, file);
        // A usage error always says what was wrong; nothing else carries a message.
        QCOMPARE(request.Message.isEmpty(), action != StartupRequest::Action::UsageError);
    }

    void usageNamesTheForms() {
        const QString usage = StartupUsage();
        QVERIFY(usage.contains("veltrane [FILE]"));
        QVERIFY(usage.contains("--help | --version"));
    }

    // Started with a file, the window shows what File -> Open of that file shows.
    void fileOpensAsOpenWould_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("example") << "example.txt";
        QTest::newRow("six donors (grid grows)") << "six_donors.txt";
        QTest::newRow("Shift-JIS dopant name") << "cp932_dopant_name.txt";
    }

    void fileOpensAsOpenWould() {
        QFETCH(QString, name);
        const QString path = DataPath(name);

        TestWindow started;
        started->show();
        OpenAtStartup(*started, path);
        RunEvents();

        TestWindow opened;
        opened.dialogs->NextPath = path;
        opened->OpenO1Click();

        QVERIFY2(started.dialogs->Errors.isEmpty(), qPrintable(started.dialogs->Errors.join('\n')));
        QCOMPARE(Inputs(*started), Inputs(*opened));
        QCOMPARE(started->LastFileName, path);
    }

    // The example file's own texts, read off the file itself.
    void exampleInputsShow() {
        TestWindow window;
        window->show();
        OpenAtStartup(*window, DataPath("example.txt"));
        QCOMPARE(window->LastFileName, QString()); // nothing happens before the loop runs
        RunEvents();
        QCOMPARE(window->Controls().ComboBox3->Text(), QStringLiteral("Si"));
        QCOMPARE(window->Controls().Edit5->text(), QStringLiteral("10"));
        QCOMPARE(window->Controls().Edit6->text(), QStringLiteral("1000"));
        QCOMPARE(window->Controls().Edit8->text(), QStringLiteral("1.17"));
        QCOMPARE(window->Controls().StringGrid2->Cell(0, 1), QStringLiteral("Sb"));
        QCOMPARE(window->Controls().StringGrid2->Cell(2, 1), QStringLiteral("1E16"));
        QCOMPARE(window->Controls().StringGrid3->Cell(0, 1), QStringLiteral("B"));
        QCOMPARE(window->Controls().StringGrid3->Cell(2, 1), QStringLiteral("10000000000"));
    }

    // A file that is not a data file: the error box, then the window as it first showed.
    void badFileShowsErrorAndEmptyWindow_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mention");
        QTest::newRow("no acceptor marker") << DataPath("no_acceptor_marker.txt") << "line 16";
        QTest::newRow("truncated") << DataPath("truncated.txt") << "line 15";
        QTest::newRow("missing") << DataPath("no such file.txt") << "No such file or directory";
        QTest::newRow("a folder") << kDataDir << "Is a directory";
    }

    void badFileShowsErrorAndEmptyWindow() {
        QFETCH(QString, path);
        QFETCH(QString, mention);
        TestWindow fresh;
        TestWindow started;
        started->show();
        OpenAtStartup(*started, path);
        RunEvents();

        QCOMPARE(started.dialogs->Errors.size(), 1);
        const QString shown = started.dialogs->Errors[0];
        QVERIFY2(shown.contains(path) && shown.contains(mention), qPrintable(shown));
        QCOMPARE(Inputs(*started), Inputs(*fresh));
    }
};

QTEST_MAIN(TestStartupFile)
#include "tst_startup_file.moc"
