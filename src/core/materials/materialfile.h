// A material as a TOML file: its nine-parameter texts or other band models, its dopant catalogue
// with heavy-doping parameters, its transport model, every value beside its source.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "inputerror.h"
#include "physics/bandstructure.h"
#include "physics/calculation.h"

namespace veltrane {

// One catalogue entry of a material file.
struct MaterialDopant {
    std::string Name;
    bool Donor = true;
    std::string EnergyMeV;    // the text written into the energy field, as the built-in catalogue's
    double Degeneracy = 2;    // g_D = 2, g_A = 4: the only ones the model takes
    std::string Source;       // of the energy
    std::string DopingSource; // of the heavy-doping parameters, when there are any
    DopantDoping Doping;      // Species and Donor as above
    bool operator==(const MaterialDopant &) const = default;
};

struct Material {
    std::string Name;
    std::string Path; // the file it was read from; empty for a built-in preset
    // The six material texts of the nine parameters. A material whose models the nine cannot
    // hold (Passler's gap, polynomial densities of states) gives their nearest texts here: its
    // Eg(0), alpha and Theta, one valley and the masses at 300 K; the Model is what a run reads.
    std::string GapAtZero, Alpha, Beta, ValleyCount, ElectronMass, HoleMass;
    BandStructure Model; // Gap, Passler, Dos, ElectronDos, HoleDos and Dopants; no options
    std::vector<MaterialDopant> Dopants;
    std::string Mobility; // a model name of transport/ ("masetti", "klaassen", ...) or empty
    std::string MobilitySource;
    // The semiconductor whose mobility models apply ("Si" for a silicon of other band models);
    // empty: the material's own name.
    std::string Semiconductor;
    // The material's own published numbers of electrons and holes: Caughey-Thomas's five MuMax,
    // MuMin, NRef, Alpha, Gamma when the mobility model is caughey-thomas, Sotoodeh's six MuMax,
    // MuMin, NRef, Lambda, Theta1, Theta2 when it is sotoodeh; empty when the file gives none.
    std::vector<double> ElectronMobility, HoleMobility;
    // Every value's source, by the value's key ("band_gap.eg0", "dopant.P.energy", ...).
    std::map<std::string, std::string> Sources;

    // Whether the nine parameters hold everything a run of this material reads.
    bool FitsNineParameters() const { return !Model.OtherBands(); }
    // The catalogue's entry of that species on the donor or acceptor side; nullptr when none.
    const MaterialDopant *FindDopant(std::string_view species, bool donor) const;
    bool operator==(const Material &) const = default;
};

// A material file that cannot be read: what() is "PATH:LINE: message".
class MaterialFileError : public InputError {
  public:
    MaterialFileError(const std::string &path, long line, const std::string &message);
    std::string Path;
    long Line;
};

// Reads one material file's text; `path` names it in errors.
Material ParseMaterialFile(std::string_view text, const std::string &path);

// The material's texts and models into `inputs`: the six parameter texts, and the band models
// and catalogue parameters of Model (the run's own options, ionisation and narrowing, stay).
void ApplyMaterial(const Material &material, RunInputs &inputs);

} // namespace veltrane
