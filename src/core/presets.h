// Built-in material presets, the dopant catalogue and the example input.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "calculation.h"

namespace veltrane {

struct CatalogueEntry {
    std::string_view Species;
    int EnergyMeV;
};

struct MaterialPreset {
    std::string_view Name;
    // Texts for Edit8, Edit9, Edit10, Edit14, Edit15, Edit16, in this order.
    std::array<std::string_view, 6> Fields;
    std::span<const CatalogueEntry> Donors;
    std::span<const CatalogueEntry> Acceptors;
};

// The material box's items, in order: "Si", "Ge", "GaAs", "Original".
std::span<const std::string_view> MaterialNames();

// Exact, case-sensitive lookup of "Si", "Ge" or "GaAs"; nullptr for anything else.
const MaterialPreset *FindMaterial(std::string_view name);

// Ionisation energy in meV of a species for a material, or nullopt when either is unknown.
std::optional<int> FindDonorEnergy(std::string_view material, std::string_view species);
std::optional<int> FindAcceptorEnergy(std::string_view material, std::string_view species);

// The "defult" example: silicon, Sb donor 1E16, B acceptor 10000000000, 10..1000 step 10.
inline constexpr std::string_view ExampleMaterial = "Si";
RunInputs ExampleInputs();

} // namespace veltrane
