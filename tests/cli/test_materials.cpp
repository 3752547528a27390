// materials, new and the heavy-doping options, from the outside: what the program prints and
// writes against the core's library and calculations.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "clitest.h"
#include "io/datafile.h"
#include "materials/materiallibrary.h"
#include "physics/presets.h"
#include "physics/samplestate.h"

namespace {

class MaterialsCliTest : public CliHarness {};

TEST_F(MaterialsCliTest, ListsEveryMaterialWithItsSources) {
    const Outcome json = Cli({"materials", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    const nlohmann::json list = nlohmann::json::parse(json.Out);
    const veltrane::MaterialLibrary &library = veltrane::Materials();
    ASSERT_EQ(list.size(), library.Materials.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
        const veltrane::Material &m = library.Materials[k];
        EXPECT_EQ(list[k]["name"], m.Name);
        EXPECT_EQ(list[k]["dopants"].size(), m.Dopants.size()) << m.Name;
        EXPECT_FALSE(list[k]["sources"].empty()) << m.Name;
    }
    EXPECT_EQ(list[0]["name"], "Si");
    EXPECT_EQ(list[0]["band_gap"]["eg0"], "1.17");
    const Outcome table = Cli({"materials"});
    ASSERT_EQ(table.Status, 0) << table.Err;
    for (const veltrane::Material &m : library.Materials)
        EXPECT_NE(table.Out.find(m.Name + "\n"), std::string::npos) << m.Name;
}

// new writes what File -> Open reads back: the seed preset with the example's dopants is the
// example's inputs, and a library material's catalogue gives the energies.
TEST_F(MaterialsCliTest, NewWritesTheInputsItWasGiven) {
    const std::string path = (dir_ / "example.txt").string();
    const Outcome example = Cli({"new", "--material", "Si", "--donor", "Sb:1E16", "--acceptor",
                                 "B:10000000000", "--output", path});
    ASSERT_EQ(example.Status, 0) << example.Err;
    const veltrane::ParsedDataFile read = veltrane::ParseDataFile(ReadBytes(path));
    EXPECT_EQ(read.Material, "Si");
    EXPECT_EQ(read.Inputs, veltrane::ExampleInputs());

    const Outcome gan =
        Cli({"new", "--material", "GaN", "--acceptor", "Mg:1e19", "--donor", "Si:1e17", "--donor",
             "X:45:2e16", "--from", "100", "--to", "500", "--step", "50"});
    ASSERT_EQ(gan.Status, 0) << gan.Err;
    const veltrane::ParsedDataFile galliumNitride = veltrane::ParseDataFile(gan.Out);
    EXPECT_EQ(galliumNitride.Material, "GaN");
    ASSERT_EQ(galliumNitride.Inputs.Donors.size(), 2u);
    EXPECT_EQ(galliumNitride.Inputs.Donors[1], (veltrane::DopantEntry{"X", "45", "2e16"}));
    EXPECT_EQ(galliumNitride.Inputs.Acceptors[0].Energy,
              veltrane::Materials().Find("GaN")->Dopants[2].EnergyMeV);
    EXPECT_EQ(galliumNitride.Inputs.Parameters.Step, "50");

    struct Refusal {
        std::vector<std::string> Args;
        int Status;
        const char *Says;
    };
    const std::vector<Refusal> refusals = {
        {{"new", "--material", "Unobtainium"}, 1, "no material named"},
        {{"new", "--material", "Si", "--donor", "Zz:1e15"}, 1, "Zz:ENERGY:1e15"},
        {{"new", "--material", "Si", "--donor", "P"}, 2, "NAME:DENSITY"},
        {{"new", "--material", "Si", "--donor", "P:lots"}, 1, "not a number"},
        {{"new", "--donor", "P:1e15"}, 2, "--material"},
    };
    for (const Refusal &r : refusals) {
        const Outcome outcome = Cli(r.Args);
        EXPECT_EQ(outcome.Status, r.Status) << r.Args.back();
        EXPECT_NE(outcome.Err.find(r.Says), std::string::npos) << outcome.Err;
        EXPECT_TRUE(outcome.Out.empty());
    }
}

// The options reach the calculation: state --json with them is the core's state of the inputs
// with those models, and a name the options do not know is a usage error.
TEST_F(MaterialsCliTest, HeavyDopingOptionsReachTheState) {
    const std::string path = (dir_ / "p.txt").string();
    ASSERT_EQ(
        Cli({"new", "--material", "Si (Altermatt 2006)", "--donor", "P:1e19", "--output", path})
            .Status,
        0);
    veltrane::ParsedDataFile file = veltrane::ParseDataFile(ReadBytes(path));
    veltrane::ApplyMaterial(*veltrane::Materials().Find(file.Material), file.Inputs);
    struct Case {
        std::vector<std::string> Options;
        veltrane::IonisationModel Ionisation;
        bool Narrowing;
    };
    const std::vector<Case> cases = {
        {{}, veltrane::IonisationModel::Constant, false},
        {{"--ionisation", "altermatt"}, veltrane::IonisationModel::Altermatt, false},
        {{"--ionisation", "altermatt", "--band-gap-narrowing", "on"},
         veltrane::IonisationModel::Altermatt,
         true},
        {{"--band-gap-narrowing", "off"}, veltrane::IonisationModel::Constant, false},
    };
    double constantFraction = 0;
    for (const Case &c : cases) {
        std::vector<std::string> args = {"state", path, "--temperature", "300", "--json"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const Outcome outcome = Cli(args);
        ASSERT_EQ(outcome.Status, 0) << outcome.Err;
        const nlohmann::json json = nlohmann::json::parse(outcome.Out);
        veltrane::RunInputs inputs = file.Inputs;
        inputs.Model.Ionisation = c.Ionisation;
        inputs.Model.GapNarrowing = c.Narrowing;
        const veltrane::SampleState s =
            veltrane::StateAt(inputs, 300, veltrane::CarrierStatistics::Boltzmann);
        EXPECT_EQ(json["fermi_level"].get<double>(), s.FermiLevel);
        EXPECT_EQ(json["band_gap"].get<double>(), s.BandGap);
        EXPECT_EQ(json["donors"][0]["ionised_fraction"].get<double>(), s.Donors[0].IonisedFraction);
        if (c.Options.empty()) {
            constantFraction = s.Donors[0].IonisedFraction;
        } else if (c.Ionisation == veltrane::IonisationModel::Altermatt) {
            EXPECT_GT(s.Donors[0].IonisedFraction, constantFraction + 0.05);
        }
    }
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--ionisation", "mott"},
          std::vector<std::string>{"--band-gap-narrowing", "yes"}}) {
        std::vector<std::string> args = {"state", path, "--temperature", "300"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(Cli(args).Status, 2) << bad[1];
    }
}

// A data file's section of models and options is the sample's own: every command that reads
// the file follows it where its options do not say otherwise. A file whose section chose the
// models computes exactly what the options would choose for the same sample without them.
TEST_F(MaterialsCliTest, TheFilesChoicesHoldUnlessAnOptionSaysOtherwise) {
    const std::string chosen = (dir_ / "chosen.txt").string();
    const std::string plain = (dir_ / "plain.txt").string();
    const std::vector<std::string> sample = {"new",     "--material", "Si (Altermatt 2006)",
                                             "--donor", "P:2e18",     "--acceptor",
                                             "B:1e17",  "--to",       "400"};
    std::vector<std::string> withChoices = sample;
    withChoices.insert(withChoices.end(),
                       {"--ionisation", "altermatt", "--band-gap-narrowing", "on", "--mobility",
                        "arora", "--scattering-density", "total", "--output", chosen});
    ASSERT_EQ(Cli(withChoices).Status, 0);
    std::vector<std::string> without = sample;
    without.insert(without.end(), {"--output", plain});
    ASSERT_EQ(Cli(without).Status, 0);
    const veltrane::ParsedDataFile file = veltrane::ParseDataFile(ReadBytes(chosen));
    ASSERT_TRUE(file.HasSection);
    EXPECT_EQ(file.Inputs.Model.Ionisation, veltrane::IonisationModel::Altermatt);
    EXPECT_TRUE(file.Inputs.Model.GapNarrowing);
    EXPECT_EQ(file.Transport.Model, veltrane::transport::MobilityModel::Arora);

    const std::vector<std::string> fileChoices = {
        "--ionisation", "altermatt", "--band-gap-narrowing", "on",
        "--mobility",   "arora",     "--scattering-density", "total"};
    struct Case {
        const char *Label;
        std::vector<std::string> Command; // the command, then what follows the input file
        std::vector<std::string> Given;   // on the command line with the file of choices
        std::vector<std::string> Same;    // what the plain file needs for the same output
    };
    const auto plus = [&](std::vector<std::string> a, const std::vector<std::string> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> state = {"state", "--temperature", "300", "--json",
                                            "--transport"};
    const std::vector<Case> cases = {
        {"state, the file's choices", state, {}, fileChoices},
        {"state, ionisation given",
         state,
         {"--ionisation", "constant"},
         {"--band-gap-narrowing", "on", "--mobility", "arora", "--scattering-density", "total"}},
        {"state, narrowing given",
         state,
         {"--band-gap-narrowing", "off"},
         {"--ionisation", "altermatt", "--mobility", "arora", "--scattering-density", "total"}},
        {"state, mobility given",
         state,
         {"--mobility", "masetti"},
         {"--ionisation", "altermatt", "--band-gap-narrowing", "on", "--mobility", "masetti",
          "--scattering-density", "total"}},
        {"run --csv", {"run", "--csv", "--transport"}, {}, fileChoices},
        {"doping",
         {"doping", "--species", "donor:1", "--from", "1e16", "--to", "1e19", "--per-decade", "2",
          "--temperature", "250", "--csv", "--transport"},
         {},
         fileChoices},
        {"map",
         {"map", "--species", "acceptor:1", "--from", "1e16", "--to", "1e18", "--per-decade", "1",
          "--temperatures", "200:300:50"},
         {},
         {"--ionisation", "altermatt", "--band-gap-narrowing", "on"}},
        {"resistivity",
         {"resistivity", "--species", "donor:1", "--density", "5e18", "--temperature", "300",
          "--json"},
         {},
         fileChoices},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        const std::vector<std::string> rest(c.Command.begin() + 1, c.Command.end());
        const Outcome fromFile = Cli(plus(plus({c.Command[0], chosen}, rest), c.Given));
        const Outcome fromOptions = Cli(plus(plus({c.Command[0], plain}, rest), c.Same));
        ASSERT_EQ(fromFile.Status, 0) << fromFile.Err;
        ASSERT_EQ(fromOptions.Status, 0) << fromOptions.Err;
        EXPECT_EQ(fromFile.Out, fromOptions.Out);
        // ... and the choices change what is computed.
        EXPECT_NE(fromFile.Out, Cli(plus({c.Command[0], plain}, rest)).Out);
    }

    // run carries the section on to the file it writes, with what its options chose.
    const Outcome rerun = Cli({"run", chosen, "--ionisation", "pearson-bardeen"});
    ASSERT_EQ(rerun.Status, 0) << rerun.Err;
    const veltrane::ParsedDataFile written = veltrane::ParseDataFile(rerun.Out);
    EXPECT_EQ(written.Inputs.Model.Ionisation, veltrane::IonisationModel::PearsonBardeen);
    EXPECT_TRUE(written.Inputs.Model.GapNarrowing);
    EXPECT_EQ(written.Transport, file.Transport);
    EXPECT_EQ(written.Definition, file.Definition);
    // new refuses a choice the material refuses, before anything is written.
    const Outcome refused = Cli(plus(sample, {"--mobility", "sotoodeh"}));
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("GaAs"), std::string::npos) << refused.Err;
    EXPECT_TRUE(refused.Out.empty());
}

} // namespace
