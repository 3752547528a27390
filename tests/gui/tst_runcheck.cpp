// The Run command's input check: the ten checks in order, their messages, the Advanced-mode
// rule, conversion errors through the general error display, and the temperature bound.
#include <QLabel>

#include "charts/chartseries.h"
#include "guitest.h"

using Fields = QMap<QString, QString>;
// Registers the map type with Qt's meta-type system, which QTest::addColumn<Fields> and QFETCH
// need in order to carry the field changes as test data.
Q_DECLARE_METATYPE(Fields)

namespace {
// A set of field texts that passes every check; each test fills it first and then overrides only
// the fields under test, so the check being exercised is the first one to fail.
const Fields kSilicon = {{"Edit5", "10"},   {"Edit6", "1000"},  {"Edit7", "10"},
                         {"Edit8", "1.17"}, {"Edit9", "4.73"},  {"Edit10", "636"},
                         {"Edit14", "6"},   {"Edit15", "0.33"}, {"Edit16", "0.55"}};
}

// Each private slot is a Qt test, and a slot ending in _data supplies the rows for the slot of the
// same name without that suffix.
class TestRunCheck : public QObject {
    Q_OBJECT

    static void Fill(MainWindow &form, const Fields &fields) {
        // Looks each key up as the object name of a QLineEdit child of the form, so every key must
        // name an existing line edit.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            form.findChild<QLineEdit *>(it.key())->setText(it.value());
    }

