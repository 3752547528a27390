// Field prompts in the status bar and the Advanced-mode panel.
#include "guitest.h"

class TestPrompts : public QObject {
    Q_OBJECT

  private slots:
    void typedPrompts_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("prompt");
        const std::pair<const char *, const char *> rows[] = {
            {"Edit5", "Input start temperature[K]"},
            {"Edit6", "Input end temperature[K]"},
            {"Edit7", "Input increase step temperature[K]"},
            {"Edit8", "Input Eg(0)[eV] (at 0[K])"},
            {"Edit9", "Input α"},
            {"Edit10", "Input β"},
            {"Edit14", "Input Mc"},
            {"Edit15", "Input effective mass (at 300[K])"},
            {"Edit16", "Input effective mass (at 300[K])"},
            {"Edit1", "Input ionization energy ΔEd[meV]"},
            {"Edit2", "Input donor impurity density Nd[cm^-3]"},
            {"Edit3", "Input ionization energy ΔEa[meV]"},
            {"Edit4", "Input acceptor impurity density Na[cm^-3]"},
        };
        for (const auto &[edit, prompt] : rows)
            QTest::newRow(edit) << QString::fromLatin1(edit) << QString::fromUtf8(prompt);
    }

    void typedPrompts() {
        QFETCH(QString, edit);
        QFETCH(QString, prompt);
        TestWindow window;
        window->show();
        window->Controls().CheckBox3->setChecked(true);
        auto *field = window->findChild<QLineEdit *>(edit);
        window->SetStatusPanel(0, "before");
        QTest::keyClicks(field, "1");
        QCOMPARE(window->StatusPanel(0), prompt);
        // Setting the text it already holds runs nothing.
        window->SetStatusPanel(0, "before");
        field->setText(field->text());
        QCOMPARE(window->StatusPanel(0), QStringLiteral("before"));
        QCOMPARE(window->StatusPanel(1), QString());
    }

    void dropDownPrompts_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("material") << "ComboBox3"
                                  << "Select material";
        QTest::newRow("donor") << "ComboBox1"
                               << "Select donor";
        QTest::newRow("acceptor") << "ComboBox2"
                                  << "Select acceptor";
    }

    void dropDownPrompts() {
        QFETCH(QString, box);
        QFETCH(QString, prompt);
        TestWindow window;
        window->show();
        auto *combo = window->findChild<DropDownComboBox *>(box);
        combo->showPopup();
        QCOMPARE(window->StatusPanel(0), prompt);
        combo->hidePopup();
        // The prompt stays until a field changes.
        QCOMPARE(window->StatusPanel(0), prompt);
        QTest::keyClicks(window->Controls().Edit5, "0");
        QCOMPARE(window->StatusPanel(0), QStringLiteral("Input start temperature[K]"));
    }

    void advancedMode() {
        TestWindow window;
        window->show();
        QTest::mouseClick(window->Controls().CheckBox3, Qt::LeftButton, {}, QPoint(6, 8));
        QVERIFY(window->Controls().CheckBox3->isChecked());
        QVERIFY(window->Controls().Panel2->isVisible());
        QTest::mouseClick(window->Controls().CheckBox3, Qt::LeftButton, {}, QPoint(6, 8));
        QVERIFY(!window->Controls().Panel2->isVisible());
        // Shown by "Original", hidden again by the next change of the box.
        PickItem(window->Controls().ComboBox3, "Original");
        QVERIFY(window->Controls().Panel2->isVisible());
        QVERIFY(!window->Controls().CheckBox3->isChecked());
        QTest::mouseClick(window->Controls().CheckBox3, Qt::LeftButton, {}, QPoint(6, 8));
        QTest::mouseClick(window->Controls().CheckBox3, Qt::LeftButton, {}, QPoint(6, 8));
        QVERIFY(!window->Controls().Panel2->isVisible());
    }

    void presetEndsOnTheMassPrompt() {
        TestWindow window;
        window->show();
        PickItem(window->Controls().ComboBox3, "Si");
        QCOMPARE(window->StatusPanel(0), QStringLiteral("Input effective mass (at 300[K])"));
        PickItem(window->Controls().ComboBox3, "Ge");
        QCOMPARE(window->StatusPanel(0), QStringLiteral("Input effective mass (at 300[K])"));
    }

    void runLeavesPanelZeroAlone() {
        TestWindow window;
        window->Controls().defult1->trigger();
        QCOMPARE(window->StatusPanel(0),
                 QStringLiteral("Input acceptor impurity density Na[cm^-3]"));
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
