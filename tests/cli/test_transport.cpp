// Transport from the command line, run as a user would: the columns that run, doping and map
// append, the state's transport, the resistivity command both ways, and what each refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "clitest.h"
#include "io/csvfile.h"
#include "io/datafile.h"
#include "physics/dopingsweep.h"
#include "transport/transporttext.h"

namespace {

namespace fs = std::filesystem;
namespace vt = veltrane::transport;

const std::string kExample = kDataDir + "/example.txt";
// Silicon, P 45 meV at 1E15 and B 45 meV at 1E14 (a compensated n-type sample), 50..600 K.
const std::string kCompensated = kDataDir + "/compensated_si.txt";

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    return lines;
}

class TransportCliTest : public CliHarness {
  protected:
    // The example file with another material name (a typed material for "Original").
    std::string WithMaterial(const std::string &material) {
        std::string bytes = ReadBytes(kExample);
        const std::string from = "Material: Si\r\n";
        bytes.replace(bytes.find(from), from.size(), "Material: " + material + "\r\n");
        const fs::path path = dir_ / (material + ".txt");
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

// Collects what a run publishes.
class RowCollector : public veltrane::SweepPublisher {
  public:
    std::vector<veltrane::ResultRecord> Rows;
    void Classification(veltrane::SampleType) override {}
    void Progress(double, double, double) override {}
    void Row(const veltrane::ResultRecord &record) override { Rows.push_back(record); }
    void Completion() override {}
};

std::string Cells(const vt::TransportQuantities &q) {
    std::string cells = "\n";
    vt::AppendTransportCsvCells(cells, q);
    return cells.substr(0, cells.size() - 1);
}

TEST_F(TransportCliTest, RunAppendsTheColumnsOfEveryRowsState) {
    const Outcome plain = Cli({"run", kExample, "--csv"});
    const Outcome outcome = Cli({"run", kExample, "--csv", "--transport", "--mobility", "arora",
                                 "--hall-factors", "1.1,0.9", "--scattering-density", "total"});
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    const std::vector<std::string> lines = Lines(outcome.Out);
    const std::vector<std::string> before = Lines(plain.Out);
    ASSERT_EQ(lines.size(), before.size());
    std::string header(veltrane::kCsvHeader);
    header.pop_back();
    EXPECT_EQ(lines[0], header + ",mu_n[cm^2/Vs],mu_p[cm^2/Vs],sigma[S/cm],rho[Ohm cm],"
                                 "R_H[cm^3/C],mu_H[cm^2/Vs],n_H[cm^-3]");

    // The rows' own numbers, then the core's transport at each published state.
    const veltrane::ParsedDataFile file = veltrane::ParseDataFile(ReadBytes(kExample));
    RowCollector rows;
    const veltrane::CarrierRun run(file.Inputs);
    ASSERT_TRUE(run.Publish(rows));
    vt::TransportOptions options;
    options.Model = vt::MobilityModel::Arora;
    options.Scattering = vt::ScatteringDensity::Total;
    options.Factors = {1.1, 0.9};
    const vt::TransportSetup setup("Si", file.Inputs, options);
    const std::vector<vt::TransportQuantities> transport =
        vt::TransportRows(setup, run.Inputs(), rows.Rows);
    ASSERT_EQ(transport.size() + 1, lines.size());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], before[i] + Cells(transport[i - 1])) << i;
    }
    // 10 K to 1000 K leaves Arora's fitted range on both sides.
    EXPECT_EQ(outcome.Err, "veltrane-cli: warning: The Arora 1982 mobility model is fitted from "
                           "250 K to 500 K: the transport below 250 K and above 500 K "
                           "extrapolates it\n");
}

