#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "io/numtext.h"
#include "physics/presets.h"

namespace veltrane {
namespace {

std::vector<std::string> Species(std::span<const CatalogueEntry> table) {
    std::vector<std::string> names;
    for (const CatalogueEntry &entry : table) {
        names.emplace_back(entry.Species);
    }
    return names;
}

std::vector<std::string> Energies(std::span<const CatalogueEntry> table) {
    std::vector<std::string> energies;
    for (const CatalogueEntry &entry : table) {
        energies.emplace_back(entry.EnergyMeV);
    }
    return energies;
}

struct PresetCase {
    const char *Name;
    std::array<const char *, 6> Fields;
    std::vector<std::string> Donors;
    std::vector<std::string> DonorEnergies;
    std::vector<std::string> Acceptors;
    std::vector<std::string> AcceptorEnergies;
};

void PrintTo(const PresetCase &c, std::ostream *os) {
    *os << c.Name;
}

class MaterialPresetTest : public testing::TestWithParam<PresetCase> {};

TEST_P(MaterialPresetTest, HoldsTheTablesInOrder) {
    const PresetCase &c = GetParam();
    const MaterialPreset *preset = FindMaterial(c.Name);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->Name, c.Name);
    // Applied over typed temperatures, the preset fills the six material texts and nothing else.
    ParameterTexts texts{"5", "500", "5", "x", "x", "x", "x", "x", "x"};
    ApplyMaterial(*preset, texts);
    EXPECT_EQ(texts, (ParameterTexts{"5", "500", "5", c.Fields[0], c.Fields[1], c.Fields[2],
                                     c.Fields[3], c.Fields[4], c.Fields[5]}));
    EXPECT_EQ(Species(preset->Donors), c.Donors);
    EXPECT_EQ(Energies(preset->Donors), c.DonorEnergies);
    EXPECT_EQ(Species(preset->Acceptors), c.Acceptors);
    EXPECT_EQ(Energies(preset->Acceptors), c.AcceptorEnergies);
}

TEST_P(MaterialPresetTest, FieldTextsAreTheGeneralFormatOfTheirValues) {
    // The texts are what the number-to-text conversion writes for the preset values.
    for (const char *text : GetParam().Fields) {
        EXPECT_EQ(FormatGeneral(ParseNumber(text)), text);
    }
    // So are the catalogue's energies, whole or with a decimal.
    const MaterialPreset *preset = FindMaterial(GetParam().Name);
    ASSERT_NE(preset, nullptr);
    for (const auto &table : {preset->Donors, preset->Acceptors}) {
        for (const std::string &text : Energies(table)) {
            EXPECT_EQ(FormatGeneral(ParseNumber(text)), text);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaterialPresetTest,
    testing::Values(PresetCase{"Si",
                               {"1.17", "4.73", "636", "6", "0.33", "0.55"},
                               {"Li", "Sb", "P", "As", "Bi", "Mn", "Ag", "Pt", "Hg"},
                               {"33", "39", "45", "54", "69", "530", "330", "370", "390"},
                               {"B", "Al", "Ga", "In", "Ti", "Co", "O", "Ag", "Hg"},
                               {"45", "57", "65", "160", "260", "390", "30", "340", "360"}},
                    // Germanium's Li and Sb: 9.3 and 9.6 meV as in the standard tables (once
                    // listed as 95 and 96, which froze a Ge:Sb sample out ten times too early).
                    PresetCase{"Ge",
                               {"0.7437", "4.774", "235", "4", "0.22", "0.29"},
                               {"Li", "Sb", "P", "As", "S"},
                               {"9.3", "9.6", "12", "13", "180"},
                               {"B", "Al", "Tl", "Ga", "In"},
                               {"10", "10", "10", "11", "11"}},
                    PresetCase{
                        "GaAs",
                        {"1.519", "5.405", "204", "1", "0.067", "0.47"},
                        {"Te", "Si"},
                        {"3", "2"},
                        {"Mg", "C", "Cd", "Li", "Zn", "Mn", "Co", "Ni", "Si", "Ge", "Cr"},
                        {"12", "19", "21", "23", "24", "96", "160", "210", "26", "80", "700"}}),
    [](const testing::TestParamInfo<PresetCase> &param) { return std::string(param.param.Name); });

TEST(MaterialNamesTest, ListsTheBoxItemsInOrder) {
    const auto names = MaterialNames();
    EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()),
              (std::vector<std::string_view>{"Si", "Ge", "GaAs", "Original"}));
}

TEST(FindMaterialTest, OnlyExactNamesOfBuiltInMaterials) {
    for (const char *name :
         {"Original", "Materials", "", "si", "SI", " Si", "Si ", "GaAs\n", "gaas", "G"}) {
        EXPECT_EQ(FindMaterial(name), nullptr) << '"' << name << '"';
    }
}

struct LookupCase {
    const char *Material;
    const char *Species;
    std::optional<std::string_view> Donor;
    std::optional<std::string_view> Acceptor;
};

class CatalogueLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(CatalogueLookupTest, FindsEnergiesExactly) {
    const LookupCase &c = GetParam();
    EXPECT_EQ(FindDonorEnergy(c.Material, c.Species), c.Donor);
    EXPECT_EQ(FindAcceptorEnergy(c.Material, c.Species), c.Acceptor);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueLookupTest,
    testing::Values(
        LookupCase{"Si", "P", "45", std::nullopt}, LookupCase{"Si", "Sb", "39", std::nullopt},
        LookupCase{"Si", "B", std::nullopt, "45"}, LookupCase{"Si", "Ag", "330", "340"},
        LookupCase{"Si", "Hg", "390", "360"}, LookupCase{"Si", "Li", "33", std::nullopt},
        // Germanium's Li and Sb carry a decimal, written as typed
        LookupCase{"Ge", "Li", "9.3", std::nullopt}, LookupCase{"Ge", "Sb", "9.6", std::nullopt},
        LookupCase{"Ge", "S", "180", std::nullopt}, LookupCase{"Ge", "In", std::nullopt, "11"},
        LookupCase{"GaAs", "Te", "3", std::nullopt}, LookupCase{"GaAs", "Si", "2", "26"},
        LookupCase{"GaAs", "Li", std::nullopt, "23"}, LookupCase{"GaAs", "Cr", std::nullopt, "700"},
        // a species of another material, wrong case, blanks, placeholders
        LookupCase{"Si", "Te", std::nullopt, std::nullopt},
        LookupCase{"Si", "p", std::nullopt, std::nullopt},
        LookupCase{"Si", " ", std::nullopt, std::nullopt},
        LookupCase{"Si", "P ", std::nullopt, std::nullopt},
        LookupCase{"Si", "Donor", std::nullopt, std::nullopt},
        LookupCase{"Si", "", std::nullopt, std::nullopt},
        LookupCase{"Original", "Li", std::nullopt, std::nullopt},
        LookupCase{"Materials", "Li", std::nullopt, std::nullopt},
        LookupCase{"si", "P", std::nullopt, std::nullopt}));

TEST(ExampleInputsTest, IsTheSiliconExample) {
    RunInputs expected;
    expected.Parameters = {"10", "1000", "10", "1.17", "4.73", "636", "6", "0.33", "0.55"};
    expected.Donors = {{"Sb", "39", "1E16"}};
    expected.Acceptors = {{"B", "45", "10000000000"}};
    EXPECT_EQ(ExampleInputs(), expected);
    EXPECT_EQ(kExampleMaterial, "Si");
}

} // namespace
} // namespace veltrane
