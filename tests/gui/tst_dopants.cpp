// Entering dopants: the lists with Add and Delete, the material presets and the species
// catalogue, driven through the controls' own signals.
#include "guitest.h"
#include "widgets/exponentdelegate.h"
#include "widgets/stringgrid.h"

namespace {

// The species, energy and density cells of one row of a dopant list.
QStringList Row(const StringGrid *grid, int row) {
    return {grid->Cell(0, row), grid->Cell(1, row), grid->Cell(2, row)};
}

// Fills the donor box and both donor fields, then presses Button1 with a real mouse click.
void AddDonor(MainWindow &f, const QString &species, const QString &energy,
              const QString &density) {
    f.Controls().ComboBox1->SetText(species);
    f.Controls().Edit1->setText(energy);
    f.Controls().Edit2->setText(density);
    QTest::mouseClick(f.Controls().Button1, Qt::LeftButton);
}

// With whatever species the acceptor box shows.
void AddAcceptor(MainWindow &f, const QString &energy, const QString &density) {
    // The species is not set. Whatever ComboBox2 shows is stored, which after an earlier Add is
    // its placeholder text.
    f.Controls().Edit3->setText(energy);
    f.Controls().Edit4->setText(density);
    f.Controls().Button2->click();
}

// The six material fields in the order the presets rows list their values.
QStringList Fields(const MainWindow &f) {
    return {f.Controls().Edit8->text(),  f.Controls().Edit9->text(),  f.Controls().Edit10->text(),
            f.Controls().Edit14->text(), f.Controls().Edit15->text(), f.Controls().Edit16->text()};
}

} // namespace

class TestDopants : public QObject {
    Q_OBJECT

  private slots:
    // Makes QList<int> known to Qt's meta-type system once, before any test function runs.
    void initTestCase() { qRegisterMetaType<QList<int>>(); }

    // Rows after adding `adds` donors and then pressing Delete `deletes` times.
    void listGrowth_data() {
        QTest::addColumn<int>("adds");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        // The grid starts with a header and four data rows, and each entry past the fourth adds a
        // row. "fifth deleted" shows Delete removes the last entry and shrinks the grid back: 5
        // entries and one Delete leave rows P|1 to P|4 in five rows.
        QTest::newRow("four fit") << 4 << 0 << 4 << 5;
        QTest::newRow("fifth grows") << 5 << 0 << 5 << 6;
        QTest::newRow("sixth grows") << 6 << 0 << 6 << 7;
        QTest::newRow("fifth deleted") << 5 << 1 << 4 << 5;
        QTest::newRow("seven deleted") << 7 << 7 << 0 << 5;
        // An eighth Delete on an empty list changes nothing.
        QTest::newRow("delete on empty") << 7 << 8 << 0 << 5;
        QTest::newRow("nothing") << 0 << 1 << 0 << 5;
        QTest::newRow("sixty, beyond the run arrays") << 60 << 0 << 60 << 61;
    }

    void listGrowth() {
        QFETCH(int, adds);
        QFETCH(int, deletes);
        QFETCH(int, count);
        QFETCH(int, rows);
        TestWindow window;
        MainWindow &f = *window;
        for (int i = 1; i <= adds; ++i)
            AddDonor(f, QStringLiteral("P"), QString::number(i), QStringLiteral("1E15"));
        for (int i = 0; i < deletes; ++i)
            QTest::mouseClick(f.Controls().Button3, Qt::LeftButton);
        QCOMPARE(f.DonorCount, count);
        QCOMPARE(f.Controls().StringGrid2->RowCount(), rows);
        for (int row = 1; row <= count; ++row)
            QCOMPARE(Row(f.Controls().StringGrid2, row),
                     (QStringList{"P", QString::number(row), "1E15"}));
        for (int row = count + 1; row < rows; ++row)
            QCOMPARE(Row(f.Controls().StringGrid2, row), (QStringList{"", "", ""}));
        // The header row is never touched by Add or Delete.
        QCOMPARE(Row(f.Controls().StringGrid2, 0), (QStringList{"Donor", "⊿Ed[meV]", "Nd[cm^-3]"}));
    }

