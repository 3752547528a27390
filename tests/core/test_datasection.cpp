// The data file's section of models and options: a sample that reads more than the nine
// parameters (a library material's own models, heavy-doping options, transport choices) writes
// it after the table and reads it back to the same inputs, the same models and the same rows to
// the last bit, also where the library no longer holds the material; a sample of the nine
// parameters with the defaults writes the bytes it always did; a broken section is refused with
// its line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "io/datafile.h"
#include "io/fileio.h"
#include "materials/materiallibrary.h"
#include "materials/materialwriter.h"
#include "materials/samplemodel.h"
#include "physics/presets.h"
#include "transport/transport.h"

#include "coretest.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
namespace vt = transport;
using coretest::Collector;
using coretest::TempFolder;

const fs::path kShipped = VELTRANE_MATERIALS;
const std::string kDataDir = VELTRANE_TEST_DATA;

std::vector<ResultRecord> Rows(const RunInputs &inputs) {
    Collector collector;
    CalculateCarriers(inputs, collector);
    return collector.Records;
}

// Every number of every row, compared as the same double.
void ExpectSameRows(const std::vector<ResultRecord> &a, const std::vector<ResultRecord> &b,
                    const std::string &label) {
    ASSERT_EQ(a.size(), b.size()) << label;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Temperature, b[i].Temperature) << label << " row " << i;
        EXPECT_EQ(a[i].ElectronDensity, b[i].ElectronDensity) << label << " row " << i;
        EXPECT_EQ(a[i].HoleDensity, b[i].HoleDensity) << label << " row " << i;
        EXPECT_EQ(a[i].FermiLevel, b[i].FermiLevel) << label << " row " << i;
        EXPECT_EQ(a[i].BandGap, b[i].BandGap) << label << " row " << i;
    }
}

// A user's material with its own Caughey-Thomas mobility, a heavy-doping parameter and a source
// beyond CP932 (the section escapes it).
const char *kUserMaterial = R"(name = "Testium"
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
[transport]
mobility = "caughey-thomas"
source = "Pässler's colleague, private communication"
electrons = [5000, 100, 1e17, 0.7, -2.0]
holes = [400, 20, 2e17, 0.6, -2.2]
[[dopant]]
name = "X"
kind = "donor"
energy = { value = "20", source = "a paper" }
heavy_doping = { pearson_bardeen_alpha = 3.1e-8, source = "another paper" }
)";

struct Sample {
    std::string Material;
    const veltrane::Material *Definition = nullptr;
    RunInputs Inputs;
    vt::TransportOptions Transport;
};

// The inputs a front end runs for a sample of `definition`'s material (or a typed one).
Sample SampleOf(const std::string &name, const Material *definition) {
    Sample sample;
    sample.Material = name;
    sample.Definition = definition;
    sample.Inputs = ExampleInputs();
    if (definition != nullptr) {
        ApplyMaterial(*definition, sample.Inputs);
    }
    return sample;
}

std::string Compose(const Sample &sample, const std::vector<ResultRecord> &rows) {
    DataFileContents contents;
    contents.Material = sample.Material;
    contents.Inputs = sample.Inputs;
    contents.Results = rows;
    contents.Definition = sample.Definition;
    contents.Transport = sample.Transport;
    return ComposeDataFile(contents);
}

// What a front end reads from the file: the inputs with the models of the file's material.
RunInputs Reread(const ParsedDataFile &file, const MaterialLibrary &library) {
    RunInputs inputs = file.Inputs;
    inputs.Model = SampleModel(SampleMaterial(file, library), inputs);
    return inputs;
}