TEST_F(TransportCliTest, StateAddsTheTransportObjectAndLines) {
    const Outcome json = Cli({"state", kExample, "--temperature", "300", "--transport", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    EXPECT_EQ(json.Err, "");
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json.Out);
    const nlohmann::ordered_json &transport = parsed.at("transport");
    std::vector<std::string> keys;
    for (const auto &item : transport.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"model", "scattering_density", "electron_mobility",
                                        "hole_mobility", "conductivity", "resistivity",
                                        "hall_coefficient", "hall_mobility", "hall_density"}));
    EXPECT_EQ(transport.at("model"), "masetti");
    // An n-type sample: R_H = -1/(q n) and mu_H = mu_n, from the state's own n.
    const double n = parsed.at("n").get<double>();
    EXPECT_NEAR(transport.at("hall_coefficient").get<double>() * 1.60218e-19 * n, -1, 1e-9);
    EXPECT_NEAR(transport.at("hall_mobility").get<double>() /
                    transport.at("electron_mobility").get<double>(),
                1, 1e-9);
    EXPECT_NEAR(transport.at("scattering_density").at("donors").get<double>() /
                    parsed.at("donors")[0].at("ionised_density").get<double>(),
                1, 1e-12);
    // Without --transport the object is not there at all.
    const Outcome without = Cli({"state", kExample, "--temperature", "300", "--json"});
    EXPECT_FALSE(nlohmann::json::parse(without.Out).contains("transport"));

    const Outcome table = Cli({"state", kExample, "--temperature", "300", "--transport"});
    ASSERT_EQ(table.Status, 0) << table.Err;
    const Outcome plain = Cli({"state", kExample, "--temperature", "300"});
    EXPECT_EQ(table.Out.substr(0, plain.Out.size()), plain.Out);
    EXPECT_NE(table.Out.find("\nTransport: Masetti 1983 (electrons: P set, holes: B set), "
                             "ionised scattering density\n"),
              std::string::npos)
        << table.Out;
    EXPECT_NE(table.Out.find("  Resistivity rho           " +
                             vt::TransportCell(transport.at("resistivity").get<double>())),
              std::string::npos)
        << table.Out;
}

TEST_F(TransportCliTest, DopingAndMapAppendTheColumnsOfEachPoint) {
    const Outcome doping =
        Cli({"doping", kCompensated, "--species", "acceptor:1", "--from", "1E13", "--to", "1E17",
             "--per-decade", "2", "--temperature", "300", "--csv", "--transport"});
    ASSERT_EQ(doping.Status, 0) << doping.Err;
    const Outcome plain =
        Cli({"doping", kCompensated, "--species", "acceptor:1", "--from", "1E13", "--to", "1E17",
             "--per-decade", "2", "--temperature", "300", "--csv"});
    const std::vector<std::string> lines = Lines(doping.Out);
    const std::vector<std::string> before = Lines(plain.Out);
    ASSERT_EQ(lines.size(), 10u);
    ASSERT_EQ(before.size(), lines.size());
    EXPECT_EQ(
        lines[0],
        before[0] +
            std::string(vt::kTransportCsvColumns).substr(0, vt::kTransportCsvColumns.size() - 1));
    const veltrane::ParsedDataFile file = veltrane::ParseDataFile(ReadBytes(kCompensated));
    const veltrane::DopingSweep sweep(file.Inputs, {veltrane::DopantList::Acceptors, 0},
                                      {1e13, 1e17, 2}, 300);
    const vt::TransportSetup setup("Si", file.Inputs, {});
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const veltrane::DopingPoint point = sweep.Compute(i - 1);
        EXPECT_EQ(lines[i], before[i] + Cells(vt::TransportAt(setup, sweep.StateAt(point.Density),
                                                              point.Record)))
            << i;
    }

    const Outcome map =
        Cli({"map", kCompensated, "--species", "acceptor:1", "--from", "1E14", "--to", "1E16",
             "--per-decade", "1", "--temperatures", "300:400:50", "--csv", "--transport"});
    ASSERT_EQ(map.Status, 0) << map.Err;
    const std::vector<std::string> mapLines = Lines(map.Out);
    ASSERT_EQ(mapLines.size(), 1u + 3 * 3);
    EXPECT_EQ(mapLines[0].substr(0, 15), "Temperature[K],");
    EXPECT_NE(mapLines[0].find(",rho[Ohm cm],"), std::string::npos);
}

