#include "materialmodels.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

constexpr std::array<veltrane::IonisationModel, 3> kIonisationModels = {
    veltrane::IonisationModel::Constant, veltrane::IonisationModel::PearsonBardeen,
    veltrane::IonisationModel::Altermatt};

bool IsSeed(const std::string &name) {
    return name == "Si" || name == "Ge" || name == "GaAs";
}

} // namespace

MaterialModels::MaterialModels(QMenu *runMenu, QObject *parent)
    : QObject(parent), library_(veltrane::Materials()) {
    QMenu *ionisation = runMenu->addMenu(QStringLiteral("&Ionisation energy"));
    ionisation->setObjectName(QStringLiteral("Ionisation1"));
    ionisation->setToolTipsVisible(true);
    auto *group = new QActionGroup(this);
    const std::array<std::pair<const char *, const char *>, 3> items = {{
        {"&Constant (as typed)", "IonisationConstant1"},
        {"&Pearson-Bardeen: E = E0 - alpha N^(1/3)", "IonisationPearsonBardeen1"},
        {"&Altermatt 2006: E(N) and the band tail", "IonisationAltermatt1"},
    }};
    const std::array<const char *, 3> tips = {
        "Every dopant keeps the energy typed in its list",
        "Pearson and Bardeen, Phys. Rev. 75, 865 (1949): the energy falls with the cube root of "
        "the doping of its kind (alpha from the material's catalogue)",
        "Altermatt, Schenk, Heiser, J. Appl. Phys. 100, 113714 (2006): E = E0 / (1 + "
        "(N/Nref)^c), and only b = 1 / (1 + (N/Nb)^d) of the dopants can be neutral (parameters "
        "from the material's catalogue)"};
    for (std::size_t k = 0; k < items.size(); ++k) {
        QAction *action = ionisation->addAction(QString::fromUtf8(items[k].first));
        action->setObjectName(QString::fromLatin1(items[k].second));
        action->setToolTip(QString::fromUtf8(tips[k]));
        action->setCheckable(true);
        group->addAction(action);
        ionisation_[k] = action;
        connect(action, &QAction::toggled, this, [this](bool on) {
            if (on)
                emit OptionsChanged();
        });
    }
    ionisation_[0]->setChecked(true);
    narrowing_ = runMenu->addAction(QStringLiteral("Band-gap &narrowing"));
    narrowing_->setObjectName(QStringLiteral("GapNarrowing1"));
    narrowing_->setToolTip(QStringLiteral(
        "Slotboom and de Graaff, Solid-State Electron. 19, 857 (1976): the conduction band edge "
        "lowered by 9 mV [ln(N/1e17) + sqrt(ln^2(N/1e17) + 0.5)], N all dopants"));
    narrowing_->setCheckable(true);
    connect(narrowing_, &QAction::toggled, this, &MaterialModels::OptionsChanged);
}

void MaterialModels::Reload() {
    library_ = veltrane::LoadMaterialLibrary(veltrane::ShippedMaterialFolder(),
                                             {veltrane::UserMaterialFolder()});
}

bool MaterialModels::Adopt(const veltrane::Material &material) {
    for (veltrane::Material &known : library_.Materials) {
        if (known.Name == material.Name) {
            known = material;
            return false;
        }
    }
    library_.Materials.push_back(material);
    return true;
}

QStringList MaterialModels::BoxItems() const {
    QStringList items = {QStringLiteral("Si"), QStringLiteral("Ge"), QStringLiteral("GaAs")};
    for (const veltrane::Material &material : library_.Materials) {
        if (!IsSeed(material.Name))
            items << QString::fromStdString(material.Name);
    }
    items << QStringLiteral("Original");
    return items;
}

const veltrane::Material *MaterialModels::Find(const QString &name) const {
    return library_.Find(name.toStdString());
}

std::optional<std::string> MaterialModels::CatalogueEnergy(const QString &material,
                                                           std::string_view species,
                                                           bool donor) const {
    if (const veltrane::Material *found = Find(material)) {
        if (const veltrane::MaterialDopant *dopant = found->FindDopant(species, donor))
            return dopant->EnergyMeV;
    }
    return std::nullopt;
}

void MaterialModels::ChooseMaterial(const veltrane::Material *material) {
    bands_ = material ? material->Model : veltrane::BandStructure{};
    bands_.Ionisation = veltrane::IonisationModel::Constant;
    bands_.GapNarrowing = false;
}

void MaterialModels::UseModel(const veltrane::BandStructure &model) {
    bands_ = model;
    bands_.Ionisation = veltrane::IonisationModel::Constant;
    bands_.GapNarrowing = false;
    SetOptions(model.Ionisation, model.GapNarrowing);
}

veltrane::BandStructure MaterialModels::Model() const {
    veltrane::BandStructure model = bands_;
    model.Ionisation = Ionisation();
    model.GapNarrowing = GapNarrowing();
    return model;
}

void MaterialModels::SetOptions(veltrane::IonisationModel ionisation, bool narrowing) {
    const QSignalBlocker quiet(this);
    IonisationAction(ionisation)->setChecked(true);
    narrowing_->setChecked(narrowing);
}

veltrane::IonisationModel MaterialModels::Ionisation() const {
    for (std::size_t k = 0; k < ionisation_.size(); ++k) {
        if (ionisation_[k]->isChecked())
            return kIonisationModels[k];
    }
    return veltrane::IonisationModel::Constant;
}

bool MaterialModels::GapNarrowing() const {
    return narrowing_->isChecked();
}

QAction *MaterialModels::IonisationAction(veltrane::IonisationModel model) const {
    for (std::size_t k = 0; k < ionisation_.size(); ++k) {
        if (kIonisationModels[k] == model)
            return ionisation_[k];
    }
    return ionisation_[0];
}
