// The material files: every shipped file loads with a source for each value, the seed presets'
// files hold exactly the built-in texts, the compiled-in copies are the files, and a bad file is
// reported with its path and line while the others load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/fileio.h"
#include "materials/materiallibrary.h"
#include "physics/inputcheck.h"
#include "physics/presets.h"

#include "coretest.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using coretest::TempFolder;

const fs::path kShipped = VELTRANE_MATERIALS;

const char *kGood = R"(name = "Testium"
[band_gap]
model = "varshni"
eg0 = { value = "1.5", source = "a paper" }
alpha = { value = 5, source = "a paper" }
beta = { value = "300", source = "a paper" }
[density_of_states]
model = "masses"
valleys = { value = "1", source = "a paper" }
electron_mass = { value = "0.1", source = "a paper" }
hole_mass = { value = "0.5", source = "a paper" }
[[dopant]]
name = "X"
kind = "donor"
energy = { value = "20", source = "a paper" }
)";

TEST(MaterialLibraryTest, EveryShippedFileLoadsWithItsSources) {
    const MaterialLibrary library = LoadMaterialLibrary(kShipped, {});
    EXPECT_TRUE(library.Problems.empty()) << library.Problems.front();
    std::size_t files = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(kShipped)) {
        files += entry.path().extension() == ".toml";
    }
    EXPECT_EQ(library.Materials.size(), files);
    ASSERT_GE(library.Materials.size(), 3u);
    EXPECT_EQ(library.Materials[0].Name, "Si");
    EXPECT_EQ(library.Materials[1].Name, "Ge");
    EXPECT_EQ(library.Materials[2].Name, "GaAs");
    for (const Material &m : library.Materials) {
        EXPECT_FALSE(m.Path.empty()) << m.Name;
        for (const auto &[key, source] : m.Sources) {
            EXPECT_FALSE(source.empty()) << m.Name << " " << key;
        }
        for (const MaterialDopant &d : m.Dopants) {
            EXPECT_FALSE(d.Source.empty()) << m.Name << " " << d.Name;
            EXPECT_EQ(d.Doping.Species, d.Name);
        }
        EXPECT_TRUE(m.Sources.count("band_gap.eg0")) << m.Name;
        // Every material runs: its texts pass the checks a run makes (alpha 0, a constant gap,
        // is refused there), read, and its models give a positive gap at 300 K.
        RunInputs inputs = ExampleInputs();
        inputs.Donors.clear();
        inputs.Acceptors.clear();
        ApplyMaterial(m, inputs);
        const CheckOutcome checked = CheckRunParameters(inputs.Parameters);
        EXPECT_TRUE(checked.Passed) << m.Name << ": " << checked.Message;
        CalculationState state;
        ReadRunInputs(state, inputs);
        EXPECT_GT(state.GapAtZero, 0) << m.Name;
    }
}

// The seed files hold the built-in texts, catalogue included, so a sample of Si, Ge or GaAs reads
// and writes as it always did; the files compiled in are the shipped files byte for byte.
TEST(MaterialLibraryTest, SeedFilesAreTheBuiltInPresets) {
    const MaterialLibrary library = LoadMaterialLibrary(kShipped, {});
    for (const std::string_view name : {"Si", "Ge", "GaAs"}) {
        const Material *file = library.Find(name);
        const Material *builtIn = BuiltInMaterial(name);
        ASSERT_NE(file, nullptr) << name;
        ASSERT_NE(builtIn, nullptr) << name;
        EXPECT_FALSE(file->Path.empty());
        RunInputs fromFile = ExampleInputs();
        RunInputs fromPreset = ExampleInputs();
        ApplyMaterial(*file, fromFile);
        ApplyMaterial(*FindMaterial(name), fromPreset.Parameters);
        EXPECT_EQ(fromFile.Parameters, fromPreset.Parameters) << name;
        EXPECT_TRUE(fromFile.Model.IsDefault()) << name;
        ASSERT_EQ(file->Dopants.size(), builtIn->Dopants.size()) << name;
        for (std::size_t k = 0; k < file->Dopants.size(); ++k) {
            EXPECT_EQ(file->Dopants[k].Name, builtIn->Dopants[k].Name) << name;
            EXPECT_EQ(file->Dopants[k].Donor, builtIn->Dopants[k].Donor) << name;
            EXPECT_EQ(file->Dopants[k].EnergyMeV, builtIn->Dopants[k].EnergyMeV) << name;
        }
    }
    std::size_t compared = 0;
    for (const EmbeddedMaterialFile &file : EmbeddedMaterialFiles()) {
        EXPECT_EQ(ReadWholeFile((kShipped / file.Name).string()), file.Text) << file.Name;
        ++compared;
    }
    EXPECT_GE(compared, 3u);
}

