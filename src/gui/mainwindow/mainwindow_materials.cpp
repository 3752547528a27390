// The material library in the window: the material box's items, a library material's texts
// and models (its fields greyed where they cannot hold the models), the heavy-doping options of
// the Run menu, and Run -> "Material...".
#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

#include "mainwindow/mainwindow.h"
#include "materialmodels.h"
#include "pages/materialdialog.h"
#include "screenfit.h"

void MainWindow::SetUpMaterials() {
    models_ = new MaterialModels(RunR1, this);
    Material1 = new QAction(QStringLiteral("&Material..."), this);
    Material1->setObjectName(QStringLiteral("Material1"));
    RunR1->addAction(Material1);
    Bind(Material1, &QAction::triggered, &MainWindow::Material1Click);
    // A changed option is a changed sample (the unsaved-changes mark).
    connect(models_, &MaterialModels::OptionsChanged, this, [this] {
        if (inputsChanged_)
            inputsChanged_->start();
    });
    FillMaterialBox();
    for (const auto &[edit, text] : MaterialFields())
        Bind(this->*edit, &QLineEdit::textEdited, &MainWindow::MaterialFieldEdited);
}

void MainWindow::FillMaterialBox() {
    // The items change, the text on show stays.
    const QSignalBlocker quiet(ComboBox3);
    ComboBox3->ClearItems();
    for (const QString &item : models_->BoxItems())
        ComboBox3->AddItem(item);
}

void MainWindow::ShowMaterialModels(const veltrane::Material *material) {
    models_->ChooseMaterial(material);
    MarkMaterialFields();
}

void MainWindow::MarkMaterialFields() {
    const bool greyed = !models_->FieldsHoldEverything();
    const QString tip =
        greyed ? QStringLiteral("%1 has models these fields cannot hold (Run -> \"Material...\" "
                                "shows them); the texts are the nearest. Editing one makes the "
                                "sample \"Original\" with these texts.")
                     .arg(MaterialName)
               : QString();
    for (const auto &[edit, text] : MaterialFields()) {
        QLineEdit *field = this->*edit;
        // Greyed as placeholder text is, readable but plainly not the sample's own numbers; an
        // empty palette gives the field back the window's.
        QPalette palette;
        if (greyed) {
            palette = field->palette();
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                palette.setColor(group, QPalette::Text,
                                 palette.color(group, QPalette::PlaceholderText));
        }
        field->setPalette(palette);
        field->setProperty("materialModels", greyed);
        field->setToolTip(greyed ? tip : PromptOf(field));
    }
}

void MainWindow::MaterialFieldEdited() {
    if (models_->FieldsHoldEverything())
        return;
    // The texts on show become the sample's own: Original, with nothing cleared.
    {
        const QSignalBlocker quiet(ComboBox3);
        ComboBox3->SetText(QStringLiteral("Original"));
    }
    MaterialName = QStringLiteral("Original");
    OfferCatalogue();
    ShowMaterialModels(nullptr);
    Panel2->setVisible(true);
    if (inputsChanged_)
        inputsChanged_->start();
}

void MainWindow::Material1Click() {
    if (!materialDialog_) {
        MaterialDialog::Hooks hooks;
        hooks.Ask = [this](const QString &text) {
            return dialogs_->MessageBox(text, QStringLiteral("Material"),
                                        Dialogs::Buttons::YesNoCancel);
        };
        hooks.Saved = [this](const QString &name) {
            models_->Reload();
            FillMaterialBox();
            const QSignalBlocker quiet(ComboBox3);
            // The sample is now of the saved material, whose texts are those on show.
            ComboBox3->SetText(name);
            MaterialName = name;
            OfferCatalogue();
            ShowMaterialModels(models_->Find(name));
        };
        materialDialog_ = new MaterialDialog(std::move(hooks), this);
        materialDialog_->setObjectName(QStringLiteral("MaterialDialog"));
    }
    QStringList problems;
    for (const std::string &problem : models_->Library().Problems)
        problems << QString::fromStdString(problem);
    materialDialog_->Prepare(models_->Find(ComboBox3->Text()), ReadParameterTexts(), problems);
    materialDialog_->setWindowModality(Qt::WindowModal);
    if (!materialDialog_->isVisible())
        FitIntoScreen(materialDialog_, materialDialog_->sizeHint().expandedTo(QSize(720, 480)),
                      this);
    materialDialog_->show();
    materialDialog_->raise();
}
