// The fit of a Hall setup's rho and R_H from the command line, run as a user would.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clitest.h"

namespace {

namespace fs = std::filesystem;

const std::string kExamples = VELTRANE_EXAMPLES;
const std::string kInput = kExamples + "/hall_input_pge.txt";
const std::string kMeasured = kExamples + "/hall_measured_pge.txt";

class HallFitCliTest : public CliHarness {
  protected:
    std::string Write(const std::string &name, const std::string &text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
};

const nlohmann::json &Parameter(const nlohmann::json &report, const std::string &name) {
    for (const nlohmann::json &parameter : report["parameters"])
        if (parameter["name"] == name)
            return parameter;
    throw std::runtime_error("no " + name);
}

TEST_F(HallFitCliTest, FitsRhoAndRHThroughTheSignChange) {
    const Outcome json = Cli({"fit", kInput, kMeasured, "--free", "Na1,MuN,MuP,dT", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    const nlohmann::json report = nlohmann::json::parse(json.Out);
    EXPECT_TRUE(report["converged"]);
    // Today's keys, in their order, then sign_change.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(json.Out);
    std::vector<std::string> keys;
    for (const auto &item : ordered.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"converged",
                                              "status",
                                              "message",
                                              "iterations",
                                              "function_evaluations",
                                              "jacobian_evaluations",
                                              "points",
                                              "free_parameters",
                                              "chi_square",
                                              "reduced_chi_square",
                                              "carrier",
                                              "carrier_reason",
                                              "hall_factor",
                                              "statistics",
                                              "sigma_given",
                                              "covariance_scaled",
                                              "warnings",
                                              "parameters",
                                              "correlations",
                                              "residuals",
                                              "sign_change"}));
    EXPECT_EQ(report["points"], 60);
    EXPECT_EQ(report["sigma_given"], true);
    // The data were made with a change at 377.5 K and no offset.
    EXPECT_NEAR(report["sign_change"]["measured"].get<double>(), 377.5, 1.5);
    EXPECT_NEAR(report["sign_change"]["fitted"].get<double>(), 377.5, 1.0);
    const nlohmann::json &offset = Parameter(report, "dT");
    EXPECT_EQ(offset["unit"], "K");
    EXPECT_LT(std::abs(offset["value"].get<double>()), 2 * offset["stderr"].get<double>());
    EXPECT_EQ(Parameter(report, "MuN")["unit"], "");
    EXPECT_EQ(Parameter(report, "Geom")["free"], false);
    std::set<std::string> quantities;
    for (const nlohmann::json &point : report["residuals"])
        quantities.insert(point["quantity"]);
    EXPECT_EQ(quantities, (std::set<std::string>{"rho", "R_H"}));

    const Outcome text = Cli({"fit", kInput, kMeasured, "--free", "Na1,MuN,MuP"});
    ASSERT_EQ(text.Status, 0) << text.Err;
    for (const char *line :
         {"Compared: rho (sigma from the file); R_H (sigma from the file); Boltzmann statistics\n",
          "Transport: Caughey-Thomas (Ge: Hilsum 1974), ionised scattering density\n",
          "Points: 60 (rho and R_H at 30 temperatures, 290 K to 420 K)",
          "\nR_H changes sign: measured at 377.", "\nMuN        0.89"})
        EXPECT_NE(text.Out.find(line), std::string::npos) << line << "\n" << text.Out;
}

// The transport options reach the fit: Ge's own numbers typed give the same fit, bit for bit,
// and the Hall factors are RHn's and RHp's start values.
TEST_F(HallFitCliTest, TheTransportOptionsChooseTheModel) {
    const Outcome standard = Cli({"fit", kInput, kMeasured, "--free", "Na1,MuN,MuP", "--json"});
    const Outcome typed = Cli({"fit", kInput, kMeasured, "--free", "Na1,MuN,MuP", "--json",
                               "--mobility", "caughey-thomas", "--mobility-parameters",
                               "3900,0,1e17,0.5,-1.66:1900,0,1e17,0.5,-2.33"});
    ASSERT_EQ(standard.Status, 0) << standard.Err;
    ASSERT_EQ(typed.Status, 0) << typed.Err;
    const nlohmann::json a = nlohmann::json::parse(standard.Out);
    const nlohmann::json b = nlohmann::json::parse(typed.Out);
    EXPECT_EQ(a["chi_square"], b["chi_square"]);
    EXPECT_EQ(a["parameters"], b["parameters"]);

    const Outcome factors =
        Cli({"fit", kInput, kMeasured, "--free", "Na1,RHp", "--json", "--hall-factors", "1.2,1.1"});
    ASSERT_EQ(factors.Status, 0) << factors.Err;
    const nlohmann::json c = nlohmann::json::parse(factors.Out);
    EXPECT_EQ(Parameter(c, "RHn")["value"], 1.2);
    EXPECT_EQ(Parameter(c, "RHp")["initial"], 1.1);
    EXPECT_NE(Parameter(c, "RHp")["value"], 1.1);
}

TEST_F(HallFitCliTest, RefusesWithTheReasonAndWritesNothing) {
    const std::string negative =
        Write("negative.txt", "T, rho, R_H\n300, 4, 8000\n310, -4, 7000\n");
    const std::string missing =
        Write("missing.txt", "# current_A = 0.03\n# field_T = 0.3\nT U_H\n300 0.1\n310 0.1\n");
    const std::string unknown = Write("unknown.txt", "T rho Rh\n300 4 8000\n");
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Err; // the start of standard error
    } cases[] = {
        {{"fit", kInput, kMeasured, "--free", "Na1", "--mobility", "masetti"},
         1,
         "veltrane-cli: The Masetti 1983 mobility model is made for Si, not for Ge\n"},
        {{"fit", kInput, negative, "--free", "Na1"},
         1,
         "veltrane-cli: " + negative + " line 3: the resistivity is not a positive number\n"},
        {{"fit", kInput, missing, "--free", "Na1"},
         1,
         "veltrane-cli: " + missing +
             " line 3: U_H needs the line '# thickness_cm = ...' (the sample's thickness in cm) "
             "among the file's comment lines\n"},
        {{"fit", kInput, unknown, "--free", "Na1"},
         1,
         "veltrane-cli: " + unknown +
             " line 1: unknown column 'Rh': the columns are T, n or p, "
             "rho, R_H, n_H, mu_H, U_H or U, each optionally followed by "
             "its sigma\n"},
        {{"fit", kInput, kMeasured, "--free", "Na1", "--mobility", "fast"},
         2,
         "veltrane-cli: --mobility takes masetti, arora, klaassen, sotoodeh or caughey-thomas, "
         "not 'fast'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.back());
        const Outcome outcome = Cli(c.Args);
        EXPECT_EQ(outcome.Status, c.Status) << outcome.Err;
        EXPECT_EQ(outcome.Err.substr(0, c.Err.size()), c.Err);
        EXPECT_EQ(outcome.Out, "");
    }
}

// A fit of a density alone keeps today's report; its JSON only gains sign_change, null.
TEST_F(HallFitCliTest, ADensityFitComparesNoTransport) {
    const Outcome json = Cli({"fit", kExamples + "/hall_input.txt",
                              kExamples + "/hall_measured.txt", "--free", "Nd1,Ed1,Na1", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    const nlohmann::json report = nlohmann::json::parse(json.Out);
    EXPECT_TRUE(report["sign_change"].is_null());
    for (const nlohmann::json &point : report["residuals"])
        EXPECT_EQ(point.size(), 5u) << point.dump();
    for (const nlohmann::json &parameter : report["parameters"])
        EXPECT_TRUE(parameter["name"].get<std::string>().size() == 3) << parameter.dump();
    const Outcome text = Cli({"fit", kExamples + "/hall_input.txt",
                              kExamples + "/hall_measured.txt", "--free", "Nd1,Ed1,Na1"});
    EXPECT_EQ(text.Out.find("Transport:"), std::string::npos);
    EXPECT_EQ(text.Out.find("changes sign"), std::string::npos);
}

} // namespace
