// All Clear and the "defult" example, each a fixed sequence of steps over the other
// commands, so that they take the same paths as the user's own actions.
#include "chartseries.h"
#include "numtext.h"
#include "tform1.h"

void TForm1::AllClear1Click() {
    // 1
    ComboBox1->SetText(QStringLiteral("Donor"));
    ComboBox2->SetText(QStringLiteral("Accepter"));
    ComboBox3->SetText(QStringLiteral("Materials"));
    // 2: a box that changes shows its carrier through its handler
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    // 3
    CheckBox3->setChecked(false);
    // 4
    SaveS1->menuAction()->setEnabled(false);
    // 5: handlers run only for the options that change
    RadioButton2->setChecked(true);
    RadioButton4->setChecked(true);
    // 6
    Panel2->setVisible(false);
    // 7
    do {
        Button3Click();
        Button4Click();
    } while (DonorCount > 0 || AcceptorCount > 0);
    // 8
    BlankUsedResultRows();
    // 9
    StringGrid1->SetRowCount(20);
    // 10
    WriteResultHeader();
    WriteListHeaders();
    // 11
    ClearAllSeries();
    // 12
    Memo1.Clear();
    // 13: each field that changes shows its prompt
    Edit1->setText(QString());
    Edit2->setText(QString());
    Edit3->setText(QString());
    Edit4->setText(QString());
    Edit5->setText(QStringLiteral("10"));
    Edit6->setText(QStringLiteral("1000"));
    Edit7->setText(QStringLiteral("10"));
    for (QLineEdit *edit : {Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16})
        edit->setText(QString());
    // 14
    DonorCount = 0;
    AcceptorCount = 0;
    ResultRow = 1;
    RescaleAllCharts(); // a zoomed chart goes back to its automatic view
    ReplotAllCharts();
}

void TForm1::defult1Click() {
    // 1
    AllClear1Click();
    // 2
    ComboBox3->SetText(QStringLiteral("Si"));
    ComboBox1->SetText(QStringLiteral("Sb"));
    ComboBox2->SetText(QStringLiteral("B"));
    // 3
    Edit2->setText(QString::fromStdString(veltrane::FormatGeneral(1e16)));
    Edit4->setText(QString::fromStdString(veltrane::FormatGeneral(1e10)));
    // 4: the lookups read the material box, which already says "Si"
    ComboBox1Change();
    ComboBox2Change();
    // 5
    ComboBox3Change();
    // 6, 7
    Button1Click();
    Button2Click();
    // 8
    RunR2Click();
}
