/*
 * Fixed tables of material presets and their dopant catalogues, kept as text and looked up by
 * name. FindMaterial scans the presets, and FindDonorEnergy and FindAcceptorEnergy search the
 * chosen preset's donor or acceptor table for a species. ApplyMaterial copies a preset's band
 * parameters into the input texts, and ExampleInputs builds a ready run from these lookups. Every
 * value stays a string, so it reaches the inputs exactly as written here.
 */
#include "physics/presets.h"

#include "io/numtext.h"

namespace veltrane {

namespace {

constexpr CatalogueEntry kSiliconDonors[] = {{"Li", "33"},  {"Sb", "39"},  {"P", "45"},
                                             {"As", "54"},  {"Bi", "69"},  {"Mn", "530"},
                                             {"Ag", "330"}, {"Pt", "370"}, {"Hg", "390"}};
constexpr CatalogueEntry kSiliconAcceptors[] = {{"B", "45"},   {"Al", "57"},  {"Ga", "65"},
                                                {"In", "160"}, {"Ti", "260"}, {"Co", "390"},
                                                {"O", "30"},   {"Ag", "340"}, {"Hg", "360"}};
constexpr CatalogueEntry kGermaniumDonors[] = {
    {"Li", "9.3"}, {"Sb", "9.6"}, {"P", "12"}, {"As", "13"}, {"S", "180"}};
constexpr CatalogueEntry kGermaniumAcceptors[] = {
    {"B", "10"}, {"Al", "10"}, {"Tl", "10"}, {"Ga", "11"}, {"In", "11"}};
constexpr CatalogueEntry kGalliumArsenideDonors[] = {{"Te", "3"}, {"Si", "2"}};
constexpr CatalogueEntry kGalliumArsenideAcceptors[] = {
    {"Mg", "12"},  {"C", "19"},   {"Cd", "21"}, {"Li", "23"}, {"Zn", "24"}, {"Mn", "96"},
    {"Co", "160"}, {"Ni", "210"}, {"Si", "26"}, {"Ge", "80"}, {"Cr", "700"}};

const MaterialPreset kPresets[] = {
    {"Si", "1.17", "4.73", "636", "6", "0.33", "0.55", kSiliconDonors, kSiliconAcceptors},
    {"Ge", "0.7437", "4.774", "235", "4", "0.22", "0.29", kGermaniumDonors, kGermaniumAcceptors},
    {"GaAs", "1.519", "5.405", "204", "1", "0.067", "0.47", kGalliumArsenideDonors,
     kGalliumArsenideAcceptors},
};

// The names offered for choice. "Original" has no entry in kPresets, so FindMaterial returns
// nullptr for it.
constexpr std::string_view kNames[] = {"Si", "Ge", "GaAs", "Original"};

// A linear scan that returns the energy text of the first entry whose species equals the given
// name, or nullopt when no entry matches.
std::optional<std::string_view> FindEnergy(std::span<const CatalogueEntry> table,
                                           std::string_view species) {
    for (const CatalogueEntry &entry : table) {
        if (entry.Species == species) {
            return entry.EnergyMeV;
        }
    }
    return std::nullopt;
}

} // namespace

std::span<const std::string_view> MaterialNames() {
    return kNames;
}

// Returns a pointer into the static preset table, or nullptr when no preset has this name.
const MaterialPreset *FindMaterial(std::string_view name) {
    for (const MaterialPreset &preset : kPresets) {
        if (preset.Name == name) {
            return &preset;
        }
    }
    return nullptr;
}

std::optional<std::string_view> FindDonorEnergy(std::string_view material,
                                                std::string_view species) {
    const MaterialPreset *preset = FindMaterial(material);
    return preset ? FindEnergy(preset->Donors, species) : std::nullopt;
}

std::optional<std::string_view> FindAcceptorEnergy(std::string_view material,
                                                   std::string_view species) {
    const MaterialPreset *preset = FindMaterial(material);
    return preset ? FindEnergy(preset->Acceptors, species) : std::nullopt;
}

// Overwrites only the six band parameters; the temperature range and anything else in texts stay
// as they were.
void ApplyMaterial(const MaterialPreset &preset, ParameterTexts &texts) {
    texts.GapAtZero = preset.GapAtZero;
    texts.Alpha = preset.Alpha;
    texts.Beta = preset.Beta;
    texts.ValleyCount = preset.ValleyCount;
    texts.ElectronMass = preset.ElectronMass;
    texts.HoleMass = preset.HoleMass;
}

RunInputs ExampleInputs() {
    // Dereferenced without a check, so kExampleMaterial must name a preset whose tables list Sb as
    // a donor and B as an acceptor.
    const MaterialPreset &silicon = *FindMaterial(kExampleMaterial);
    RunInputs inputs;
    ParameterTexts &p = inputs.Parameters;
    p.Start = "10";
    p.End = "1000";
    p.Step = "10";
    ApplyMaterial(silicon, p);
    // Each dopant is its species, its catalogue energy text and a density that FormatGeneral turns
    // into text.
    inputs.Donors.push_back(
        {"Sb", std::string(*FindDonorEnergy(kExampleMaterial, "Sb")), FormatGeneral(1e16)});
    inputs.Acceptors.push_back(
        {"B", std::string(*FindAcceptorEnergy(kExampleMaterial, "B")), FormatGeneral(1e10)});
    return inputs;
}

} // namespace veltrane