    void addRules_data() {
        QTest::addColumn<QString>("species");
        QTest::addColumn<QString>("energy");
        QTest::addColumn<QString>("density");
        QTest::addColumn<bool>("added");
        // The placeholder text itself is accepted as a species and stored as it stands.
        QTest::newRow("placeholder stored") << "Acceptor"
                                            << "45"
                                            << "1E10" << true;
        // A text that is no number is refused, naming its field (addRefusesTextsThatAreNoNumber).
        QTest::newRow("letters refused") << "B"
                                         << " x "
                                         << "lots" << false;
        // An empty energy or density is refused.
        QTest::newRow("energy empty refused") << "B"
                                              << ""
                                              << "1E10" << false;
        QTest::newRow("density empty refused") << "B"
                                               << "45"
                                               << "" << false;
    }

    void addRules() {
        QFETCH(QString, species);
        QFETCH(QString, energy);
        QFETCH(QString, density);
        QFETCH(bool, added);
        TestWindow window;
        MainWindow &f = *window;
        f.Controls().ComboBox2->SetText(species);
        f.Controls().Edit3->setText(energy);
        f.Controls().Edit4->setText(density);
        // The item list is taken before the click to check that Add never edits the catalogue.
        const QStringList items = f.Controls().ComboBox2->Items();
        QTest::mouseClick(f.Controls().Button2, Qt::LeftButton);
        QCOMPARE(f.AcceptorCount, added ? 1 : 0);
        if (added) {
            // On success row 1 holds the three texts, the box returns to "Acceptor", both fields
            // are emptied and the status bar ends on the density prompt.
            QCOMPARE(Row(f.Controls().StringGrid3, 1), (QStringList{species, energy, density}));
            QCOMPARE(f.Controls().ComboBox2->Text(), QStringLiteral("Acceptor"));
            QVERIFY(f.Controls().Edit3->text().isEmpty());
            QVERIFY(f.Controls().Edit4->text().isEmpty());
            QCOMPARE(f.StatusPanel(0), QStringLiteral("Input acceptor impurity density Na[cm^-3]"));
        } else {
            // A refusal stores nothing and leaves every input as typed.
            QCOMPARE(Row(f.Controls().StringGrid3, 1), (QStringList{"", "", ""}));
            QCOMPARE(f.Controls().Edit3->text(), energy);
            QCOMPARE(f.Controls().Edit4->text(), density);
            QCOMPARE(f.Controls().ComboBox2->Text(), species);
        }
        QCOMPARE(f.Controls().ComboBox2->Items(), items);
        // An empty field is refused silently; a text that is no number is named.
        QCOMPARE(window.dialogs->Boxes.size(),
                 std::size_t{!added && !energy.isEmpty() && !density.isEmpty() ? 1u : 0u});
    }

    void presets_data() {
        QTest::addColumn<QString>("material");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("donors");
        QTest::addColumn<QStringList>("acceptors");
        QTest::addColumn<bool>("panelShown");
        // Each preset sets six field texts and offers its own species in catalogue order. Original
        // empties all of them and shows Panel2.
        QTest::newRow("Si") << "Si" << QStringList{"1.17", "4.73", "636", "6", "0.33", "0.55"}
                            << QStringList{"Li", "Sb", "P", "As", "Bi", "Mn", "Ag", "Pt", "Hg"}
                            << QStringList{"B", "Al", "Ga", "In", "Ti", "Co", "O", "Ag", "Hg"}
                            << false;
        QTest::newRow("Ge") << "Ge" << QStringList{"0.7437", "4.774", "235", "4", "0.22", "0.29"}
                            << QStringList{"Li", "Sb", "P", "As", "S"}
                            << QStringList{"B", "Al", "Tl", "Ga", "In"} << false;
        QTest::newRow("GaAs") << "GaAs"
                              << QStringList{"1.519", "5.405", "204", "1", "0.067", "0.47"}
                              << QStringList{"Te", "Si"}
                              << QStringList{"Mg", "C",  "Cd", "Li", "Zn", "Mn",
                                             "Co", "Ni", "Si", "Ge", "Cr"}
                              << false;
        QTest::newRow("Original") << "Original" << QStringList{"", "", "", "", "", ""}
                                  << QStringList{} << QStringList{} << true;
    }

