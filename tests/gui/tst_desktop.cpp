// Desktop manners: the keyboard shortcuts, Enter in a dopant field, tooltips that repeat the
// prompts, and the title that names the data file.
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include "guitest.h"

namespace {

// Built from the VELTRANE_TEST_DATA macro, which must expand to a string literal for
// QStringLiteral to compile.
const QString kDataDir = QStringLiteral(VELTRANE_TEST_DATA);

QString DataPath(const QString &name) {
    // Qt accepts '/' as the separator on every platform.
    return kDataDir + QLatin1Char('/') + name;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

    static void ShowActive(TestWindow &window) {
        // QTest::keyClick only reaches a widget in the active window, so the window is shown and
        // activation awaited before any key is sent.
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*window));
    }

  private slots:
    void shortcuts() {
        TestWindow window;
        ShowActive(window);
        // The File menu actions use the platform's standard Open and Save sequences, and RunR2
        // uses F5.
        QCOMPARE(window->Controls().OpenO1->shortcut(), QKeySequence(QKeySequence::Open));
        QCOMPARE(window->Controls().Date1->shortcut(), QKeySequence(QKeySequence::Save));
        QCOMPARE(window->Controls().RunR2->shortcut(), QKeySequence(Qt::Key_F5));
        // With focus in an ordinary line edit, the shortcuts must still reach the menu actions.
        window->Controls().Edit5->setFocus();
        // Nothing to save before a run: Ctrl+S asks nothing.
        QTest::keyClick(window->Controls().Edit5, Qt::Key_S, Qt::ControlModifier);
        // Before any run Ctrl+S raises no dialog. Ctrl+O raises exactly one, of the Open kind.
        QVERIFY(window.dialogs->Asks.empty());
        QTest::keyClick(window->Controls().Edit5, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(window.dialogs->Asks.size(), std::size_t{1});
        QVERIFY(window.dialogs->Asks[0].Kind == FakeDialogs::FileDialog::Open);
        window->Controls().defult1->trigger();
        // After a run, Ctrl+S is Save As -> Data: its dialog, with its pattern.
        QTemporaryDir dir;
        // NextPath is the path the fake save dialog will answer with. The file appears as
        // saved.txt, so ".txt" is appended to a name typed without it.
        window.dialogs->NextPath = dir.filePath("saved");
        QTest::keyClick(window->Controls().Edit5, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(window.dialogs->Asks.size(), std::size_t{2});
        QVERIFY(window.dialogs->Asks[1].Kind == FakeDialogs::FileDialog::Save);
        QCOMPARE(window.dialogs->Asks[1].InitialName, QStringLiteral("*.txt"));
        QVERIFY(QFile::exists(dir.filePath("saved.txt")));
    }

    void enterInADopantFieldAdds_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("donor");
        // Each row names, by objectName, the field that receives the Enter key; both of a list's
        // fields must add.
        QTest::newRow("donor energy") << "Edit1" << true;
        QTest::newRow("donor density") << "Edit2" << true;
        QTest::newRow("acceptor energy") << "Edit3" << false;
        QTest::newRow("acceptor density") << "Edit4" << false;
    }

    void enterInADopantFieldAdds() {
        QFETCH(QString, field);
        QFETCH(bool, donor);
        TestWindow window;
        ShowActive(window);
        DropDownComboBox *species =
            donor ? window->Controls().ComboBox1 : window->Controls().ComboBox2;
        QLineEdit *energy = donor ? window->Controls().Edit1 : window->Controls().Edit3;
        QLineEdit *density = donor ? window->Controls().Edit2 : window->Controls().Edit4;
        // Valid texts are put in all three inputs of the chosen kind, so only the key decides
        // whether anything is added.
        species->SetText(donor ? "P" : "B");
        energy->setText("45");
        density->setText("1E16");
        // The key goes to the field looked up by its objectName, Return here and the keypad Enter
        // below.
        QTest::keyClick(window->findChild<QLineEdit *>(field), Qt::Key_Return);
        StringGrid *list = donor ? window->Controls().StringGrid2 : window->Controls().StringGrid3;
        // The entry lands in row 1 of the matching list as species|energy|density. The other
        // list's count stays at zero.
        QCOMPARE(donor ? window->DonorCount : window->AcceptorCount, 1);
        QCOMPARE(list->Cell(0, 1) + '|' + list->Cell(1, 1) + '|' + list->Cell(2, 1),
                 QString(donor ? "P|45|1E16" : "B|45|1E16"));
        QCOMPARE(donor ? window->AcceptorCount : window->DonorCount, 0);
        // An empty field is refused silently, as by the Add button.
        density->clear();
        QTest::keyClick(density, Qt::Key_Enter);
        QCOMPARE(donor ? window->DonorCount : window->AcceptorCount, 1);
        QVERIFY(window.dialogs->Boxes.empty());
    }

    void enterElsewhereAddsNothing() {
        TestWindow window;
        ShowActive(window);
        window->Controls().ComboBox1->SetText("P");
        window->Controls().Edit1->setText("45");
        window->Controls().Edit2->setText("1E16");
        // Return in Edit5, which is not a dopant field, adds nothing even though all the donor
        // inputs are filled.
        QTest::keyClick(window->Controls().Edit5, Qt::Key_Return);
        QCOMPARE(window->DonorCount, 0);
    }

    // Each field's tooltip is the prompt its change shows in the status bar.
    void tooltipsRepeatThePrompts() {
        TestWindow window;
        int fields = 0;
        // Each editable line edit named Edit* gets a "1" appended, so its text changes and its
        // handler runs. The status panel is cleared first, so a non-empty panel afterwards proves
        // that handler set it.
        for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
            if (!edit->objectName().startsWith("Edit") || edit->isReadOnly())
                continue;
            window->SetStatusPanel(0, QString());
            edit->setText(edit->text() + "1");
            QVERIFY2(!window->StatusPanel(0).isEmpty(), qPrintable(edit->objectName()));
            QCOMPARE(edit->toolTip(), window->StatusPanel(0));
            ++fields;
        }
        // Exactly 13 such fields, so a field added or dropped fails here.
        QCOMPARE(fields, 13);
        for (DropDownComboBox *box : {window->Controls().ComboBox1, window->Controls().ComboBox2,
                                      window->Controls().ComboBox3}) {
            window->SetStatusPanel(0, QString());
            // Opening and closing a box's list is what sets its prompt, so both steps are needed
            // before the panel is read.
            box->showPopup();
            box->hidePopup();
            QVERIFY(!window->StatusPanel(0).isEmpty());
            QCOMPARE(box->toolTip(), window->StatusPanel(0));
        }
        QCOMPARE(window->Controls().Edit9->toolTip(), QStringLiteral("Input α"));
        // A button has no prompt, so its tooltip is an empty string.
        QCOMPARE(window->Controls().Button1->toolTip(), QString()); // buttons have no prompt
    }

    // The File menu's items reach by their access keys, one key per item within its menu.
    void fileMenuItemsHaveAccessKeys() {
        TestWindow window;
        // Returns the lowercase character after the first '&', or a null QChar when there is no
        // '&' or it ends the text. For example, "Save &As" gives 'a'.
        const auto keyOf = [](const QString &text) {
            const qsizetype at = text.indexOf('&');
            return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
        };
        // Each pair is an action's objectName and its expected key. A key may appear twice in this
        // table only for items in different menus, since the loop below refuses a repeat within
        // one menu.
        const std::pair<const char *, QChar> expected[] = {
            {"Date1", 'd'},
            {"CSV1", 'c'},
            {"DensityofFreeCarrier1", 'd'},
            {"Fermienergylevel1", 'f'},
            {"Energybandgap1", 'b'},
            {"EnergyDiagram1", 'i'},
            {"AllClear1", 'a'},
        };
        for (const auto &[name, key] : expected) {
            const QAction *item = window->findChild<QAction *>(name);
            QVERIFY2(item, name);
            QCOMPARE(keyOf(item->text()), key);
        }
        QCOMPARE(keyOf(window->Controls().Picture1->menuAction()->text()), QChar('p'));
        // Items without an access key, separators included since their text is empty, are skipped.
        // Only a repeated key within the same menu fails, and the message names the menu and the
        // key.
        for (const QMenu *menu :
             {window->Controls().FileF1, window->Controls().SaveS1, window->Controls().Picture1}) {
            QList<QChar> keys;
            for (const QAction *item : menu->actions()) {
                const QChar key = keyOf(item->text());
                if (key.isNull())
                    continue;
                QVERIFY2(!keys.contains(key), qPrintable(menu->objectName() + ": " + key));
                keys << key;
            }
        }
    }

    // The title's [*] is Qt's mark of a modified window: shown only while the inputs differ
    // from the data file last opened or saved.
    void titleNamesTheDataFile() {
        QTemporaryDir dir;
        TestWindow window;
        // The title always starts with this caption. An opened or saved data file adds " -
        // name[*]".
        const QString caption = QStringLiteral("Veltrane (version100)");
        QCOMPARE(window->windowTitle(), caption);
        QVERIFY(QFile::copy(DataPath("example.txt"), dir.filePath("sample.txt")));
        window.Open(dir.filePath("sample.txt"));
        QCOMPARE(window->windowTitle(), caption + " - sample.txt[*]");
        // Saving under another name retitles the window after the new file.
        window.SaveData(dir.filePath("other.txt"));
        QCOMPARE(window->windowTitle(), caption + " - other.txt[*]");
        // Pictures and tables are not the document.
        window.dialogs->NextPath = dir.filePath("c.png");
        // Exports driven by their commands answer with the prepared paths but leave the title
        // naming other.txt.
        window.Command("DensityofFreeCarrier1");
        window.dialogs->NextPath = dir.filePath("t.csv");
        window.Command("CSV1");
        QCOMPARE(window->windowTitle(), caption + " - other.txt[*]");
        // A file that cannot be opened leaves the title; All Clear and the example clear it.
        window.Open(dir.filePath("missing.txt"));
        // The failed open reports one error and keeps the current file's title.
        QCOMPARE(window.dialogs->Errors.size(), 1);
        QCOMPARE(window->windowTitle(), caption + " - other.txt[*]");
        // The example and All Clear both drop the file name and leave the bare caption.
        window.Command("defult1");
        QCOMPARE(window->windowTitle(), caption);
        window.Open(dir.filePath("sample.txt"));
        window.Command("AllClear1");
        QCOMPARE(window->windowTitle(), caption);
    }

    // Unsaved inputs: a document (a data file opened or saved) whose inputs were changed
    // since is marked, and Exit and Open ask first; without a document nothing is asked.
    void unsavedInputsAreAskedAbout_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("asks");
        // Only the rows that end with a data file known to the window, saved or opened, expect the
        // modified mark and the question.
        QTest::newRow("at start") << "" << false;
        QTest::newRow("after the example") << "example" << false;
        QTest::newRow("after All Clear") << "all clear" << false;
        QTest::newRow("a file saved") << "saved" << true;
        QTest::newRow("a file opened") << "opened" << true;
    }

    void unsavedInputsAreAskedAbout() {
        QFETCH(QString, before);
        QFETCH(bool, asks);
        QTemporaryDir dir;
        const QString sample = dir.filePath("sample.txt");
        TestWindow window;
        if (!before.isEmpty()) {
            // Every non-empty row runs the example first. All rows but "example" then save, "all
            // clear" clears after saving, and "opened" reopens the saved file.
            window.Command("defult1");
            if (before != "example")
                window.SaveData(sample);
            if (before == "all clear")
                window.Command("AllClear1");
            if (before == "opened")
                window.Open(sample);
        }
        // Handlers queued by the commands get to run before the modified state is read.
        QCoreApplication::processEvents();
        QVERIFY(!window->isWindowModified());
        QVERIFY(!window->HasUnsavedInputs());
        // Typing into Edit8 changes the inputs. That counts as unsaved only when a document
        // exists.
        TypeInto(window->Controls().Edit8, QStringLiteral("1.3"));
        QCoreApplication::processEvents();
        QCOMPARE(window->isWindowModified(), asks);
        QCOMPARE(window->HasUnsavedInputs(), asks);

        // Cancel keeps everything as it is.
        FakeDialogs &d = *window.dialogs;
        // Earlier records are dropped, and Cancel is the answer to the question. With NextPath
        // unset, an open dialog, if shown, returns no path.
        d.Boxes.clear();
        d.Asks.clear();
        d.YesNoCancelAnswer = Dialogs::Answer::Cancel;
        d.NextPath.reset();
        window.Command("OpenO1");
        // With a document there is one Yes/No/Cancel box naming sample.txt and no open dialog.
        // Without one there is no box and the open dialog comes straight away.
        QCOMPARE(d.Boxes.size(), std::size_t{asks ? 1u : 0u});
        if (asks) {
            QCOMPARE(d.Boxes[0].Kind, Dialogs::Buttons::YesNoCancel);
            QVERIFY2(d.Boxes[0].Text.contains("sample.txt"), qPrintable(d.Boxes[0].Text));
        }
        QCOMPARE(d.Asks.size(), std::size_t{asks ? 0u : 1u}); // the open dialog, or none
        window->show();
        // Cancel also refuses the close, so close() returns false only when a question was asked.
        QCOMPARE(window->close(), !asks);
        if (!asks)
            return;
        QVERIFY(window->isVisible());
        QCOMPARE(window->Controls().Edit8->text(), QStringLiteral("1.3"));

        // Yes saves first (through Save As -> Data), then opens.
        d.Boxes.clear();
        d.Asks.clear();
        // Yes saves through a Save dialog before the Open dialog appears. The kept file exists and
        // the modified mark is gone.
        d.YesNoCancelAnswer = Dialogs::Answer::Yes;
        const QString kept = dir.filePath("kept.txt");
        d.NextPath = kept;
        window.Command("OpenO1");
        QCOMPARE(d.Asks.size(), std::size_t{2});
        QCOMPARE(d.Asks[0].Kind, FakeDialogs::FileDialog::Save);
        QCOMPARE(d.Asks[1].Kind, FakeDialogs::FileDialog::Open);
        QVERIFY(QFile::exists(kept));
        QVERIFY(!window->isWindowModified());
        // No leaves the changes unsaved and goes on.
        TypeInto(window->Controls().Edit8, QStringLiteral("1.4"));
        QCoreApplication::processEvents();
        QVERIFY(window->isWindowModified());
        // No lets the close go ahead without saving, so close() returns true.
        d.YesNoCancelAnswer = Dialogs::Answer::No;
        QVERIFY(window->close());
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
