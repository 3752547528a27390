#include "pages/transportdialog.h"

#include <QPushButton>
#include <utility>

#include "fonts.h"
#include "io/numtext.h"
#include "transport/mobility.h"

namespace {

namespace vt = veltrane::transport;

QString Text(const std::string &text) {
    return QString::fromStdString(text);
}

// The models in the box, each with the material it was made for.
const std::pair<vt::MobilityModel, const char *> kModels[] = {
    {vt::MobilityModel::Masetti, " (Si)"},
    {vt::MobilityModel::Arora, " (Si)"},
    {vt::MobilityModel::Klaassen, " (Si)"},
    {vt::MobilityModel::Sotoodeh, " (GaAs)"},
    {vt::MobilityModel::CaugheyThomas, " (Ge, or the typed numbers below)"},
};

// A refusal stands out on any palette.
const QString kRefusedStyle = QStringLiteral(
    "QLabel { color: #a00000; background: #fff3cd; border: 1px solid #e0b040; padding: 2px; }");

} // namespace

TransportDialog::TransportDialog(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    // The window's font, set on each control: a desktop theme's font for a class of controls
    // would otherwise win over the one a dialog hands down.
    setFont(WindowFont());
    for (QWidget *control : findChildren<QWidget *>())
        control->setFont(WindowFont());
    ModelCombo->addItem(
        QStringLiteral("The material's own (Si: Masetti, GaAs: Sotoodeh, Ge: Caughey-Thomas)"),
        QString());
    for (const auto &[model, material] : kModels)
        ModelCombo->addItem(QString::fromLatin1(vt::MobilityModelTitle(model)) +
                                QString::fromLatin1(material),
                            QString::fromLatin1(vt::MobilityModelName(model)));
    ScatteringCombo->addItem(
        QStringLiteral("ionised: Σ N_D⁺ + Σ N_A⁻ at each temperature"),
        QString::fromLatin1(vt::ScatteringDensityName(vt::ScatteringDensity::Ionised)));
    ScatteringCombo->addItem(
        QStringLiteral("total: Σ N_D + Σ N_A (the papers' tables)"),
        QString::fromLatin1(vt::ScatteringDensityName(vt::ScatteringDensity::Total)));
    ElectronHallEdit->setToolTip(QStringLiteral("Hall factor of the electrons, r_n = µH/µ"));
    HoleHallEdit->setToolTip(QStringLiteral("Hall factor of the holes, r_p = µH/µ"));
    connect(ButtonBox, &QDialogButtonBox::accepted, this, &TransportDialog::accept);
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &TransportDialog::reject);
    // What the choice gives follows every edit.
    for (QComboBox *box : {ModelCombo, ScatteringCombo})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ShowVerdict(); });
    for (QLineEdit *edit : ParameterEdits())
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowVerdict(); });
    for (QLineEdit *edit : {ElectronHallEdit, HoleHallEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowVerdict(); });
}

std::array<QLineEdit *, 10> TransportDialog::ParameterEdits() const {
    return {ElectronMuMaxEdit, ElectronMuMinEdit, ElectronNRefEdit, ElectronAlphaEdit,
            ElectronGammaEdit, HoleMuMaxEdit,     HoleMuMinEdit,    HoleNRefEdit,
            HoleAlphaEdit,     HoleGammaEdit};
}

void TransportDialog::Prepare(const TransportChoice &choice, const std::string &material,
                              const veltrane::RunInputs &inputs) {
    material_ = material;
    inputs_ = inputs;
    const QSignalBlocker quietModel(ModelCombo);
    const QSignalBlocker quietScattering(ScatteringCombo);
    ModelCombo->setCurrentIndex(std::max(0, ModelCombo->findData(choice.Model)));
    ScatteringCombo->setCurrentIndex(std::max(0, ScatteringCombo->findData(choice.Scattering)));
    ElectronHallEdit->setText(choice.ElectronHallFactor);
    HoleHallEdit->setText(choice.HoleHallFactor);
    const std::array<QLineEdit *, 10> edits = ParameterEdits();
    for (std::size_t i = 0; i < edits.size(); ++i)
        edits[i]->setText(i < static_cast<std::size_t>(choice.Parameters.size())
                              ? choice.Parameters[static_cast<qsizetype>(i)]
                              : QString());
    ShowVerdict();
}

TransportChoice TransportDialog::Choice() const {
    TransportChoice choice;
    choice.Model = ModelCombo->currentData().toString();
    choice.Scattering = ScatteringCombo->currentData().toString();
    choice.ElectronHallFactor = ElectronHallEdit->text();
    choice.HoleHallFactor = HoleHallEdit->text();
    choice.Parameters.clear();
    for (const QLineEdit *edit : ParameterEdits())
        choice.Parameters << edit->text();
    return choice;
}

void TransportDialog::ShowVerdict() {
    QString text;
    bool refused = false;
    statusText_.clear();
    try {
        const TransportChoice choice = Choice();
        const vt::TransportOptions options = choice.Options(material_);
        if (material_.empty()) {
            text = QStringLiteral("No material is chosen yet: the page says what this choice "
                                  "gives once a run has results.");
        } else {
            const vt::TransportSetup setup(material_, inputs_, options);
            std::string description = vt::MobilityModelTitle(setup.Model());
            try {
                // Which parameter sets the dopants of the inputs pick (Masetti's arsenic set).
                veltrane::CalculationState state;
                veltrane::ReadRunInputs(state, inputs_);
                description = setup.Description(state);
            } catch (const std::exception &) {
                // Inputs that do not read yet: the model's name is all there is to say.
            }
            text = QStringLiteral("For %1: %2, %3 scattering density")
                       .arg(Text(material_), Text(description),
                            QString::fromLatin1(vt::ScatteringDensityName(setup.Scattering())));
            statusText_ =
                QStringLiteral("Mobility model for %1: %2").arg(Text(material_), Text(description));
        }
    } catch (const vt::TransportError &error) {
        refused = true;
        text = material_.empty()
                   ? Text(error.what())
                   : QStringLiteral("For %1: %2").arg(Text(material_), Text(error.what()));
        statusText_ = QStringLiteral("No transport: ") + Text(error.what());
    }
    if (statusText_.isEmpty())
        statusText_ = QStringLiteral("Mobility model: ") + ModelCombo->currentText();
    VerdictLabel->setText(text);
    VerdictLabel->setStyleSheet(refused ? kRefusedStyle : QString());
}

void TransportDialog::accept() {
    try {
        Choice().Options(material_);
    } catch (const vt::TransportError &error) {
        VerdictLabel->setText(Text(error.what()));
        VerdictLabel->setStyleSheet(kRefusedStyle);
        return;
    }
    QDialog::accept();
}
