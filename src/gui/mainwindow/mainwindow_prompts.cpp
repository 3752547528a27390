// Advanced mode, the field prompts of the status bar, Exit and Version.
#include <QStyle>
#include <string_view>
#include <utility>

#include "io/numtext.h"
#include "mainwindow/mainwindow.h"
#include "pages/aboutbox.h"
#include "pages/dopingpage.h"
#include "widgets/dropdowncombobox.h"

void MainWindow::SetStatusPanel(int panel, const QString &text) {
    QLabel *label = panel == 0 ? StatusPanel0 : StatusPanel1;
    if (label->text() != text)
        label->setText(text);
}

QString MainWindow::StatusPanel(int panel) const {
    return (panel == 0 ? StatusPanel0 : StatusPanel1)->text();
}

namespace {

// The input fields as messages name them, in the order the inputs are read.
const std::pair<const char *, const char *> kFieldNames[] = {
    {"Edit5", "Start [K]"},  {"Edit6", "End [K]"},       {"Edit7", "Step [K]"},
    {"Edit8", "Eg(0) [eV]"}, {"Edit9", "α*1e-4 [eV/K]"}, {"Edit10", "β [K]"},
    {"Edit14", "Mc"},        {"Edit15", "mde/m0"},       {"Edit16", "mdh/m0"},
    {"Edit1", "⊿Ed [meV]"},  {"Edit2", "Nd [cm^-3]"},    {"Edit3", "⊿Ea [meV]"},
    {"Edit4", "Na [cm^-3]"},
};

bool Refuses(const QString &text, const veltrane::ConversionError &error) {
    try {
        veltrane::ParseNumber(text.toStdString());
        return false;
    } catch (const veltrane::ConversionError &) {
        return std::string_view(veltrane::ConversionError(text.toStdString()).what()) ==
               error.what();
    }
}

} // namespace

QString MainWindow::FieldName(const QWidget *field) {
    for (const auto &[name, label] : kFieldNames)
        if (field->objectName() == QLatin1String(name))
            return QString::fromUtf8(label);
    return {};
}

QString MainWindow::NamedMessage(const veltrane::ConversionError &error) const {
    QString message = QString::fromUtf8(error.what());
    for (const ParameterField &field : ParameterFields) {
        const QLineEdit *edit = this->*field.first;
        if (Refuses(edit->text(), error))
            return FieldName(edit) + QStringLiteral(": ") + message;
    }
    // A list's cell: "Donor 1 (P) Nd [cm^-3]", the list's header naming the column.
    const auto cells = [&](const StringGrid *grid, int count, const QString &kind) -> QString {
        for (int row = 1; row <= count; ++row)
            for (int col = 1; col <= 2; ++col)
                if (Refuses(grid->Cell(col, row), error))
                    return QStringLiteral("%1 %2 (%3) %4: ")
                               .arg(kind)
                               .arg(row)
                               .arg(grid->Cell(0, row),
                                    grid->Cell(col, 0).replace(QLatin1Char('['),
                                                               QStringLiteral(" ["))) +
                           message;
        return {};
    };
    if (QString named = cells(StringGrid2, DonorCount, QStringLiteral("Donor")); !named.isEmpty())
        return named;
    if (QString named = cells(StringGrid3, AcceptorCount, QStringLiteral("Acceptor"));
        !named.isEmpty())
        return named;
    for (const QLineEdit *edit : {Edit1, Edit2, Edit3, Edit4})
        if (Refuses(edit->text(), error))
            return FieldName(edit) + QStringLiteral(": ") + message;
    return message;
}

void MainWindow::SetRunStatus(ResultStatus status) {
    runStatus_ = status;
    ShowResultStatus();
}

void MainWindow::SetDopingStatus(ResultStatus status) {
    dopingStatus_ = status;
    ShowResultStatus();
}

void MainWindow::ShowResultStatus() {
    const bool doping = DopingPage1 && PageControl1->currentWidget() == DopingPage1;
    SetStatusPanel(1, ResultStatusText(doping ? dopingStatus_ : runStatus_));
}

void MainWindow::CheckBox3Click() {
    if (!CheckBox3->isChecked())
        Panel2->setVisible(false);
    if (CheckBox3->isChecked())
        Panel2->setVisible(true);
}

namespace {

// The prompt each input field shows in the status bar when its text changes (combo boxes: when
// their list opens), and as its tooltip. BindPrompts and SetUpToolTips both read this table.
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

QString MainWindow::PromptOf(const QWidget *control) {
    for (const auto &[name, text] : kPrompts)
        if (control->objectName() == QLatin1String(name))
            return QString::fromUtf8(text);
    return {};
}

void MainWindow::ShowPrompt(const QWidget *control) {
    SetStatusPanel(0, PromptOf(control));
}

void MainWindow::SetUpToolTips() {
    for (const auto &[name, text] : kPrompts)
        if (auto *control = findChild<QWidget *>(QLatin1String(name)))
            control->setToolTip(QString::fromUtf8(text));
}

void MainWindow::BindPrompts() {
    for (const auto &prompt : kPrompts) {
        QWidget *control = findChild<QWidget *>(QLatin1String(prompt.first));
        const auto show = [this, control] { Safely([this, control] { ShowPrompt(control); }); };
        if (auto *box = qobject_cast<DropDownComboBox *>(control))
            connect(box, &DropDownComboBox::DropDown, this, show);
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            connect(edit, &QLineEdit::textChanged, this, show);
    }
}

void MainWindow::ExitX1Click() {
    close();
}

QPoint MainWindow::AboutBoxPosition(const QRect &mainFrame) {
    // Truncation toward zero, as an integer conversion of the quarter does.
    return {mainFrame.left() + static_cast<int>(0.25 * mainFrame.width()),
            mainFrame.top() + static_cast<int>(0.25 * mainFrame.height())};
}

void MainWindow::VersionA1Click() {
    if (!aboutBox_)
        return;
    aboutBox_->move(AboutBoxPosition(frameGeometry()));
    aboutBox_->show();
    aboutBox_->raise();
    aboutBox_->activateWindow();
}
