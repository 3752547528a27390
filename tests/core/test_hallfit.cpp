// The fit of what a Hall setup measures: rho, R_H, n_H, mu_H through the transport models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "io/datafile.h"
#include "io/fileio.h"
#include "io/measured.h"
#include "io/numtext.h"
#include "materials/materiallibrary.h"
#include "physics/presets.h"

namespace veltrane {
namespace {

const std::string kDataDir = VELTRANE_TEST_DATA;
const std::string kExamples = VELTRANE_EXAMPLES;

struct Sample {
    std::string Material;
    RunInputs Inputs;
};

Sample ReadSample(const std::string &path) {
    ParsedDataFile parsed = ParseDataFile(ReadWholeFile(path));
    return {parsed.Material, parsed.Inputs};
}

const FitParameterResult &Parameter(const FitReport &report, const std::string &name) {
    for (const FitParameterResult &parameter : report.Parameters) {
        if (parameter.Name == name) {
            return parameter;
        }
    }
    throw std::runtime_error("no " + name);
}

// Columns of every Hall quantity at `temperatures` (values that only set the weights here).
MeasuredData HallColumns(const std::vector<double> &temperatures) {
    MeasuredData data;
    data.HasDensity = false;
    for (const double t : temperatures) {
        data.Points.push_back({t, 0, 0});
    }
    for (const MeasuredQuantity quantity :
         {MeasuredQuantity::Resistivity, MeasuredQuantity::HallCoefficient,
          MeasuredQuantity::HallDensity, MeasuredQuantity::HallMobility}) {
        MeasuredColumn column;
        column.Quantity = quantity;
        column.Values.assign(temperatures.size(), 1);
        data.Columns.push_back(column);
    }
    return data;
}

// The analytic derivatives (neutrality, chain rule through the scattering densities and the Hall
// quantities) and the differenced ones (the mobility model's inputs, the lattice exponents, dT)
// against central differences of the whole model, every parameter changed in the inputs' texts
// or the start values and run through again.
TEST(HallFitDerivatives, AgreeWithFiniteDifferencesThroughWholeRuns) {
    RunInputs germanium = ExampleInputs();
    ApplyMaterial(*FindMaterial("Ge"), germanium.Parameters);
    germanium.Donors = {{"Sb", "9.6", "2E13"}};
    germanium.Acceptors = {{"Ga", "11", "8E14"}};
    RunInputs silicon = ExampleInputs();
    silicon.Donors = {{"P", "44", "3E15"}, {"As", "54", "4E14"}};
    silicon.Acceptors = {{"B", "45", "5E14"}};
    RunInputs fermiDirac = silicon;
    fermiDirac.Statistics = CarrierStatistics::FermiDirac;
    const std::vector<std::string> everything = {"Nd1",    "Ed1",    "Na1", "Ea1", "MuN", "MuP",
                                                 "GammaN", "GammaP", "RHn", "RHp", "dT",  "Geom"};
    transport::TransportOptions klaassen;
    klaassen.Model = transport::MobilityModel::Klaassen;
    klaassen.Scattering = transport::ScatteringDensity::Total;
    klaassen.Factors = {1.1, 0.9};
    transport::TransportOptions arora;
    arora.Model = transport::MobilityModel::Arora;
    // Heavily doped silicon under Altermatt's ionisation and the narrowing: a dopant moves its
    // own E(N) and b(N), the band-tail entry and the band edge as well.
    const Material *modern = Materials().Find("Si (Altermatt 2006)");
    ASSERT_NE(modern, nullptr);
    RunInputs heavy = ExampleInputs();
    ApplyMaterial(*modern, heavy);
    heavy.Donors = {{"P", "45.5", "4E18"}};
    heavy.Acceptors = {{"B", "44.39", "6E17"}};
    heavy.Model.Ionisation = IonisationModel::Altermatt;
    heavy.Model.GapNarrowing = true;
    RunInputs heavyFermiDirac = heavy;
    heavyFermiDirac.Statistics = CarrierStatistics::FermiDirac;
    transport::TransportOptions masettiIonised;
    masettiIonised.Model = transport::MobilityModel::Masetti;
    const struct {
        const char *Name;
        std::string Material;
        RunInputs Inputs;
        transport::TransportOptions Transport;
        std::vector<double> Temperatures;
        std::vector<std::string> Free;
        std::vector<std::pair<std::string, double>> Start;
    } cases[] = {
        {"p-Ge through the sign change, Caughey-Thomas, ionised",
         "Ge",
         germanium,
         {},
         {300, 340, 360, 400},
         everything,
         {{"MuN", 0.9}, {"GammaP", 0.3}, {"dT", 1.5}, {"Geom", 1.2}}},
        {"n-Si in freeze-out, Masetti, Fermi-Dirac statistics",
         "Si",
         fermiDirac,
         {},
         {40, 80, 150, 300},
         {"Nd1", "Ed1", "Nd2", "Ed2", "Na1", "Ea1", "MuP", "GammaN", "dT"},
         {}},
        {"n-Si, Klaassen's carrier terms, total scattering density, Hall factors",
         "Si",
         silicon,
         klaassen,
         {60, 120, 300, 450},
         everything,
         {{"GammaN", -0.2}}},
        {"n-Si, Arora", "Si", silicon, arora, {250, 350, 500}, everything, {}},
        {"heavily doped n-Si, Altermatt ionisation, narrowing",
         "Si (Altermatt 2006)",
         heavy,
         masettiIonised,
         {30, 80, 200, 400},
         {"Nd1", "Ed1", "Na1", "Ea1", "MuN", "dT"},
         {}},
        {"heavily doped n-Si, Fermi-Dirac statistics",
         "Si (Altermatt 2006)",
         heavyFermiDirac,
         masettiIonised,
         {50, 150, 300},
         {"Nd1", "Ed1", "Na1", "dT"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const MeasuredData data = HallColumns(c.Temperatures);
        FitOptions options;
        options.Material = c.Material;
        options.Transport = c.Transport;
        options.Free = c.Free;
        options.Start = c.Start;
        const detail::FitModelProbe probe = detail::ProbeFitModel(c.Inputs, data, options);
        ASSERT_EQ(probe.Values.size(), 4 * c.Temperatures.size());
        for (std::size_t k = 0; k < c.Free.size(); ++k) {
            SCOPED_TRACE(c.Free[k]);
            const FitParameterId id = *ParseFitParameterName(c.Free[k]);
            const double h = 1e-5;
            std::vector<double> side[2];
            for (int s = 0; s < 2; ++s) {
                RunInputs changed = c.Inputs;
                FitOptions moved = options;
                const double step = s ? h : -h;
                if (id.IsDopant()) {
                    DopantEntry &entry = id.What <= FitParameterId::DonorEnergy
                                             ? changed.Donors[id.Index]
                                             : changed.Acceptors[id.Index];
                    std::string &text = id.What == FitParameterId::DonorDensity ||
                                                id.What == FitParameterId::AcceptorDensity
                                            ? entry.Density
                                            : entry.Energy;
                    text = FormatShortest(ParseNumber(text) * std::exp(step));
                } else {
                    // The start value as the probe took it, moved by the step in the solver's
                    // variable.
                    double start =
                        id.What == FitParameterId::ElectronHallFactor ? c.Transport.Factors.Electron
                        : id.What == FitParameterId::HoleHallFactor   ? c.Transport.Factors.Hole
                        : id.IsLogarithmic()                          ? 1.0
                                                                      : 0.0;
                    for (const auto &[name, value] : c.Start) {
                        if (name == c.Free[k]) {
                            start = value;
                        }
                    }
                    moved.Start.push_back(
                        {c.Free[k], id.IsLogarithmic() ? start * std::exp(step) : start + step});
                }
                side[s] = detail::ProbeFitModel(changed, data, moved).Values;
            }
            for (std::size_t e = 0; e < probe.Values.size(); ++e) {
                SCOPED_TRACE(e);
                const double numeric = (side[1][e] - side[0][e]) / (2 * h);
                const double analytic = probe.Derivatives[e][k];
                // R_H is compared as itself: its scale is its value's.
                const double scale =
                    e / c.Temperatures.size() == 1 ? std::fabs(probe.Values[e]) : 1.0;
                EXPECT_NEAR(analytic, numeric, 2e-5 * std::fabs(numeric) + 1e-7 * scale);
            }
        }
    }
}

struct Acceptance {
    const char *Name;
    std::string Input;
    std::string Measured;
    std::vector<std::string> Free;
    std::map<std::string, double> Truth;
    std::vector<std::string> NotDetermined;
};

// Synthetic data made by examples/make_hall_examples.py, which computes the same physics with
// NumPy alone: the fits find what it was made with, within two standard errors.
TEST(HallFit, RecoversTheTruthOfIndependentSyntheticData) {
    const std::string pgeInput = kExamples + "/hall_input_pge.txt";
    const std::map<std::string, double> pge = {{"Na1", 8e14}, {"MuN", 0.9}, {"MuP", 1.1}};
    const Acceptance cases[] = {
        {"p-Ge through the sign change",
         pgeInput,
         kExamples + "/hall_measured_pge.txt",
         {"Na1", "MuN", "MuP"},
         pge,
         {}},
        {"compensated n-Si from rho and R_H",
         kDataDir + "/hall/nsi_input.txt",
         kDataDir + "/hall/nsi_measured.txt",
         {"Nd1", "Na1", "Ed1"},
         {{"Nd1", 3e15}, {"Na1", 5e14}, {"Ed1", 44}},
         {}},
        {"the raw voltages",
         pgeInput,
         kDataDir + "/hall/pge_raw.txt",
         {"Na1", "MuN", "MuP"},
         pge,
         {}},
        // rho alone says nothing of the Hall factor.
        {"rho alone",
         pgeInput,
         kDataDir + "/hall/pge_rho.txt",
         {"Na1", "MuN", "MuP", "RHp"},
         pge,
         {"RHp"}},
        // R_H alone holds the ratio of the mobilities, never their scale: MuN's influence is
        // MuP's (below: the ratio).
        {"R_H alone",
         pgeInput,
         kDataDir + "/hall/pge_rh.txt",
         {"Na1", "MuN", "MuP"},
         {{"Na1", 8e14}},
         {}},
    };
    for (const Acceptance &c : cases) {
        SCOPED_TRACE(c.Name);
        const Sample sample = ReadSample(c.Input);
        FitOptions options;
        options.Material = sample.Material;
        options.Free = c.Free;
        const FitReport report =
            FitMeasuredData(sample.Inputs, ReadMeasuredData(c.Measured), options);
        ASSERT_TRUE(report.Converged()) << FormatFitReport(report);
        EXPECT_TRUE(report.Transport);
        for (const auto &[name, truth] : c.Truth) {
            SCOPED_TRACE(name);
            const FitParameterResult &parameter = Parameter(report, name);
            ASSERT_TRUE(parameter.StdErr) << FormatFitReport(report);
            EXPECT_LT(std::fabs(parameter.Value - truth), 2 * *parameter.StdErr)
                << FormatFitReport(report);
        }
        for (const std::string &name : c.NotDetermined) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(Parameter(report, name).Determined);
            EXPECT_FALSE(Parameter(report, name).StdErr);
            EXPECT_FALSE(Parameter(report, name).Reason.empty());
        }
        if (c.Name == std::string("R_H alone")) {
            // One of the two is not determined (which one, the pivoting of two columns of
            // equal size decides); the other's relative error is the ratio's.
            const FitParameterResult &electrons = Parameter(report, "MuN");
            const FitParameterResult &holes = Parameter(report, "MuP");
            ASSERT_NE(electrons.Determined, holes.Determined) << FormatFitReport(report);
            const FitParameterResult &determined = electrons.Determined ? electrons : holes;
            EXPECT_FALSE((electrons.Determined ? holes : electrons).Reason.empty());
            const double ratio = holes.Value / electrons.Value;
            EXPECT_LT(std::fabs(ratio - 1.1 / 0.9),
                      2 * ratio * *determined.StdErr / determined.Value);
        }
    }
}

TEST(HallFit, ReportsWhereRHChangesSignMeasuredAndFitted) {
    const Sample sample = ReadSample(kExamples + "/hall_input_pge.txt");
    FitOptions options;
    options.Material = sample.Material;
    options.Free = {"Na1", "MuN", "MuP"};
    const MeasuredData data = ReadMeasuredData(kExamples + "/hall_measured_pge.txt");
    const FitReport report = FitMeasuredData(sample.Inputs, data, options);
    ASSERT_TRUE(report.ComparesHallCoefficient);
    ASSERT_TRUE(report.MeasuredSignChange);
    ASSERT_TRUE(report.FittedSignChange);
    // The measured change lies between the neighbours of opposite sign, by linear
    // interpolation; the fitted one is the model's own root (the data were made with a change
    // at 377.5 K).
    const MeasuredColumn &hall = *data.Find(MeasuredQuantity::HallCoefficient);
    std::size_t i = 0;
    while (hall.Values[i + 1] > 0) {
        ++i;
    }
    const double t0 = data.Points[i].Temperature;
    const double t1 = data.Points[i + 1].Temperature;
    EXPECT_GT(*report.MeasuredSignChange, t0);
    EXPECT_LT(*report.MeasuredSignChange, t1);
    EXPECT_NEAR(*report.FittedSignChange, 377.47, 0.5);
    char line[96];
    std::snprintf(line, sizeof line, "R_H changes sign: measured at %.6g K, fitted at %.6g K\n",
                  *report.MeasuredSignChange, *report.FittedSignChange);
    const std::string text = FormatFitReport(report);
    EXPECT_NE(text.find(line), std::string::npos) << text;

    // rho alone compares no R_H: no sign change to speak of.
    options.Free = {"Na1"};
    const FitReport rho =
        FitMeasuredData(sample.Inputs, ReadMeasuredData(kDataDir + "/hall/pge_rho.txt"), options);
    EXPECT_FALSE(rho.ComparesHallCoefficient);
    EXPECT_FALSE(rho.MeasuredSignChange);
    EXPECT_EQ(FormatFitReport(rho).find("changes sign"), std::string::npos);
}

// The weights: sigma from the file where it is given, else w = 0.02 in the logarithms and 5 %
// of |R_H| at least 1 % of the largest for R_H; a density keeps w = 1. The covariance is scaled
// unless every quantity has its sigma, and the report says which weights were assumed.
TEST(HallFit, WeighsByTheFilesSigmaOrByTheAssumedRule) {
    const Sample sample = ReadSample(kExamples + "/hall_input_pge.txt");
    const std::string text = "T, n, rho, sigma, R_H, mu_H\n"
                             "300, 8e14, 3.9, 0.04, 8000, 2000\n"
                             "350, 9e14, 2.1, 0.03, 40, 20\n"
                             "400, 1e15, 0.9, 0.01, -1000, 1100\n";
    const MeasuredData data = ParseMeasuredData(text, "m.txt");
    FitOptions options;
    options.Material = sample.Material;
    options.Free = {"Na1"};
    options.Carrier = FitCarrier::Hole;
    const FitReport report = FitMeasuredData(sample.Inputs, data, options);
    ASSERT_EQ(report.Points.size(), 12u);
    const std::map<FitQuantity, std::vector<double>> weights = {
        {FitQuantity::Density, {1, 1, 1}},
        {FitQuantity::Resistivity, {0.04 / 3.9, 0.03 / 2.1, 0.01 / 0.9}},
        {FitQuantity::HallCoefficient, {0.05 * 8000, 0.01 * 8000, 0.01 * 8000}},
        {FitQuantity::HallMobility, {0.02, 0.02, 0.02}},
    };
    std::map<FitQuantity, std::size_t> seen;
    for (const FitPoint &point : report.Points) {
        const double expected = weights.at(point.Quantity)[seen[point.Quantity]++];
        EXPECT_NEAR(point.Residual / point.Weighted, expected, 1e-12 * expected)
            << FitQuantityName(point.Quantity);
    }
    EXPECT_TRUE(report.CovarianceScaled);
    const std::string formatted = FormatFitReport(report);
    for (const char *line :
         {"Compared: hole density / Hall factor 1 (weights assumed: w = 1 in its logarithm); rho "
          "(sigma from the file); R_H (weights assumed: sigma = 5 % of |R_H|, at least 1 % of "
          "the largest |R_H|); mu_H (weights assumed: w = 0.02 in ln mu_H); Boltzmann "
          "statistics\n",
          "Points: 12 (density, rho, R_H and mu_H at 3 temperatures, 300 K to 400 K)",
          "Standard errors: the covariance scaled by the reduced chi-square (weights assumed for "
          "density, R_H, mu_H)\n"}) {
        EXPECT_NE(formatted.find(line), std::string::npos) << line << "\n" << formatted;
    }

    // Every quantity with its sigma: the covariance as it is.
    const FitReport given = FitMeasuredData(
        sample.Inputs,
        ParseMeasuredData("T rho sigma R_H sigma\n300 3.9 0.04 8000 100\n400 0.9 0.01 -1000 50\n"
                          "350 2.1 0.03 40 30\n",
                          "m.txt"),
        options);
    EXPECT_FALSE(given.CovarianceScaled);
    EXPECT_TRUE(given.HasSigma);
}

TEST(HallFit, ParametersWithoutInfluenceAreHeldWithTheReason) {
    RunInputs inputs = ExampleInputs();
    inputs.Donors = {{"P", "44", "3E15"}};
    inputs.Acceptors = {{"B", "45", "5E14"}};
    std::vector<double> temperatures;
    for (double t = 40; t <= 300; t += 20) {
        temperatures.push_back(t);
    }
    const std::vector<double> densities =
        FitModelDensities(inputs, FitCarrier::Electron, 1, temperatures);
    MeasuredData density;
    for (std::size_t i = 0; i < temperatures.size(); ++i) {
        density.Points.push_back({temperatures[i], densities[i] * (i % 2 ? 1.01 : 0.99), 0});
    }
    FitOptions options;
    options.Material = "Si";
    options.Free = {"Nd1", "MuN", "RHp", "Geom", "dT"};
    const FitReport report = FitMeasuredData(inputs, density, options);
    ASSERT_TRUE(report.Converged()) << FormatFitReport(report);
    EXPECT_FALSE(report.Transport);
    // A density fit lists the transport parameters named, and only those.
    EXPECT_THROW(Parameter(report, "MuP"), std::runtime_error);
    EXPECT_EQ(Parameter(report, "MuN").Reason,
              "the mobilities enter rho, R_H, n_H and mu_H, and none of them is compared");
    EXPECT_EQ(Parameter(report, "RHp").Reason,
              "the Hall factors enter R_H, n_H and mu_H, and none of them is compared");
    EXPECT_EQ(Parameter(report, "Geom").Reason,
              "Geom scales rho, R_H and n_H, and none of them is compared");
    EXPECT_TRUE(Parameter(report, "MuN").Held);
    // dT moves a density too: it is fitted (the data were made without an offset).
    const FitParameterResult &offset = Parameter(report, "dT");
    ASSERT_TRUE(offset.StdErr);
    EXPECT_LT(std::fabs(offset.Value), 3 * *offset.StdErr + 1e-3);
    EXPECT_NE(FormatFitReport(report).find("dT         "), std::string::npos);
}

TEST(HallFit, RefusesWhatCannotStart) {
    const Sample sample = ReadSample(kExamples + "/hall_input_pge.txt");
    const MeasuredData data = ReadMeasuredData(kExamples + "/hall_measured_pge.txt");
    transport::TransportOptions masetti;
    masetti.Model = transport::MobilityModel::Masetti;
    const struct {
        const char *Name;
        std::vector<std::string> Free;
        std::vector<std::pair<std::string, double>> Start;
        transport::TransportOptions Transport;
        std::string Message;
    } cases[] = {
        {"a model for another material",
         {"Na1"},
         {},
         masetti,
         "The Masetti 1983 mobility model is made for Si, not for Ge"},
        {"a factor starting at zero",
         {"Na1", "MuN"},
         {{"MuN", 0}},
         {},
         "MuN must start from a positive value: it is fitted as its logarithm"},
        {"a start value of a dopant",
         {"Na1"},
         {{"Na1", 1e15}},
         {},
         "No start value for Na1: the dopants start from the input's values, and the others are "
         "MuN, MuP, GammaN, GammaP, RHn, RHp, dT and Geom"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FitOptions options;
        options.Material = sample.Material;
        options.Free = c.Free;
        options.Start = c.Start;
        options.Transport = c.Transport;
        try {
            FitMeasuredData(sample.Inputs, data, options);
            ADD_FAILURE() << "started";
        } catch (const FitError &error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
    FitOptions factors;
    factors.Material = sample.Material;
    factors.Free = {"RHn", "RHp"};
    try {
        FitMeasuredData(sample.Inputs, ReadMeasuredData(kDataDir + "/hall/pge_rho.txt"), factors);
        ADD_FAILURE() << "started";
    } catch (const FitError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "No free parameter changes the measured quantities at the measured "
                  "temperatures (RHn: the Hall factors enter R_H, n_H and mu_H, and none of them "
                  "is compared; RHp: the Hall factors enter R_H, n_H and mu_H, and none of them is "
                  "compared)");
    }
}

// A header with a name of no column is read by position, and the fit's report says so.
TEST(HallFit, AReportOfColumnsReadByPositionSaysSo) {
    RunInputs inputs = ExampleInputs();
    inputs.Donors = {{"P", "44", "3E15"}};
    inputs.Acceptors = {{"B", "45", "5E14"}};
    const MeasuredData data =
        ParseMeasuredData("Temp, dens\n100, 2.6e15\n150, 2.5e15\n200, 2.5e15\n", "m.txt");
    FitOptions options;
    options.Free = {"Nd1"};
    const FitReport report = FitMeasuredData(inputs, data, options);
    ASSERT_EQ(report.Warnings.size(), 1u);
    EXPECT_EQ(report.Warnings[0].Kind, WarningKind::MeasuredColumnsByPosition);
    EXPECT_NE(FormatFitReport(report).find(
                  "Warning: columns read by position (T, density, sigma): the header's 'Temp' is "
                  "none of T, n, p, rho, R_H, n_H, mu_H, U_H, U and sigma\n"),
              std::string::npos);
}

// What a front end shows as the start of a transport parameter is what the fit starts from.
TEST(HallFit, TheTransportStartValuesAreTheFitsOwn) {
    const Sample sample = ReadSample(kExamples + "/hall_input_pge.txt");
    FitOptions options;
    options.Material = sample.Material;
    options.Free = {"Na1"};
    options.Transport.Factors = {1.18, 0.93};
    const FitReport report =
        FitMeasuredData(sample.Inputs, ReadMeasuredData(kDataDir + "/hall/pge_rho.txt"), options);
    const std::map<std::string, double> expected = {{"MuN", 1},    {"MuP", 1},    {"GammaN", 0},
                                                    {"GammaP", 0}, {"RHn", 1.18}, {"RHp", 0.93},
                                                    {"dT", 0},     {"Geom", 1}};
    std::size_t seen = 0;
    for (const FitParameterResult &parameter : report.Parameters) {
        const std::optional<FitParameterId> id = ParseFitParameterName(parameter.Name);
        ASSERT_TRUE(id);
        if (id->IsDopant()) {
            continue;
        }
        ++seen;
        EXPECT_EQ(FitTransportStartValue(*id, options.Transport), parameter.Initial)
            << parameter.Name;
        EXPECT_EQ(FitTransportStartValue(*id, options.Transport), expected.at(parameter.Name));
    }
    EXPECT_EQ(seen, expected.size());
    EXPECT_THROW(FitTransportStartValue({FitParameterId::DonorDensity, 0}, options.Transport),
                 std::invalid_argument);
}

} // namespace
} // namespace veltrane