TEST_F(TransportCliTest, ResistivityForwardAndInverseRoundTrip) {
    const Outcome forward = Cli({"resistivity", kCompensated, "--species", "acceptor:1",
                                 "--density", "3E16", "--temperature", "300", "--json"});
    ASSERT_EQ(forward.Status, 0) << forward.Err;
    const nlohmann::ordered_json point = nlohmann::ordered_json::parse(forward.Out);
    std::vector<std::string> keys;
    for (const auto &item : point.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"temperature", "species", "density", "resistivity",
                                              "n", "p", "electron_mobility", "hole_mobility"}));
    EXPECT_EQ(point.at("species"), "acceptor:1");
    const double rho = point.at("resistivity").get<double>();
    // sigma = q (n mu_n + p mu_p) of the printed numbers.
    EXPECT_NEAR(rho * 1.60218e-19 *
                    (point.at("n").get<double>() * point.at("electron_mobility").get<double>() +
                     point.at("p").get<double>() * point.at("hole_mobility").get<double>()),
                1, 1e-12);

    char text[32];
    std::snprintf(text, sizeof text, "%.17g", rho);
    const Outcome inverse = Cli({"resistivity", kCompensated, "--species", "acceptor:1",
                                 "--resistivity", text, "--temperature", "300", "--json"});
    ASSERT_EQ(inverse.Status, 0) << inverse.Err;
    const nlohmann::json roots = nlohmann::json::parse(inverse.Out).at("roots");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NEAR(roots[0].at("density").get<double>() / 3e16, 1, 1e-9);

    // The compensated sample's rho peaks near 1E15 boron: two densities give 20 Ohm cm.
    const Outcome two = Cli({"resistivity", kCompensated, "--species", "acceptor:1",
                             "--resistivity", "20", "--temperature", "300"});
    ASSERT_EQ(two.Status, 0) << two.Err;
    const std::vector<std::string> lines = Lines(two.Out);
    ASSERT_EQ(lines.size(), 5u) << two.Out;
    EXPECT_EQ(lines[0], "acceptor:1 of Si at 300 K, Masetti 1983, ionised scattering density");
    EXPECT_EQ(lines[2].substr(0, 11), "N[cm^-3]   ");
    EXPECT_EQ(lines[3].substr(18, 16), "2.000000000E+1  ");
    EXPECT_EQ(lines[4].substr(18, 16), "2.000000000E+1  ");
    EXPECT_LT(std::stod(lines[3]), std::stod(lines[4]));
}

