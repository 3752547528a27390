// Built-in material presets, the dopant catalogue and the example input.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "physics/calculation.h"

namespace veltrane {

// The energy is the text the program writes into the energy field, in meV: the general number
// format of the value ("45", "9.3"), so that it reads as if the user had typed it.
struct CatalogueEntry {
    std::string_view Species;
    std::string_view EnergyMeV;
};

// A material's parameter texts carry the names of the ParameterTexts they fill.
struct MaterialPreset {
    std::string_view Name;
    std::string_view GapAtZero;
    std::string_view Alpha;
    std::string_view Beta;
    std::string_view ValleyCount;
    std::string_view ElectronMass;
    std::string_view HoleMass;
    std::span<const CatalogueEntry> Donors;
    std::span<const CatalogueEntry> Acceptors;
};

// Puts the material's six parameter texts into `texts`; the temperatures stay as they are.
void ApplyMaterial(const MaterialPreset &preset, ParameterTexts &texts);

// The material box's items, in order: "Si", "Ge", "GaAs", "Original".
std::span<const std::string_view> MaterialNames();

// Exact, case-sensitive lookup of "Si", "Ge" or "GaAs"; nullptr for anything else.
const MaterialPreset *FindMaterial(std::string_view name);

// Ionisation energy text in meV of a species for a material, or nullopt when either is unknown.
std::optional<std::string_view> FindDonorEnergy(std::string_view material,
                                                std::string_view species);
std::optional<std::string_view> FindAcceptorEnergy(std::string_view material,
                                                   std::string_view species);

// The "defult" example: silicon, Sb donor 1E16, B acceptor 10000000000, 10..1000 step 10.
inline constexpr std::string_view kExampleMaterial = "Si";
RunInputs ExampleInputs();

} // namespace veltrane
