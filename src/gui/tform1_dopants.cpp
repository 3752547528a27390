// Entering dopants: the donor and acceptor lists with their Add and Delete buttons, the
// material presets and the species catalogue.
#include "presets.h"
#include "tform1.h"

namespace {

// One list's controls, so that donors and acceptors share one set of rules.
struct DopantList {
    TStringGrid *Grid;
    int &Count;
    TComboBox *Species;
    QLineEdit *Energy;
    QLineEdit *Density;
    const char *Placeholder;
};

void AddEntry(const DopantList &list) {
    if (list.Energy->text().isEmpty() || list.Density->text().isEmpty())
        return;
    if (list.Count >= 4)
        list.Grid->SetRowCount(list.Grid->RowCount() + 1);
    ++list.Count;
    const int row = list.Count;
    list.Grid->SetCell(0, row, list.Species->Text());
    list.Grid->SetCell(1, row, list.Energy->text());
    list.Grid->SetCell(2, row, list.Density->text());
    list.Species->SetText(QString::fromLatin1(list.Placeholder));
    list.Energy->setText(QString());
    list.Density->setText(QString());
}

void DeleteLastEntry(TStringGrid *grid, int &count) {
    if (count <= 0)
        return;
    for (int col = 0; col < 3; ++col)
        grid->SetCell(col, count, QString());
    --count;
    if (count > 3)
        grid->SetRowCount(grid->RowCount() - 1);
}

QString EnergyText(int energyMeV) {
    return QString::number(energyMeV);
}

} // namespace

void TForm1::Button1Click() {
    AddEntry({StringGrid2, DonorCount, ComboBox1, Edit1, Edit2, "Donor"});
}

void TForm1::Button2Click() {
    AddEntry({StringGrid3, AcceptorCount, ComboBox2, Edit3, Edit4, "Acceptor"});
}

void TForm1::Button3Click() {
    DeleteLastEntry(StringGrid2, DonorCount);
}

void TForm1::Button4Click() {
    DeleteLastEntry(StringGrid3, AcceptorCount);
}

void TForm1::EmptyDopantLists() {
    while (DonorCount > 0)
        Button3Click();
    while (AcceptorCount > 0)
        Button4Click();
}

void TForm1::ComboBox3Change() {
    MaterialName = ComboBox3->Text();
    ComboBox1->ClearItems();
    ComboBox2->ClearItems();
    const std::string name = MaterialName.toStdString();
    if (const veltrane::MaterialPreset *preset = veltrane::FindMaterial(name)) {
        QLineEdit *const fields[] = {Edit8, Edit9, Edit10, Edit14, Edit15, Edit16};
        for (std::size_t i = 0; i < std::size(fields); ++i)
            fields[i]->setText(QString::fromUtf8(preset->Fields[i].data(),
                                                 static_cast<qsizetype>(preset->Fields[i].size())));
        for (const veltrane::CatalogueEntry &entry : preset->Donors)
            ComboBox1->AddItem(QString::fromUtf8(entry.Species.data(),
                                                 static_cast<qsizetype>(entry.Species.size())));
        for (const veltrane::CatalogueEntry &entry : preset->Acceptors)
            ComboBox2->AddItem(QString::fromUtf8(entry.Species.data(),
                                                 static_cast<qsizetype>(entry.Species.size())));
        EmptyDopantLists();
    } else if (MaterialName == QStringLiteral("Original")) {
        for (QLineEdit *field : {Edit8, Edit9, Edit10, Edit14, Edit15, Edit16})
            field->setText(QString());
        Panel2->setVisible(true);
        EmptyDopantLists();
    } else if (MaterialName.isEmpty()) {
        ComboBox3->SetText(QStringLiteral("Materials"));
    }
}

void TForm1::ComboBox1Change() {
    const std::string material = ComboBox3->Text().toStdString();
    if (const auto energy = veltrane::FindDonorEnergy(material, ComboBox1->Text().toStdString()))
        Edit1->setText(EnergyText(*energy));
    if (ComboBox3->Text() == QStringLiteral("Original"))
        return;
    if (ComboBox1->Text().isEmpty())
        ComboBox1->SetText(QStringLiteral("Donor"));
}

void TForm1::ComboBox2Change() {
    const std::string material = ComboBox3->Text().toStdString();
    if (const auto energy = veltrane::FindAcceptorEnergy(material, ComboBox2->Text().toStdString()))
        Edit3->setText(EnergyText(*energy));
    if (ComboBox3->Text() == QStringLiteral("Original"))
        return;
    if (ComboBox2->Text().isEmpty())
        ComboBox2->SetText(QStringLiteral("Acceptor"));
}