TEST(DataSectionTest, RoundTripsGiveTheSameInputsModelsAndRows) {
    const MaterialLibrary &library = Materials();
    const Material *si2014 = library.Find("Si (2014)");
    const Material *altermatt = library.Find("Si (Altermatt 2006)");
    const Material *gan = library.Find("GaN");
    ASSERT_NE(si2014, nullptr);
    ASSERT_NE(altermatt, nullptr);
    ASSERT_NE(gan, nullptr);

    struct Case {
        std::string Label;
        Sample Saved;
        bool WithMaterial;
    };
    std::vector<Case> cases;
    cases.push_back({"Si (2014), its own models", SampleOf("Si (2014)", si2014), true});
    {
        Sample s = SampleOf("Si (Altermatt 2006)", altermatt);
        s.Inputs.Donors = {{"P", "45.5", "3e18"}};
        s.Inputs.Acceptors = {{"B", "44.39", "1e17"}};
        s.Inputs.Model.Ionisation = IonisationModel::Altermatt;
        s.Inputs.Model.GapNarrowing = true;
        s.Inputs.Statistics = CarrierStatistics::FermiDirac;
        cases.push_back({"heavy doping on, Fermi-Dirac", s, true});
    }
    {
        Sample s = SampleOf("Si (2014)", si2014);
        s.Inputs.Parameters.HoleMass = "0.81"; // edited: only the catalogue's parameters stay
        s.Inputs.Donors = {{"P", "45.5", "5e18"}};
        s.Inputs.Model.Ionisation = IonisationModel::Altermatt;
        cases.push_back({"Si (2014) with an edited field", s, true});
    }
    {
        Sample s = SampleOf("Si", library.Find("Si"));
        s.Inputs.Model.Ionisation = IonisationModel::PearsonBardeen;
        s.Transport.Model = vt::MobilityModel::Arora;
        s.Transport.Scattering = vt::ScatteringDensity::Total;
        s.Transport.Factors = {1.18, 1.1};
        cases.push_back({"seed preset, options and transport choices", s, false});
    }
    {
        Sample s = SampleOf("Original", nullptr);
        s.Inputs.Parameters.GapAtZero = "1.42";
        s.Transport.Model = vt::MobilityModel::CaugheyThomas;
        s.Transport.Parameters =
            vt::CaugheyThomasPair{{8000, 0.1, 1e17, 0.3, -2.1}, {400, 0.1, 1e17, 1.0 / 3, -2.2}};
        cases.push_back({"typed material, typed mobility numbers", s, false});
    }
    {
        Sample s = SampleOf("GaN", gan);
        s.Inputs.Acceptors = {{"Mg", "160", "1e19"}};
        cases.push_back({"GaN, nine parameters but a library material", s, true});
    }

    // The library the file is read with holds the seed presets only: each file stands alone.
    // (An empty folder: a missing one would bring in the copies compiled into the program.)
    const TempFolder empty;
    const MaterialLibrary seedsOnly = LoadMaterialLibrary(empty.Path, {});
    ASSERT_EQ(seedsOnly.Materials.size(), 3U);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        const RunInputs runInputs = [&] {
            RunInputs inputs = c.Saved.Inputs;
            inputs.Model = SampleModel(c.Saved.Definition, inputs);
            return inputs;
        }();
        const std::vector<ResultRecord> rows = Rows(runInputs);
        const std::string bytes = Compose(c.Saved, rows);
        ASSERT_NE(bytes.find("\r\n-------Models and options-------\r\n"), std::string::npos);
        EXPECT_TRUE(bytes.ends_with("\r\n---------Models end---------\r\n"));
        // The table and everything before it are the bytes a file without a section has.
        Sample plain = c.Saved;
        plain.Definition = nullptr;
        plain.Inputs.Model = {};
        plain.Transport = {};
        EXPECT_TRUE(bytes.starts_with(Compose(plain, rows)));

        const ParsedDataFile file = ParseDataFile(bytes);
        EXPECT_TRUE(file.HasSection);
        EXPECT_EQ(file.Material, c.Saved.Material);
        EXPECT_EQ(file.Inputs.Parameters, c.Saved.Inputs.Parameters);
        EXPECT_EQ(file.Inputs.Donors, c.Saved.Inputs.Donors);
        EXPECT_EQ(file.Inputs.Acceptors, c.Saved.Inputs.Acceptors);
        EXPECT_EQ(file.Inputs.Statistics, c.Saved.Inputs.Statistics);
        EXPECT_EQ(file.Inputs.Model.Ionisation, c.Saved.Inputs.Model.Ionisation);
        EXPECT_EQ(file.Inputs.Model.GapNarrowing, c.Saved.Inputs.Model.GapNarrowing);
        EXPECT_EQ(file.Transport, c.Saved.Transport);
        ASSERT_EQ(file.Definition.has_value(), c.WithMaterial);
        if (c.WithMaterial) {
            Material expected = *c.Saved.Definition;
            expected.Path.clear();
            EXPECT_EQ(*file.Definition, expected);
        }

        const RunInputs reread = Reread(file, seedsOnly);
        EXPECT_EQ(reread, runInputs);
        ExpectSameRows(Rows(reread), rows, c.Label);
    }
}