TEST_F(TransportCliTest, RefusalsAndUsageErrors) {
    const std::string original = WithMaterial("Original");
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string Message; // the start of standard error
    };
    const std::vector<Case> cases = {
        {{"run", kExample, "--transport"},
         2,
         "veltrane-cli: --transport needs --csv: the data file has no place for the transport "
         "columns"},
        {{"doping", kExample, "--species", "donor:1", "--from", "1E15", "--to", "1E16",
          "--per-decade", "1", "--temperature", "300", "--transport"},
         2,
         "veltrane-cli: --transport needs --csv"},
        {{"run", kExample, "--csv", "--mobility", "arora"},
         2,
         "veltrane-cli: --mobility goes with --transport"},
        {{"state", kExample, "--temperature", "300", "--transport", "--mobility", "Masetti"},
         2,
         "veltrane-cli: --mobility takes masetti, arora, klaassen, sotoodeh or caughey-thomas, "
         "not 'Masetti'"},
        {{"state", kExample, "--temperature", "300", "--transport", "--scattering-density", "all"},
         2,
         "veltrane-cli: --scattering-density takes ionised or total, not 'all'"},
        {{"resistivity", kExample, "--species", "donor:1", "--temperature", "300"},
         2,
         "veltrane-cli: resistivity needs one of --resistivity RHO and --density N"},
        {{"resistivity", kExample, "--species", "donor:1", "--temperature", "300", "--density",
          "1E15", "--resistivity", "3"},
         2,
         "veltrane-cli: resistivity needs one of"},
        {{"resistivity", kExample, "--species", "donor:1", "--density", "1E15", "--transport"},
         2,
         "veltrane-cli: unknown option '--transport'"},
        {{"state", kExample, "--temperature", "300", "--transport", "--mobility", "sotoodeh"},
         1,
         "veltrane-cli: The Sotoodeh 2000 mobility model is made for GaAs, not for Si\n"},
        {{"run", WithMaterial("GaAs"), "--csv", "--transport", "--mobility", "klaassen"},
         1,
         "veltrane-cli: The Klaassen 1992 mobility model is made for Si, not for GaAs\n"},
        {{"run", original, "--csv", "--transport"},
         1,
         "veltrane-cli: No mobility for the typed material 'Original' without its Caughey-Thomas "
         "parameters"},
        {{"run", kExample, "--csv", "--transport", "--hall-factors", "1.2"},
         1,
         "veltrane-cli: --hall-factors: '1.2' is not RN,RP (two numbers)\n"},
        {{"run", kExample, "--csv", "--transport", "--hall-factors", "0,1"},
         1,
         "veltrane-cli: The Hall factors must be positive numbers\n"},
        {{"run", original, "--csv", "--transport", "--mobility-parameters", "1,2,3,4,5"},
         1,
         "veltrane-cli: Mobility parameters: '1,2,3,4,5' is not MUMAX,MUMIN,NREF,ALPHA,GAMMA"},
        {{"resistivity", kExample, "--species", "donor:1", "--resistivity", "-3", "--temperature",
          "300"},
         1,
         "veltrane-cli: --resistivity: '-3' is not a positive number of Ohm cm\n"},
        {{"resistivity", kExample, "--species", "donor:2", "--resistivity", "3", "--temperature",
          "300"},
         1,
         "veltrane-cli: Unknown species donor:2: the inputs have 1 donor entry\n"},
        {{"resistivity", kExample, "--species", "boron", "--resistivity", "3", "--temperature",
          "300"},
         1,
         "veltrane-cli: Unknown species 'boron': give donor:K or acceptor:K (K from 1)\n"},
        {{"resistivity", kExample, "--species", "donor:1", "--resistivity", "1E9", "--temperature",
          "300"},
         1,
         "veltrane-cli: No density of donor:1 from 10000000000 to 1E21 cm^-3 gives 1000000000 Ohm "
         "cm at 300 "
         "K: there the resistivity runs from "},
    };
    for (const Case &c : cases) {
        const Outcome outcome = Cli(c.Args);
        EXPECT_EQ(outcome.Status, c.Status) << testing::PrintToString(c.Args) << outcome.Err;
        EXPECT_EQ(outcome.Out, "") << testing::PrintToString(c.Args);
        EXPECT_EQ(outcome.Err.substr(0, c.Message.size()), c.Message)
            << testing::PrintToString(c.Args);
    }
}

TEST_F(TransportCliTest, TypedMaterialTakesItsOwnNumbers) {
    // Masetti's phosphorus and boron numbers typed as Caughey-Thomas ones: at 300 K the P set's
    // other terms are small beside its Caughey-Thomas part.
    const Outcome typed =
        Cli({"state", WithMaterial("Original"), "--temperature", "300", "--transport", "--json",
             "--mobility-parameters", "1414,68.5,9.2E16,0.711,-2.5:470.5,44.9,2.23E17,0.719,-2.2",
             "--scattering-density", "total"});
    ASSERT_EQ(typed.Status, 0) << typed.Err;
    const nlohmann::json transport = nlohmann::json::parse(typed.Out).at("transport");
    EXPECT_EQ(transport.at("model"), "caughey-thomas");
    // N = 1E16 + 1E10: 68.5 + (1414 - 68.5) / (1 + (N / 9.2E16)^0.711)
    const double n = 1e16 + 1e10;
    EXPECT_NEAR(transport.at("electron_mobility").get<double>(),
                68.5 + 1345.5 / (1 + std::pow(n / 9.2e16, 0.711)), 1e-9);
}

} // namespace