// Without the shipped folder the compiled-in files stand in; without any file the seed presets
// are still there, built in.
TEST(MaterialLibraryTest, MissingFoldersFallBack) {
    const TempFolder empty;
    const MaterialLibrary embedded = LoadMaterialLibrary(empty.Path / "none", {});
    const MaterialLibrary shipped = LoadMaterialLibrary(kShipped, {});
    ASSERT_EQ(embedded.Materials.size(), shipped.Materials.size());
    EXPECT_TRUE(embedded.Problems.empty());
    const MaterialLibrary none = LoadMaterialLibrary(empty.Path, {});
    ASSERT_EQ(none.Materials.size(), 3u);
    EXPECT_TRUE(none.Materials[0].Path.empty());
    EXPECT_EQ(none.Materials[2].Name, "GaAs");
}

// Each bad file is refused with its path and the line of the fault; the good file beside them
// loads, and a user's file of a shipped name replaces the shipped one.
TEST(MaterialLibraryTest, BadFilesAreReportedWithPathAndLine) {
    const TempFolder user;
    user.Write("good.toml", kGood);
    struct Bad {
        const char *File;
        std::string Text;
        int Line;
        const char *Says;
    };
    std::string noSource = kGood;
    const std::string sourced = "hole_mass = { value = \"0.5\", source = \"a paper\" }";
    noSource.replace(noSource.find(sourced), sourced.size(), "hole_mass = { value = \"0.5\" }");
    std::string badModel = kGood;
    badModel.replace(badModel.find("\"varshni\""), 9, "\"einstein\"");
    std::string badNumber = kGood;
    badNumber.replace(badNumber.find("\"20\""), 4, "\"2O\"");
    std::string acceptorG = std::string(kGood) +
                            "[[dopant]]\nname = \"Y\"\nkind = \"acceptor\"\nenergy = { value = 30, "
                            "source = \"s\" }\ndegeneracy = { value = 2, source = \"s\" }\n";
    const std::string transport = "[transport]\nmobility = \"sotoodeh\"\nsource = \"s\"\n";
    const std::string fiveForSotoodeh =
        std::string(kGood) + transport + "electrons = [1000, 10, 1e17, 0.5, 2]\nholes = [1]\n";
    const std::string minAboveMax = std::string(kGood) + transport +
                                    "electrons = [1000, 10, 1e17, 0.5, 2, 3]\n"
                                    "holes = [100, 200, 1e17, 0.5, 2, 3]\n";
    const std::vector<Bad> cases = {
        {"syntax.toml", "name = \"A\"\n[band_gap\nmodel = 1\n", 2, ""},
        {"nosource.toml", noSource, 11, "no source"},
        {"model.toml", badModel, 3, "einstein"},
        {"number.toml", badNumber, 15, "not a number"},
        {"degeneracy.toml", acceptorG, 20, "degeneracy"},
        {"noname.toml", "[band_gap]\nmodel = \"varshni\"\n", 1, "name"},
        {"sotoodehfive.toml", fiveForSotoodeh, 19, "(six numbers)"},
        {"mumin.toml", minAboveMax, 20, "MUMIN from 0 to MUMAX"},
    };
    for (const Bad &bad : cases) {
        user.Write(bad.File, bad.Text);
    }
    std::string siText = ReadWholeFile((kShipped / "si.toml").string());
    siText.replace(siText.find("\"0.55\""), 6, "\"0.81\"");
    user.Write("mysilicon.toml", siText);

    const MaterialLibrary library = LoadMaterialLibrary(kShipped, {user.Path});
    ASSERT_NE(library.Find("Testium"), nullptr);
    EXPECT_EQ(library.Find("Testium")->Alpha, "5");
    EXPECT_EQ(library.Find("Si")->HoleMass, "0.81");
    EXPECT_EQ(library.Materials[0].Name, "Si");
    ASSERT_EQ(library.Problems.size(), cases.size());
    for (const Bad &bad : cases) {
        const std::string where =
            (user.Path / bad.File).string() + ":" + std::to_string(bad.Line) + ":";
        bool found = false;
        for (const std::string &problem : library.Problems) {
            if (problem.rfind(where, 0) == 0) {
                found = true;
                EXPECT_NE(problem.find(bad.Says), std::string::npos) << problem;
            }
        }
        EXPECT_TRUE(found) << where << " among:\n" << ::testing::PrintToString(library.Problems);
    }
}

TEST(MaterialLibraryTest, UserFolderFollowsXdgDataHome) {
    const char *saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", "/somewhere/data", 1);
    EXPECT_EQ(UserMaterialFolder(), fs::path("/somewhere/data/veltrane/materials"));
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: ignored, as the XDG rules say
    EXPECT_NE(UserMaterialFolder(), fs::path("relative/veltrane/materials"));
    if (saved != nullptr) {
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
} // namespace veltrane