  private slots:
    // Rows follow the order of the checks; the advanced column says whether Advanced mode is
    // expected to be on afterwards, which holds for rows whose failing field sits on the advanced
    // panel.
    void checks_data() {
        QTest::addColumn<Fields>("changes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("advanced");
        // The messages go through fromUtf8 because some of them hold non-ASCII letters such as α
        // and β.
        const auto row = [](const char *name, const Fields &changes, const char *message,
                            bool advanced) {
            QTest::newRow(name) << changes << QString::fromUtf8(message) << advanced;
        };
        row("start empty", {{"Edit5", ""}}, "Please input the number of start temperature", false);
        row("start 0", {{"Edit5", "0"}}, "Please input the number of start temperature", false);
        row("start -5", {{"Edit5", "-5"}}, "Please input the number of start temperature", false);
        row("end empty", {{"Edit6", ""}}, "Please input the number of end temperature", false);
        // Both edits change because kSilicon's start of 10 is already below its end of 1000; start
        // 100 with end 50 gives a reversed range.
        row("end below start", {{"Edit5", "100"}, {"Edit6", "50"}},
            "Please input low temperature to high temperature", false);
        row("step empty", {{"Edit7", ""}}, "The number of increase step temperature error", false);
        row("step 0.0", {{"Edit7", "0.0"}}, "The number of increase step temperature error", false);
        row("step -10", {{"Edit7", "-10"}}, "The number of increase step temperature error", false);
        row("Eg(0) empty", {{"Edit8", ""}}, "Please input the number of Eg(0)", true);
        row("alpha 0", {{"Edit9", "0"}}, "Please input the number of α", true);
        row("beta empty", {{"Edit10", ""}}, "Please input the number of β", true);
        row("Mc empty", {{"Edit14", ""}}, "Please input the number of Mc", true);
        row("mde empty", {{"Edit15", ""}}, "Please input the number of mde/m0", true);
        row("mdh -1", {{"Edit16", "-1"}}, "Please input the number of mdh/m0", true);
        // There are two faults here, the empty start and the empty α; only the start message
        // appears and Advanced stays off, so checking stops at the first failure.
        row("first failure only", {{"Edit5", ""}, {"Edit9", ""}},
            "Please input the number of start temperature", false);
        // With start 10, end 1e9 and step 1 the run would need about 1e9 steps, far above the
        // limit of 1000000 named in the message.
        row("too many steps", {{"Edit6", "1e9"}, {"Edit7", "1"}},
            "Too many temperature steps (at most 1000000)", false);
    }

    void checks() {
        QFETCH(Fields, changes);
        QFETCH(QString, message);
        QFETCH(bool, advanced);
        TestWindow window;
        Fill(*window, kSilicon);
        Fill(*window, changes);
        // Captured before the run so the test can show that a refusal leaves the status text as it
        // was.
        const QString panelBefore = window->StatusPanel(0);
        window->Controls().RunR2->trigger();
        // Exactly one box is expected, because a refusal shows its one message and goes no
        // further.
        QCOMPARE(window.dialogs->Boxes.size(), std::size_t{1});
        const FakeDialogs::Box &box = window.dialogs->Boxes.front();
        QCOMPARE(box.Text, message);
        QCOMPARE(box.Title, QStringLiteral("Error"));
        QVERIFY(box.Kind == Dialogs::Buttons::Ok);
        // The Advanced check box and the visibility of Panel2 are compared together: the panel is
        // shown exactly when the box is checked.
        QCOMPARE(window->Controls().CheckBox3->isChecked(), advanced);
        QCOMPARE(window->Controls().Panel2->isHidden(), !advanced);
        // Nothing else of the window changed.
        QVERIFY(window.dialogs->Errors.isEmpty());
        QCOMPARE(window->StatusPanel(0), panelBefore);
        // The header, ResultRow of 0 and the disabled Save action show that no run started.
        QCOMPARE(window->Controls().StringGrid1->Cell(0, 0), QStringLiteral("Temperature[K]"));
        QCOMPARE(window->ResultRow, 0);
        QVERIFY(!window->Controls().SaveS1->menuAction()->isEnabled());
    }

    // A failing advanced field leaves Advanced mode on when it is already on, rather than toggling
    // it off.
    void advancedModeAlreadyOnStaysOn() {
        TestWindow window;
        Fill(*window, kSilicon);
        window->Controls().CheckBox3->setChecked(true);
        window->Controls().Edit8->clear();
        window->Controls().RunR2->trigger();
        QVERIFY(window->Controls().CheckBox3->isChecked());
        QVERIFY(!window->Controls().Panel2->isHidden());
    }

    // Every input field named in front of the conversion's message, in the form's words.
    void conversionErrors_data() {
        QTest::addColumn<Fields>("changes");
        // "column:text" is split at the colon in conversionErrors and written into row 1 of
        // StringGrid2.
        QTest::addColumn<QString>("cell"); // a donor cell "column:text", or none
        QTest::addColumn<QString>("message");
        // The opening quote belongs to each message prefix, so the full text reads like "Mc: 'abc'
        // is not a valid floating point value".
        const QString invalid = QStringLiteral("' is not a valid floating point value");
        const std::pair<const char *, const char *> fields[] = {
            {"Edit5", "Start [K]"},  {"Edit6", "End [K]"},       {"Edit7", "Step [K]"},
            {"Edit8", "Eg(0) [eV]"}, {"Edit9", "α*1e-4 [eV/K]"}, {"Edit10", "β [K]"},
            {"Edit14", "Mc"},        {"Edit15", "mde/m0"},       {"Edit16", "mdh/m0"},
        };
        for (const auto &[edit, name] : fields)
            QTest::newRow(edit) << Fields{{edit, "abc"}} << QString()
                                << QString::fromUtf8(name) + ": 'abc" + invalid;
        // Blanks reach the conversion and are reported as no number, not caught by the first
        // check's empty test.
        QTest::newRow("start blanks")
            << Fields{{"Edit5", "  "}} << QString() << "Start [K]: '  " + invalid;
        // "1:4S" puts 4S into column 1 of the donor row; the donor's name P comes from column 0,
        // which conversionErrors sets.
        QTest::newRow("a donor's energy")
            << Fields{} << "1:4S" << QStringLiteral("Donor 1 (P) ⊿Ed [meV]: '4S") + invalid;
        // "2:lots" replaces the density in column 2 of the same donor row.
        QTest::newRow("a donor's density") << Fields{} << "2:lots"
                                           << "Donor 1 (P) Nd [cm^-3]: 'lots" + invalid;
    }

    // A text that is no number is shown by the general error display, naming its field,
    // before anything of the previous results is reset.
    void conversionErrors() {
        QFETCH(Fields, changes);
        QFETCH(QString, cell);
        QFETCH(QString, message);
        TestWindow window;
        Fill(*window, kSilicon);
        // A valid first run with one named donor leaves results, so the test can show that a
        // refused run keeps them.
        AddDonor(*window, QStringLiteral("45"), QStringLiteral("1E15"));
        window->Controls().StringGrid2->SetCell(0, 1, QStringLiteral("P"));
        window->Controls().RunR2->trigger(); // a first run leaves results
        const int rows = window->Controls().StringGrid1->RowCount();
        // Cell(1, 30) is column 1 of result row 30; it must not be empty, so the first run really
        // filled that far.
        const QString shown = window->Controls().StringGrid1->Cell(1, 30);
        QVERIFY(!shown.isEmpty());
        Fill(*window, changes);
        if (!cell.isEmpty())
            window->Controls().StringGrid2->SetCell(cell.section(':', 0, 0).toInt(), 1,
                                                    cell.section(':', 1));
        window->Controls().RunR2->trigger();
        // The conversion error goes only to the general error display, as a single entry, and no
        // message box is shown.
        QCOMPARE(window.dialogs->Errors, QStringList{message});
        QVERIFY(window.dialogs->Boxes.empty());
        QCOMPARE(window->StatusPanel(1), QStringLiteral("Refused"));
        if (!cell.isEmpty())
            return; // the lists are read as the run starts, after its reset
        QCOMPARE(window->Controls().StringGrid1->RowCount(), rows);
        QCOMPARE(window->Controls().StringGrid1->Cell(1, 30), shown);
        // Series 0 of Chart1 holds one point per result row; rows - 1 leaves out header row 0.
        QCOMPARE(window->Series(window->Controls().Chart1, 0)->PointCount(), rows - 1);
    }

    // Add takes numbers only, and says which field holds what is not one; the entry stays
    // in its fields to be mended. A negative density is a number: the Run check refuses it.
    void addRefusesTextsThatAreNoNumber_data() {
        // The donor column picks between Edit1, Edit2 and Button1 for a donor and Edit3, Edit4 and
        // Button2 for an acceptor; an empty message means Add accepts the entry.
        QTest::addColumn<bool>("donor");
        QTest::addColumn<QString>("energy");
        QTest::addColumn<QString>("density");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("' is not a valid floating point value");
        QTest::newRow("donor energy") << true << "abc"
                                      << "1E15" << QStringLiteral("⊿Ed [meV]: 'abc") + invalid;
        QTest::newRow("donor density") << true << "45"
                                       << "1E15x"
                                       << "Nd [cm^-3]: '1E15x" + invalid;
        // A space inside the digits makes the text no number.
        QTest::newRow("acceptor energy") << false << "4 5"
                                         << "1E15" << QStringLiteral("⊿Ea [meV]: '4 5") + invalid;
        QTest::newRow("acceptor density") << false << "45"
                                          << "many"
                                          << "Na [cm^-3]: 'many" + invalid;
        // -1e15 converts, so Add takes it and the count becomes 1; refusing it is left to the Run
        // check, as negativeDensityIsRefused shows.
        QTest::newRow("negative density") << true << "45"
                                          << "-1e15" << QString();
    }

    void addRefusesTextsThatAreNoNumber() {
        QFETCH(bool, donor);
        QFETCH(QString, energy);
        QFETCH(QString, density);
        QFETCH(QString, message);
        TestWindow window;
        const MainWindowControls &c = window->Controls();
        (donor ? c.Edit1 : c.Edit3)->setText(energy);
        (donor ? c.Edit2 : c.Edit4)->setText(density);
        // A real mouse click goes through the button's clicked signal, as a user's click would.
        QTest::mouseClick(donor ? c.Button1 : c.Button2, Qt::LeftButton);
        const int count = donor ? window->DonorCount : window->AcceptorCount;
        if (message.isEmpty()) {
            QVERIFY(window.dialogs->Boxes.empty());
            QCOMPARE(count, 1);
            return;
        }
        QCOMPARE(window.dialogs->Boxes.size(), std::size_t{1});
        QCOMPARE(window.dialogs->Boxes[0].Text, message);
        QCOMPARE(window.dialogs->Boxes[0].Title, QStringLiteral("Error"));
        // The list did not grow, and both texts stay in their edits unchanged, ready to be
        // corrected.
        QCOMPARE(count, 0);
        QCOMPARE((donor ? c.Edit1 : c.Edit3)->text(), energy);
        QCOMPARE((donor ? c.Edit2 : c.Edit4)->text(), density);
    }

    // An end equal to the start passes the low-to-high check and gives a single result row at 10
    // K, with row 2 left empty.
    void equalStartAndEndRuns() {
        TestWindow window;
        Fill(*window, kSilicon);
        Fill(*window, {{"Edit6", "10"}});
        window->Controls().RunR2->trigger();
        QVERIFY(window.dialogs->Boxes.empty());
        QCOMPARE(window->Controls().StringGrid1->Cell(0, 1), QStringLiteral("10"));
        QCOMPARE(window->Controls().StringGrid1->Cell(0, 2), QString());
        QCOMPARE(window->ResultRow, 2);
    }

    // Fills the donor energy and density edits and clicks Button1, so donors are added through the
    // same path a user takes.
    static void AddDonor(MainWindow &form, const QString &energy, const QString &density) {
        form.Controls().Edit1->setText(energy);
        form.Controls().Edit2->setText(density);
        QTest::mouseClick(form.Controls().Button1, Qt::LeftButton);
    }

    // A negative density is refused like the other checks, before anything is reset.
    void negativeDensityIsRefused() {
        TestWindow window;
        Fill(*window, kSilicon);
        AddDonor(*window, QStringLiteral("45"), QStringLiteral("1E16"));
        // The second donor's density is negative; the message numbers donors from 1 in the order
        // they were added, so it names donor 2.
        AddDonor(*window, QStringLiteral("39"), QStringLiteral("-1E15"));
        window->Controls().RunR2->trigger();
        QCOMPARE(window.dialogs->Boxes.size(), std::size_t{1});
        QVERIFY2(
            window.dialogs->Boxes.front().Text.startsWith(QStringLiteral("The density of donor 2")),
            qPrintable(window.dialogs->Boxes.front().Text));
        // ResultRow at 0 and Save still disabled show that the refusal came before any reset or
        // run.
        QCOMPARE(window->ResultRow, 0);
        QVERIFY(!window->Controls().SaveS1->menuAction()->isEnabled());
    }

    // A degenerate sample under Boltzmann statistics: the run completes, and the window says
    // where the statistics does not hold; the next valid run takes the notice away.
    void validityWarningIsShownAndCleared() {
        TestWindow window;
        Fill(*window, kSilicon);
        // A donor density of 1E21 under the default Boltzmann statistics drives the sample
        // degenerate, and the warning expects this over 50 K to 1000 K.
        AddDonor(*window, QStringLiteral("45"), QStringLiteral("1E21"));
        window->Controls().RunR2->trigger();
        QCOMPARE(window->StatusPanel(1), QStringLiteral("Complete"));
        auto *notice = window->findChild<QLabel *>(QStringLiteral("ValidityNotice"));
        QVERIFY(notice);
        // isVisibleTo checks the label's visibility relative to the window, which works even
        // though the window is never shown on screen.
        QVERIFY(notice->isVisibleTo(&*window));
        QVERIFY(notice->toolTip().startsWith(
            QStringLiteral("Boltzmann statistics is not valid from 50 K to 1000 K")));
        QVERIFY(window->StatusPanel(0).contains(QStringLiteral("conduction band")));

        // The same label object is checked after a Fermi-Dirac run, so the notice is hidden, not
        // destroyed.
        window->Controls().FermiDiracstatistics1->setChecked(true);
        window->Controls().RunR2->trigger();
        QCOMPARE(window->StatusPanel(1), QStringLiteral("Complete"));
        QVERIFY(!notice->isVisibleTo(&*window));
    }

    // The notice names the first warning's kind, its tooltip and the status bar say the
    // warnings in full; a value that looks like a unit mix-up is run as given and said first.
    void noticeIsChosenByKind_data() {
        QTest::addColumn<Fields>("changes");
        QTest::addColumn<QString>("energy");
        QTest::addColumn<QString>("density");
        QTest::addColumn<bool>("fermiDirac");
        // headline is the label's text; first must be both the first line of the label's tooltip
        // and the whole of status panel 0.
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("first");
        const QString boltzmann =
            QStringLiteral("\u26A0 Boltzmann statistics is not valid in part of this run");
        const QString mixUp =
            QStringLiteral("\u26A0 An input of this run looks like a unit mix-up");
        QTest::newRow("Boltzmann statistics")
            << Fields{} << "45"
            << "1E21" << false << boltzmann
            << "Boltzmann statistics is not valid from 50 K to 1000 K: the Fermi level reaches "
               "the conduction band; use Fermi-Dirac statistics";
        // Under the Varshni form Eg(0) − αT²/(T+β) with kSilicon's values, at 2900 K the drop is
        // about 1.125 eV, below 1.17, and at 3000 K it is 4.73e-4·9e6/3636 ≈ 1.171 eV, above 1.17,
        // hence 3000 K; Fermi-Dirac is on so no Boltzmann warning comes first.
        QTest::newRow("negative gap")
            << Fields{{"Edit5", "100"}, {"Edit6", "5000"}, {"Edit7", "100"}} << "45"
            << "1E16" << true
            << QStringLiteral("\u26A0 The band gap is negative in part of this run")
            << "The band gap is negative from 3000 K to 5000 K: the Varshni form is used far "
               "outside its range";
        // 1170 is run as given in eV and flagged as a likely unit mix-up because it is above 10
        // eV.
        QTest::newRow("Eg(0) in meV")
            << Fields{{"Edit8", "1170"}} << "45"
            << "1E16" << false << mixUp
            << "Eg(0) = 1170 eV is above 10 eV: Eg(0) is in eV (1170 meV would be 1.17 eV)";
        // 0.045 meV together with a 1E21 density raises both a unit warning and a Boltzmann
        // warning; the unit warning comes first and picks the headline.
        QTest::newRow("energy in eV, then Boltzmann statistics")
            << Fields{} << "0.045"
            << "1E21" << false << mixUp
            << "The dopant energy of donor 1 (Donor), 0.045 meV, is below 1 meV: energies are in "
               "meV "
               "(0.045 eV would be 45 meV)";
    }

    void noticeIsChosenByKind() {
        QFETCH(Fields, changes);
        QFETCH(QString, energy);
        QFETCH(QString, density);
        QFETCH(bool, fermiDirac);
        QFETCH(QString, headline);
        QFETCH(QString, first);
        TestWindow window;
        Fill(*window, kSilicon);
        Fill(*window, changes);
        AddDonor(*window, energy, density);
        window->Controls().FermiDiracstatistics1->setChecked(fermiDirac);
        window->Controls().RunR2->trigger();
        QVERIFY(window.dialogs->Boxes.empty());
        QCOMPARE(window->StatusPanel(1), QStringLiteral("Complete"));
        auto *notice = window->findChild<QLabel *>(QStringLiteral("ValidityNotice"));
        QVERIFY(notice && notice->isVisibleTo(&*window));
        QCOMPARE(notice->text(), headline);
        // Only the first line of the tooltip is compared, since it may go on to list further
        // warnings.
        QCOMPARE(notice->toolTip().section(QLatin1Char('\n'), 0, 0), first);
        QCOMPARE(window->StatusPanel(0), first);
    }

    // The model overflowing at an absurd temperature stops the run there: the rows before it
    // stay, and the message names the temperature.
    void overflowStopsTheRun() {
        TestWindow window;
        Fill(*window, kSilicon);
        // With steps of 1E199 the step count is about 10, well inside the limit; after the row at
        // 10 K the next temperature, 10 + 1E199, rounds to 1E199 in double, where the model
        // overflows.
        Fill(*window, {{"Edit6", "1E200"}, {"Edit7", "1E199"}});
        AddDonor(*window, QStringLiteral("45"), QStringLiteral("1E16"));
        window->Controls().RunR2->trigger();
        QCOMPARE(window.dialogs->Errors.size(), 1);
        QVERIFY2(window.dialogs->Errors.front().contains(QStringLiteral("overflows at 1E199 K")),
                 qPrintable(window.dialogs->Errors.front()));
        // Only the 10 K row stays, and Save stays disabled after the stopped run.
        QCOMPARE(window->Controls().StringGrid1->Cell(0, 1), QStringLiteral("10"));
        QCOMPARE(window->Controls().StringGrid1->Cell(0, 2), QString());
        QVERIFY(!window->Controls().SaveS1->menuAction()->isEnabled());
    }

    void f5RunsFromTheWindow() {
        TestWindow window;
        Fill(*window, kSilicon);
        // The window must be shown and active for the F5 key event to reach the window's shortcut
        // while Edit5 has focus.
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(&*window));
        window->Controls().Edit5->setFocus();
        QTest::keyClick(window->Controls().Edit5, Qt::Key_F5);
        QCOMPARE(window->StatusPanel(1), QStringLiteral("Complete"));
    }
};

// Creates the application object and runs every test slot; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRunCheck)
#include "tst_runcheck.moc"
