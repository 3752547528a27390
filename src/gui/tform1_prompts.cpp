// Advanced mode, the field prompts of the status bar, Exit and Version.
#include <QStyle>

#include "tabout.h"
#include "tform1.h"

void TForm1::SetStatusPanel(int panel, const QString &text) {
    QLabel *label = panel == 0 ? StatusPanel0 : StatusPanel1;
    if (label->text() != text)
        label->setText(text);
}

QString TForm1::StatusPanel(int panel) const {
    return (panel == 0 ? StatusPanel0 : StatusPanel1)->text();
}

void TForm1::CheckBox3Click() {
    if (!CheckBox3->isChecked())
        Panel2->setVisible(false);
    if (CheckBox3->isChecked())
        Panel2->setVisible(true);
}

void TForm1::Edit5Change() {
    SetStatusPanel(0, QStringLiteral("Input start temperature[K]"));
}
void TForm1::Edit6Change() {
    SetStatusPanel(0, QStringLiteral("Input end temperature[K]"));
}
void TForm1::Edit7Change() {
    SetStatusPanel(0, QStringLiteral("Input increase step temperature[K]"));
}
void TForm1::Edit8Change() {
    SetStatusPanel(0, QStringLiteral("Input Eg(0)[eV] (at 0[K])"));
}
void TForm1::Edit9Change() {
    SetStatusPanel(0, QStringLiteral("Input α"));
}
void TForm1::Edit10Change() {
    SetStatusPanel(0, QStringLiteral("Input β"));
}
void TForm1::Edit14Change() {
    SetStatusPanel(0, QStringLiteral("Input Mc"));
}
void TForm1::Edit15Change() {
    SetStatusPanel(0, QStringLiteral("Input effective mass (at 300[K])"));
}
void TForm1::Edit16Change() {
    SetStatusPanel(0, QStringLiteral("Input effective mass (at 300[K])"));
}
void TForm1::Edit1Change() {
    SetStatusPanel(0, QStringLiteral("Input ionization energy ΔEd[meV]"));
}
void TForm1::Edit2Change() {
    SetStatusPanel(0, QStringLiteral("Input donor impurity density Nd[cm^-3]"));
}
void TForm1::Edit3Change() {
    SetStatusPanel(0, QStringLiteral("Input ionization energy ΔEa[meV]"));
}
void TForm1::Edit4Change() {
    SetStatusPanel(0, QStringLiteral("Input acceptor impurity density Na[cm^-3]"));
}

void TForm1::ComboBox3DropDown() {
    SetStatusPanel(0, QStringLiteral("Select material"));
}
void TForm1::ComboBox1DropDown() {
    SetStatusPanel(0, QStringLiteral("Select donor"));
}
void TForm1::ComboBox2DropDown() {
    SetStatusPanel(0, QStringLiteral("Select acceptor"));
}

void TForm1::ExitX1Click() {
    close();
}

QPoint TForm1::AboutBoxPosition(const QRect &mainFrame) {
    // Truncation toward zero, as an integer conversion of the quarter does.
    return {mainFrame.left() + static_cast<int>(0.25 * mainFrame.width()),
            mainFrame.top() + static_cast<int>(0.25 * mainFrame.height())};
}

void TForm1::VersionA1Click() {
    if (!AboutBox)
        return;
    AboutBox->move(AboutBoxPosition(frameGeometry()));
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}