TEST(DataSectionTest, NineParametersWithDefaultsWriteNoSection) {
    // Every seed preset of the library, its texts unchanged: the golden bytes, whether the
    // writer is given the library's definition or none.
    const std::string golden = ReadWholeFile(kDataDir + "/example.txt");
    const ParsedDataFile example = ParseDataFile(golden);
    EXPECT_FALSE(example.HasSection);
    for (const std::string name : {"Si", "Ge", "GaAs"}) {
        SCOPED_TRACE(name);
        const Material *preset = Materials().Find(name);
        ASSERT_NE(preset, nullptr);
        Sample sample = SampleOf(name, preset);
        sample.Inputs.Model = SampleModel(preset, sample.Inputs);
        EXPECT_FALSE(SectionFor(name, preset, sample.Inputs, {}).has_value());
        const std::vector<ResultRecord> rows = Rows(sample.Inputs);
        Sample none = sample;
        none.Definition = nullptr;
        EXPECT_EQ(Compose(sample, rows), Compose(none, rows));
        EXPECT_EQ(Compose(sample, rows).find("Models and options"), std::string::npos);
    }
    {
        Sample sample;
        sample.Material = std::string(kExampleMaterial);
        sample.Definition = Materials().Find("Si");
        sample.Inputs = example.Inputs;
        DataFileContents contents;
        contents.Material = sample.Material;
        contents.Inputs = sample.Inputs;
        contents.Definition = sample.Definition;
        Collector run;
        CalculateCarriers(sample.Inputs, run);
        contents.Results = run.Records;
        contents.Majority = run.Texts.Majority;
        contents.Minority = run.Texts.Minority;
        contents.Type = run.Texts.Type;
        EXPECT_EQ(ComposeDataFile(contents), golden);
    }
    // One option away from the defaults, and the section is there.
    Sample sample = SampleOf("Si", Materials().Find("Si"));
    sample.Transport.Scattering = vt::ScatteringDensity::Total;
    const std::optional<DataSection> section =
        SectionFor("Si", sample.Definition, sample.Inputs, sample.Transport);
    ASSERT_TRUE(section.has_value());
    EXPECT_FALSE(section->Definition.has_value()); // Si's models are the built-in preset's
}

TEST(DataSectionTest, AFileStandsAloneWhenTheLibraryLostItsMaterial) {
    const TempFolder user;
    user.Write("testium.toml", kUserMaterial);
    const MaterialLibrary withIt = LoadMaterialLibrary(kShipped, {user.Path});
    ASSERT_TRUE(withIt.Problems.empty()) << ::testing::PrintToString(withIt.Problems);
    const Material *testium = withIt.Find("Testium");
    ASSERT_NE(testium, nullptr);

    Sample saved = SampleOf("Testium", testium);
    saved.Inputs.Donors = {{"X", "20", "1e18"}};
    saved.Inputs.Model.Ionisation = IonisationModel::PearsonBardeen;
    const RunInputs runInputs = [&] {
        RunInputs inputs = saved.Inputs;
        inputs.Model = SampleModel(testium, inputs);
        return inputs;
    }();
    ASSERT_FALSE(runInputs.Model.Dopants.empty());
    const std::vector<ResultRecord> rows = Rows(runInputs);
    const std::string bytes = Compose(saved, rows);
    // The source beyond CP932 travels as an escape, the file stays Shift-JIS.
    EXPECT_NE(bytes.find("P\\u00E4ssler"), std::string::npos);

    const MaterialLibrary without = LoadMaterialLibrary(kShipped, {});
    ASSERT_EQ(without.Find("Testium"), nullptr);
    const ParsedDataFile file = ParseDataFile(bytes);
    const Material *definition = SampleMaterial(file, without);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->Sources.at("transport.mobility"),
              "P\u00e4ssler's colleague, private communication");
    const RunInputs reread = Reread(file, without);
    EXPECT_EQ(reread, runInputs);
    ExpectSameRows(Rows(reread), rows, "Testium");

    // The mobility is the material's own, as with the library that held it; without the
    // section's definition the sample would be a typed material with no mobility at all.
    CalculationState run;
    ReadRunInputs(run, reread);
    const vt::TransportSetup fromFile(file.Material, reread, file.Transport, definition);
    const vt::TransportSetup fromLibrary(file.Material, reread, {}, testium);
    EXPECT_EQ(fromFile.Model(), vt::MobilityModel::CaugheyThomas);
    const vt::TransportQuantities a = vt::TransportAt(fromFile, run, rows[29]);
    const vt::TransportQuantities b = vt::TransportAt(fromLibrary, run, rows[29]);
    EXPECT_EQ(a.ElectronMobility, b.ElectronMobility);
    EXPECT_EQ(a.HoleMobility, b.HoleMobility);
    EXPECT_THROW(vt::TransportSetup(file.Material, reread, {}, nullptr), vt::TransportError);

    // The library's newer version of the material does not replace the file's.
    std::string edited = kUserMaterial;
    edited.replace(edited.find("\"0.1\""), 5, "\"0.2\"");
    user.Write("testium.toml", edited);
    const MaterialLibrary changed = LoadMaterialLibrary(kShipped, {user.Path});
    EXPECT_EQ(SampleMaterial(file, changed)->ElectronMass, "0.1");

    // A section whose material is not the one the file names (the material line edited by
    // hand) does not decide the sample's models.
    std::string renamed = bytes;
    renamed.replace(renamed.find("Material: Testium"), 17, "Material: Original");
    const ParsedDataFile typed = ParseDataFile(renamed);
    EXPECT_EQ(SampleMaterial(typed, without), nullptr);
}

