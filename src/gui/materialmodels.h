// What a sample reads beyond the nine parameter fields: the band models of a library material
// (a gap or densities of states of other forms than the fields hold, its dopants' heavy-doping
// parameters) and the heavy-doping options of the Run menu. The window owns one; the material
// box, the catalogue lookups and every run read the library and the models through it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "materials/materiallibrary.h"
#include "physics/bandstructure.h"

class QAction;
class QMenu;

class MaterialModels : public QObject {
    Q_OBJECT
  public:
    // Adds the options to `runMenu`: an "Ionisation energy" submenu (constant, Pearson-Bardeen,
    // Altermatt 2006) and "Band-gap narrowing", both at today's model until chosen.
    MaterialModels(QMenu *runMenu, QObject *parent);

    // The library as the window shows it, read again by Reload (after a material is saved).
    const veltrane::MaterialLibrary &Library() const { return library_; }
    void Reload();
    // A data file's own definition of its material becomes the window's material of that name
    // (in the library's place, until the library is read again), so that a file stands alone.
    // Returns whether the material box needs the name added.
    bool Adopt(const veltrane::Material &material);
    // The material box's items: Si, Ge, GaAs, the library's other materials by name, Original.
    QStringList BoxItems() const;
    // The library's material of that name (seed presets included); nullptr for Original, the
    // box's "Materials" and any name the library does not hold.
    const veltrane::Material *Find(const QString &name) const;
    // A catalogue species' energy text (meV) for the material, or nullopt.
    std::optional<std::string> CatalogueEnergy(const QString &material, std::string_view species,
                                               bool donor) const;

    // The material the sample is of: its band models and its dopants' parameters (nullptr:
    // a typed material, the nine fields alone).
    void ChooseMaterial(const veltrane::Material *material);
    // The models a data file's sample reads (veltrane::SampleModel), its options included (no
    // change signal).
    void UseModel(const veltrane::BandStructure &model);
    // Whether the nine fields hold every band model the sample reads; when not, the fields show
    // the material's nearest texts greyed.
    bool FieldsHoldEverything() const { return !bands_.OtherBands(); }
    // The models a run reads: the material's, with the options of the Run menu.
    veltrane::BandStructure Model() const;
    // The options as a data file or a reset sets them (no change signal).
    void SetOptions(veltrane::IonisationModel ionisation, bool narrowing);
    veltrane::IonisationModel Ionisation() const;
    bool GapNarrowing() const;

    QAction *NarrowingAction() const { return narrowing_; }
    QAction *IonisationAction(veltrane::IonisationModel model) const;

  signals:
    // An option of the Run menu changed (the sample differs from the file's).
    void OptionsChanged();

  private:
    veltrane::MaterialLibrary library_;
    veltrane::BandStructure bands_; // the material's models, without the options
    std::array<QAction *, 3> ionisation_{};
    QAction *narrowing_ = nullptr;
};