    // Picking a material from the list with two donors and one acceptor entered.
    void presets() {
        QFETCH(QString, material);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, donors);
        QFETCH(QStringList, acceptors);
        QFETCH(bool, panelShown);
        TestWindow window;
        // The window is shown so Panel2's isVisible reflects the preset; on a hidden window it
        // would be false for every row.
        window->show();
        MainWindow &f = *window;
        AddDonor(f, "Sb", "39", "1E16");
        AddDonor(f, "P", "45", "1E15");
        AddAcceptor(f, "45", "1E10");
        // The donor box and Edit1 are set after the Adds. This shows a material pick keeps the
        // shown species text and the typed energy while it empties the lists.
        f.Controls().ComboBox1->SetText("Sb");
        f.Controls().Edit1->setText("39");
        PickItem(f.Controls().ComboBox3, material);
        QCOMPARE(f.MaterialName, material);
        QCOMPARE(Fields(f), fields);
        QCOMPARE(f.Controls().ComboBox1->Items(), donors);
        QCOMPARE(f.Controls().ComboBox2->Items(), acceptors);
        QCOMPARE(f.Controls().ComboBox1->Text(), QStringLiteral("Sb")); // shown text kept
        // ComboBox2 reads "Acceptor" because the Add had already reset it.
        QCOMPARE(f.Controls().ComboBox2->Text(), QStringLiteral("Acceptor"));
        QCOMPARE(f.Controls().ComboBox3->Text(), material);
        QCOMPARE(f.Controls().Edit1->text(), QStringLiteral("39"));
        QCOMPARE(f.DonorCount, 0);
        QCOMPARE(f.AcceptorCount, 0);
        QCOMPARE(f.Controls().StringGrid2->RowCount(), 5);
        QCOMPARE(Row(f.Controls().StringGrid2, 1), (QStringList{"", "", ""}));
        QCOMPARE(Row(f.Controls().StringGrid3, 1), (QStringList{"", "", ""}));
        QCOMPARE(f.Controls().Panel2->isVisible(), panelShown);
        QVERIFY(!f.Controls().CheckBox3->isChecked());
    }

    // A material change empties lists of any length and shrinks grown grids back.
    void materialChangeEmptiesLongLists_data() {
        QTest::addColumn<QString>("material");
        QTest::addColumn<int>("donors");
        QTest::addColumn<int>("acceptors");
        QTest::newRow("Si, seven donors") << "Si" << 7 << 0;
        // Here both grids have grown past five rows before the pick.
        QTest::newRow("Original, five and six") << "Original" << 5 << 6;
        QTest::newRow("GaAs, one acceptor") << "GaAs" << 0 << 1;
    }

    void materialChangeEmptiesLongLists() {
        QFETCH(QString, material);
        QFETCH(int, donors);
        QFETCH(int, acceptors);
        TestWindow window;
        MainWindow &f = *window;
        for (int i = 0; i < donors; ++i)
            AddDonor(f, "P", "45", "1E15");
        for (int i = 0; i < acceptors; ++i)
            AddAcceptor(f, "45", "1E10");
        PickItem(f.Controls().ComboBox3, material);
        QCOMPARE(f.DonorCount, 0);
        QCOMPARE(f.AcceptorCount, 0);
        for (const StringGrid *grid : {f.Controls().StringGrid2, f.Controls().StringGrid3}) {
            QCOMPARE(grid->RowCount(), 5);
            for (int row = 1; row < 5; ++row)
                QCOMPARE(Row(grid, row), (QStringList{"", "", ""}));
        }
    }

    // Texts that name no material: only the species item lists are emptied.
    void oddMaterialTexts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // "erased" brings the placeholder back. "si" and " Si" show that matching a material name
        // is exact, with no change of case and no trimming.
        QTest::newRow("erased") << ""
                                << "Materials";
        QTest::newRow("partly typed") << "S"
                                      << "S";
        QTest::newRow("lower case") << "si"
                                    << "si";
        QTest::newRow("leading blank") << " Si"
                                       << " Si";
        QTest::newRow("placeholder") << "Materials"
                                     << "Materials";
    }

    void oddMaterialTexts() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        // Germanium is picked first, so the fields hold its values and a donor entry exists.
        // Unmatched text must leave both alone and only empty the species item lists.
        PickItem(f.Controls().ComboBox3, "Ge");
        AddDonor(f, "S", "180", "1E15");
        f.Controls().ComboBox1->SetText("As");
        const QStringList fields = Fields(f);
        TypeInto(f.Controls().ComboBox3, typed);
        QCOMPARE(f.Controls().ComboBox3->Text(), shown);
        QCOMPARE(Fields(f), fields);
        QCOMPARE(f.DonorCount, 1);
        QVERIFY(f.Controls().ComboBox1->Items().isEmpty());
        QVERIFY(f.Controls().ComboBox2->Items().isEmpty());
        QCOMPARE(f.Controls().ComboBox1->Text(), QStringLiteral("As"));
    }

    void typingAMaterialLetterByLetter() {
        TestWindow window;
        MainWindow &f = *window;
        AddDonor(f, "P", "45", "1E15");
        // "S" names no material, so the fields stay empty and the donor stays. Adding "i"
        // completes "Si", whose preset then fills Edit8 and empties the list.
        TypeInto(f.Controls().ComboBox3, "S");
        QVERIFY(f.Controls().Edit8->text().isEmpty());
        QCOMPARE(f.DonorCount, 1);
        QTest::keyClicks(f.Controls().ComboBox3->lineEdit(), "i");
        QCOMPARE(f.Controls().Edit8->text(), QStringLiteral("1.17"));
        QCOMPARE(f.DonorCount, 0);
        // Enter does not announce the text again as a pick.
        AddDonor(f, "P", "45", "1E15");
        QTest::keyClick(f.Controls().ComboBox3->lineEdit(), Qt::Key_Return);
        QCOMPARE(f.DonorCount, 1);
    }

    // A typed name is handled keystroke by keystroke; finishing the edit (Enter, or the
    // focus moving on) must neither run the change again nor turn the text into the item
    // it resembles.
    void finishingATypedName_data() {
        // Each row gives the box to type in, the text, and whether Tab or Return finishes the
        // edit.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byTab");
        QTest::newRow("material in other case, Enter") << "ComboBox3"
                                                       << "ge" << false;
        QTest::newRow("material in other case, Tab") << "ComboBox3"
                                                     << "gaas" << true;
        QTest::newRow("material, Enter") << "ComboBox3"
                                         << "Ge" << false;
        QTest::newRow("material, Tab") << "ComboBox3"
                                       << "GaAs" << true;
        QTest::newRow("donor in other case") << "ComboBox1"
                                             << "p" << false;
        QTest::newRow("donor") << "ComboBox1"
                               << "As" << true;
        QTest::newRow("acceptor in other case") << "ComboBox2"
                                                << "al" << true;
        QTest::newRow("acceptor") << "ComboBox2"
                                  << "Ga" << false;
    }

    void finishingATypedName() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(bool, byTab);
        TestWindow window;
        MainWindow &f = *window;
        f.show();
        // Focus and Tab only work in the active window, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        PickItem(f.Controls().ComboBox3, "Si");
        auto *combo = f.findChild<DropDownComboBox *>(box);
        combo->lineEdit()->setFocus();
        TypeInto(combo, typed);
        // What the typing itself did; the edit is then finished with one entry in each list.
        AddDonor(f, "P", "45", "1E15");
        AddAcceptor(f, "45", "1E10");
        // After entries are added, the typed text is put back without typing. Edit1 and Edit3 get
        // marker values, so a rerun of a material change or of a catalogue lookup would show as
        // emptied lists or changed energies.
        combo->SetText(typed);
        f.Controls().Edit1->setText("7");
        f.Controls().Edit3->setText("8");
        const QStringList fields = Fields(f);
        combo->lineEdit()->setFocus();
        QTest::keyClick(combo->lineEdit(), byTab ? Qt::Key_Tab : Qt::Key_Return);
        QCOMPARE(combo->Text(), typed);
        QCOMPARE(Fields(f), fields);
        QCOMPARE(f.DonorCount, 1);
        QCOMPARE(f.AcceptorCount, 1);
        QCOMPARE(f.Controls().Edit1->text(), QStringLiteral("7"));
        QCOMPARE(f.Controls().Edit3->text(), QStringLiteral("8"));
    }

    void catalogue_data() {
        QTest::addColumn<QString>("material");
        QTest::addColumn<bool>("donor");
        QTest::addColumn<QString>("species");
        QTest::addColumn<QString>("energy");
        // Each row is the material picked, which box is used, the species, and the energy text
        // expected in that kind's energy field. GaAs lists Si both as a donor at 2 and as an
        // acceptor at 26, so the box decides which value is used.
        QTest::newRow("Si P") << "Si" << true << "P"
                              << "45";
        QTest::newRow("Si Mn") << "Si" << true << "Mn"
                               << "530";
        QTest::newRow("Si O acceptor") << "Si" << false << "O"
                                       << "30";
        // Germanium's Li and Sb are 9.3 and 9.6 meV (once 95 and 96), written as typed.
        QTest::newRow("Ge Li") << "Ge" << true << "Li"
                               << "9.3";
        QTest::newRow("Ge Sb") << "Ge" << true << "Sb"
                               << "9.6";
        QTest::newRow("Ge In acceptor") << "Ge" << false << "In"
                                        << "11";
        QTest::newRow("GaAs Te") << "GaAs" << true << "Te"
                                 << "3";
        QTest::newRow("GaAs Si donor") << "GaAs" << true << "Si"
                                       << "2";
        QTest::newRow("GaAs Si acceptor") << "GaAs" << false << "Si"
                                          << "26";
        QTest::newRow("GaAs Li acceptor") << "GaAs" << false << "Li"
                                          << "23";
        QTest::newRow("GaAs Cr") << "GaAs" << false << "Cr"
                                 << "700";
    }

    void catalogue() {
        QFETCH(QString, material);
        QFETCH(bool, donor);
        QFETCH(QString, species);
        QFETCH(QString, energy);
        TestWindow window;
        window->show();
        MainWindow &f = *window;
        PickItem(f.Controls().ComboBox3, material);
        // Only the energy field of the picked kind is filled. The other kind's energy and this
        // kind's density stay empty.
        PickItem(donor ? f.Controls().ComboBox1 : f.Controls().ComboBox2, species);
        QCOMPARE((donor ? f.Controls().Edit1 : f.Controls().Edit3)->text(), energy);
        QVERIFY((donor ? f.Controls().Edit3 : f.Controls().Edit1)->text().isEmpty());
        QVERIFY((donor ? f.Controls().Edit2 : f.Controls().Edit4)->text().isEmpty());
    }

    void typingASpecies() {
        TestWindow window;
        MainWindow &f = *window;
        PickItem(f.Controls().ComboBox3, "Ge");
        // In germanium's list "S" alone is a species with 180. The extra "b" makes "Sb", whose
        // energy replaces it.
        TypeInto(f.Controls().ComboBox1, "S");
        QCOMPARE(f.Controls().Edit1->text(), QStringLiteral("180"));
        // Ge's Sb is 9.6 meV (the catalogue once said 96).
        QTest::keyClicks(f.Controls().ComboBox1->lineEdit(), "b");
        QCOMPARE(f.Controls().Edit1->text(), QStringLiteral("9.6"));
        // A species of another material leaves the energy alone.
        TypeInto(f.Controls().ComboBox1, "Te");
        QCOMPARE(f.Controls().Edit1->text(), QStringLiteral("9.6"));
        // Changing the material keeps the energy until a species is chosen again.
        PickItem(f.Controls().ComboBox3, "Si");
        QCOMPARE(f.Controls().Edit1->text(), QStringLiteral("9.6"));
    }

    // Erasing a species box: the placeholder comes back except under "Original".
    void placeholder_data() {
        QTest::addColumn<QString>("material");
        QTest::addColumn<QString>("donorText");
        QTest::addColumn<QString>("acceptorText");
        // Each row gives the texts the emptied donor and acceptor boxes must show; only Original
        // leaves them empty.
        QTest::newRow("Si") << "Si"
                            << "Donor"
                            << "Acceptor";
        QTest::newRow("Original") << "Original"
                                  << ""
                                  << "";
        QTest::newRow("no material") << ""
                                     << "Donor"
                                     << "Acceptor";
    }

    void placeholder() {
        QFETCH(QString, material);
        QFETCH(QString, donorText);
        QFETCH(QString, acceptorText);
        TestWindow window;
        MainWindow &f = *window;
        if (!material.isEmpty())
            PickItem(f.Controls().ComboBox3, material);
        // Edit1 is set first to show that erasing the species does not touch the energy.
        f.Controls().Edit1->setText("7");
        TypeInto(f.Controls().ComboBox1, "");
        TypeInto(f.Controls().ComboBox2, "");
        QCOMPARE(f.Controls().ComboBox1->Text(), donorText);
        QCOMPARE(f.Controls().ComboBox2->Text(), acceptorText);
        QCOMPARE(f.Controls().Edit1->text(), QStringLiteral("7"));
    }

    void startUpItemsLookNothingUp_data() {
        QTest::addColumn<QString>("item");
        // Before any material is picked, choosing these start-up items leaves both energy fields
        // empty, the blank item included.
        QTest::newRow("Li") << "Li";
        QTest::newRow("Sb") << "Sb";
        QTest::newRow("P") << "P";
        QTest::newRow("blank") << " ";
    }

    void startUpItemsLookNothingUp() {
        QFETCH(QString, item);
        TestWindow window;
        MainWindow &f = *window;
        PickItem(f.Controls().ComboBox1, item);
        PickItem(f.Controls().ComboBox2, "B");
        QCOMPARE(f.Controls().ComboBox1->Text(), item); // a blank is not the empty text
        QVERIFY(f.Controls().Edit1->text().isEmpty());
        QVERIFY(f.Controls().Edit3->text().isEmpty());
    }

    // A density cell shows its number in E notation, the fewest digits that read back to the
    // same double; a text that is no number is shown as it is.
    void densityCellsInENotation_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Each row pairs a stored text with the expected display. For example, 477949733528780
        // becomes 4.7794973352878E14 with the trailing zero dropped, and 0.00005 becomes 5E-5. Per
        // this test, both "abc" and the empty text give an empty display.
        QTest::newRow("a fitted density") << "477949733528780"
                                          << "4.7794973352878E14";
        QTest::newRow("a fitted mantissa") << "2.947420891306E15"
                                           << "2.947420891306E15";
        QTest::newRow("typed with a small e") << "3e15"
                                              << "3E15";
        QTest::newRow("below one") << "0.00005"
                                   << "5E-5";
        QTest::newRow("negative") << "-1e15"
                                  << "-1E15";
        QTest::newRow("plain") << "1000"
                               << "1E3";
        QTest::newRow("no number") << "abc"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void densityCellsInENotation() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // ENotation is static, so no window is needed.
        QCOMPARE(ExponentDelegate::ENotation(stored), shown);
    }

    // However narrow the column, the exponent stays and the mantissa loses digits in its
    // middle; the stored text is the cell's tooltip.
    void narrowDensityCellsKeepTheExponent_data() {
        QTest::addColumn<int>("columnWidth");
        QTest::addColumn<bool>("whole");
        // 300 pixels fits the whole display. At 70 and 20 the mantissa must be shortened.
        QTest::newRow("wide") << 300 << true;
        QTest::newRow("narrow") << 70 << false;
        QTest::newRow("narrower than the least it shows") << 20 << false;
    }

    void narrowDensityCellsKeepTheExponent() {
        QFETCH(int, columnWidth);
        QFETCH(bool, whole);
        TestWindow w;
        StringGrid *list = w->Controls().StringGrid2;
        // The text is stored in grid row 1, column 2, which the model reaches as row 0, column 2;
        // the tooltip and Cell checks at the end rely on that pairing.
        list->SetCell(2, 1, QStringLiteral("477949733528780"));
        list->setColumnWidth(2, columnWidth);
        const QModelIndex cell = list->model()->index(0, 2);
        const QString shown = ExponentDelegate::ShownText(list, cell);
        QVERIFY2(shown.endsWith(QStringLiteral("E14")), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("4")), qPrintable(shown));
        // The whole form appears only when it fits. Otherwise digits are replaced by an ellipsis
        // (U+2026), while the leading 4 and the E14 always remain.
        QCOMPARE(shown == QStringLiteral("4.7794973352878E14"), whole);
        QCOMPARE(shown.contains(QChar(0x2026)), !whole);
        // Within the column, unless even the first digit and the exponent do not fit.
        const QString least = QStringLiteral("4\u2026E14");
        const QFontMetrics metrics(list->font());
        if (metrics.horizontalAdvance(least) < columnWidth)
            QVERIFY(metrics.horizontalAdvance(shown) < columnWidth);
        else
            QCOMPARE(shown, least);
        // The tooltip and Cell both give the stored digits, so the shortening changes only what is
        // painted.
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("477949733528780"));
        QCOMPARE(list->Cell(2, 1), QStringLiteral("477949733528780"));
    }
};

QTEST_MAIN(TestDopants)
#include "tst_dopants.moc"