TEST(DataSectionTest, EveryShippedMaterialReadsBackFromItsText) {
    const TempFolder user;
    user.Write("testium.toml", kUserMaterial);
    const MaterialLibrary library = LoadMaterialLibrary(kShipped, {user.Path});
    for (const Material &material : library.Materials) {
        SCOPED_TRACE(material.Name);
        const std::string text = MaterialFileText(material);
        for (const char c : text) {
            ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "not plain ASCII: " << text;
        }
        Material expected = material;
        expected.Path = "again.toml";
        EXPECT_EQ(ParseMaterialFile(text, "again.toml"), expected) << text;
    }
}

// A file with a section of `lines` (each without its line end), after the golden example.
std::string WithSection(const std::vector<std::string> &lines, bool ended = true) {
    std::string bytes = ReadWholeFile(kDataDir + "/example.txt");
    bytes += "-------Models and options-------\r\n";
    for (const std::string &line : lines) {
        bytes += line + "\r\n";
    }
    if (ended) {
        bytes += "---------Models end---------\r\n";
    }
    return bytes;
}

TEST(DataSectionTest, ABrokenSectionIsRefusedWithItsLine) {
    // The golden example has 124 lines; the marker is line 125, the section's first line 126.
    const std::size_t first = 126;
    struct Broken {
        const char *Label;
        std::string Bytes;
        std::size_t Line;
        const char *Says;
    };
    const std::vector<Broken> cases = {
        {"not TOML", WithSection({"ionisation = \"altermatt\"", "band_gap_narrowing = tru"}),
         first + 1, "not valid TOML"},
        {"unknown key", WithSection({"ionisation = \"altermatt\"", "", "colour = \"blue\""}),
         first + 2, "unknown key \"colour\""},
        {"unknown transport key",
         WithSection({"[transport]", "mobility = \"arora\"", "temperature = 300"}), first + 2,
         "unknown key \"temperature\""},
        {"unknown model", WithSection({"ionisation = \"mott\""}), first, "\"ionisation\" is"},
        {"narrowing not a truth value", WithSection({"band_gap_narrowing = \"on\""}), first,
         "true or false"},
        {"Hall factor not positive", WithSection({"[transport]", "hall_factors = [1.18, 0]"}),
         first + 1, "positive"},
        {"four mobility numbers",
         WithSection({"[transport]",
                      "mobility_parameters = { electrons = [1, 2, 3, 4], holes = [1, 2, 3, 4, "
                      "5] }"}),
         first + 1, "5 numbers"},
        {"material without a source",
         WithSection({"[material]", "name = \"Testium\"", "[material.band_gap]",
                      "model = \"varshni\"", "eg0 = { value = \"1.5\" }"}),
         first + 4, "no source"},
        {"no end marker", WithSection({"ionisation = \"altermatt\""}, false), first + 1,
         "Models end"},
        {"not Shift-JIS", WithSection({"ionisation = \"\x82\""}), first, "Shift-JIS"},
    };
    for (const Broken &c : cases) {
        SCOPED_TRACE(c.Label);
        try {
            (void)ParseDataFile(c.Bytes);
            ADD_FAILURE() << "read without complaint";
        } catch (const ParseError &error) {
            EXPECT_EQ(error.Line(), c.Line) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.Says), std::string::npos) << error.what();
        }
    }
    // A section whose keys all read is taken as written, also with Japanese text in it.
    const ParsedDataFile file =
        ParseDataFile(WithSection({"ionisation = \"pearson-bardeen\"", "[transport]",
                                   "scattering_density = \"total\" # \x93\xfa\x96\x7b"}));
    EXPECT_EQ(file.Inputs.Model.Ionisation, IonisationModel::PearsonBardeen);
    EXPECT_EQ(file.Transport.Scattering, vt::ScatteringDensity::Total);
}

} // namespace
} // namespace veltrane
