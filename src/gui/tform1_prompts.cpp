// Advanced mode, the field prompts of the status bar, Exit and Version.
#include <QStyle>
#include <utility>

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

namespace {

// The prompt each input field shows in the status bar when its text changes (combo boxes: when
// their list opens), and as its tooltip.
const std::pair<const char *, const char *> kPrompts[] = {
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
    {"ComboBox3", "Select material"},
    {"ComboBox1", "Select donor"},
    {"ComboBox2", "Select acceptor"},
};

} // namespace

QString TForm1::PromptOf(const QWidget *control) {
    for (const auto &[name, text] : kPrompts)
        if (control->objectName() == QLatin1String(name))
            return QString::fromUtf8(text);
    return {};
}

void TForm1::ShowPrompt(const QWidget *control) {
    SetStatusPanel(0, PromptOf(control));
}

void TForm1::SetUpToolTips() {
    for (const auto &[name, text] : kPrompts)
        if (auto *control = findChild<QWidget *>(QLatin1String(name)))
            control->setToolTip(QString::fromUtf8(text));
}

void TForm1::Edit5Change() {
    ShowPrompt(Edit5);
}
void TForm1::Edit6Change() {
    ShowPrompt(Edit6);
}
void TForm1::Edit7Change() {
    ShowPrompt(Edit7);
}
void TForm1::Edit8Change() {
    ShowPrompt(Edit8);
}
void TForm1::Edit9Change() {
    ShowPrompt(Edit9);
}
void TForm1::Edit10Change() {
    ShowPrompt(Edit10);
}
void TForm1::Edit14Change() {
    ShowPrompt(Edit14);
}
void TForm1::Edit15Change() {
    ShowPrompt(Edit15);
}
void TForm1::Edit16Change() {
    ShowPrompt(Edit16);
}
void TForm1::Edit1Change() {
    ShowPrompt(Edit1);
}
void TForm1::Edit2Change() {
    ShowPrompt(Edit2);
}
void TForm1::Edit3Change() {
    ShowPrompt(Edit3);
}
void TForm1::Edit4Change() {
    ShowPrompt(Edit4);
}
void TForm1::ComboBox3DropDown() {
    ShowPrompt(ComboBox3);
}
void TForm1::ComboBox1DropDown() {
    ShowPrompt(ComboBox1);
}
void TForm1::ComboBox2DropDown() {
    ShowPrompt(ComboBox2);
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
