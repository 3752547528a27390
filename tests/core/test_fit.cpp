#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "io/numtext.h"
#include "materials/materiallibrary.h"
#include "physics/calculation.h"
#include "physics/presets.h"

namespace veltrane {
namespace {

// Silicon, one donor and one compensating acceptor (the Hall example of the peer).
RunInputs Compensated(const char *nd = "2.5E15", const char *ed = "45", const char *na = "4E14",
                      const char *ea = "45") {
    RunInputs inputs = ExampleInputs();
    inputs.Donors = {{"As", ed, nd}};
    inputs.Acceptors = {{"B", ea, na}};
    return inputs;
}

// A shallow and a deep donor, compensated.
RunInputs TwoDonors(const char *nd1, const char *ed1, const char *nd2, const char *ed2) {
    RunInputs inputs = Compensated(nd1, ed1, "4E14", "45");
    inputs.Donors.push_back({"Deep", ed2, nd2});
    return inputs;
}

// Heavily doped silicon with Altermatt's doping-dependent ionisation (its parameters for P and B).
RunInputs HeavySilicon(const char *nd, const char *ed, const char *na) {
    RunInputs inputs = ExampleInputs();
    if (const Material *material = Materials().Find("Si (Altermatt 2006)")) {
        ApplyMaterial(*material, inputs);
    }
    inputs.Donors = {{"P", ed, nd}};
    inputs.Acceptors = {{"B", "44.39", na}};
    inputs.Model.Ionisation = IonisationModel::Altermatt;
    return inputs;
}

std::vector<double> Temperatures(double from, double to, double step) {
    std::vector<double> t;
    for (double x = from; x <= to; x += step) {
        t.push_back(x);
    }
    return t;
}

// Data from the model itself with a relative Gaussian noise of `noise` (fixed seed), with
// sigma = noise * the noiseless density when `withSigma`.
MeasuredData Synthetic(const RunInputs &truth, FitCarrier carrier, double hallFactor,
                       const std::vector<double> &temperatures, double noise, bool withSigma,
                       unsigned seed = 20) {
    const std::vector<double> model = FitModelDensities(truth, carrier, hallFactor, temperatures);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, 1);
    MeasuredData data;
    data.HasSigma = withSigma;
    for (std::size_t i = 0; i < temperatures.size(); ++i) {
        data.Points.push_back({temperatures[i], model[i] * (1 + noise * gauss(random)),
                               withSigma ? noise * model[i] : 0});
    }
    return data;
}

const FitParameterResult &Parameter(const FitReport &report, const std::string &name) {
    for (const FitParameterResult &parameter : report.Parameters) {
        if (parameter.Name == name) {
            return parameter;
        }
    }
    throw std::runtime_error("no " + name);
}

// d ln n / dT with the level held and moved, against central differences of whole records: with
// the Varshni gap and constant masses, and with Passler's gap and power-law densities of states.
TEST(FitDerivatives, TemperatureDerivativeFollowsTheBandModels) {
    RunInputs varshni = Compensated("2.5E15", "45", "4E14", "45");
    RunInputs passler = varshni;
    passler.Model.Gap = GapModel::Passler;
    passler.Model.Passler = {1.17, 3.23e-4, 446, 0.51};
    passler.Model.Dos = DosModel::PowerLaw;
    passler.Model.ElectronDos = {2.86e19, 1.58};
    passler.Model.HoleDos = {3.10e19, 1.85};
    const std::vector<FitParameterId> ids = {{FitParameterId::TemperatureOffset, 0}};
    for (const RunInputs &inputs : {varshni, passler}) {
        CalculationState state;
        ReadRunInputs(state, inputs);
        for (const double t : {40.0, 150.0, 400.0}) {
            SCOPED_TRACE(t);
            const ResultRecord record =
                ComputeRecord(state, SampleType::NType, CarrierStatistics::Boltzmann, t);
            const double analytic = detail::FitLogDerivatives(state, CarrierStatistics::Boltzmann,
                                                              FitCarrier::Electron, ids, record)[0];
            const double h = t * 1e-5;
            const double numeric = (std::log(ComputeRecord(state, SampleType::NType,
                                                           CarrierStatistics::Boltzmann, t + h)
                                                 .ElectronDensity) -
                                    std::log(ComputeRecord(state, SampleType::NType,
                                                           CarrierStatistics::Boltzmann, t - h)
                                                 .ElectronDensity)) /
                                   (2 * h);
            EXPECT_NEAR(analytic, numeric, 1e-5 * std::abs(numeric) + 1e-9);
        }
    }
}

TEST(FitDerivatives, ImplicitDerivativesAgreeWithFiniteDifferences) {
    RunInputs twoDonors = Compensated("2.5E15", "45", "4E14", "45");
    twoDonors.Donors.push_back({"P", "30", "8E14"});
    RunInputs pType = Compensated("3E14", "45", "5E15", "57");
    pType.Acceptors.push_back({"Al", "67", "1E15"});
    RunInputs degenerate = Compensated("3E19", "45", "1E17", "45");
    const struct {
        const char *Name;
        RunInputs Inputs;
        CarrierStatistics Statistics;
        FitCarrier Carrier;
    } cases[] = {
        {"n-type, Boltzmann, electrons", twoDonors, CarrierStatistics::Boltzmann,
         FitCarrier::Electron},
        {"n-type, Boltzmann, holes", twoDonors, CarrierStatistics::Boltzmann, FitCarrier::Hole},
        {"n-type, Fermi-Dirac, electrons", twoDonors, CarrierStatistics::FermiDirac,
         FitCarrier::Electron},
        {"p-type, Boltzmann, holes", pType, CarrierStatistics::Boltzmann, FitCarrier::Hole},
        {"p-type, Fermi-Dirac, holes", pType, CarrierStatistics::FermiDirac, FitCarrier::Hole},
        {"degenerate, Fermi-Dirac, electrons", degenerate, CarrierStatistics::FermiDirac,
         FitCarrier::Electron},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        CalculationState state;
        ReadRunInputs(state, c.Inputs);
        const std::vector<FitParameterId> ids = FitParametersOf(c.Inputs);
        for (const double t : {30.0, 60.0, 120.0, 300.0, 600.0}) {
            SCOPED_TRACE(t);
            const ResultRecord record = ComputeRecord(
                state, c.Carrier == FitCarrier::Electron ? SampleType::NType : SampleType::PType,
                c.Statistics, t);
            const std::vector<double> analytic =
                detail::FitLogDerivatives(state, c.Statistics, c.Carrier, ids, record);
            for (std::size_t k = 0; k < ids.size(); ++k) {
                SCOPED_TRACE(FitParameterName(ids[k]));
                // Central differences in the logarithm of the parameter, through full runs of
                // the changed inputs.
                constexpr double h = 1e-5;
                double ln[2];
                for (int side = 0; side < 2; ++side) {
                    RunInputs changed = c.Inputs;
                    FitParameterId id = ids[k];
                    DopantEntry &entry = id.What <= FitParameterId::DonorEnergy
                                             ? changed.Donors[id.Index]
                                             : changed.Acceptors[id.Index];
                    std::string &text = (id.What == FitParameterId::DonorDensity ||
                                         id.What == FitParameterId::AcceptorDensity)
                                            ? entry.Density
                                            : entry.Energy;
                    text = FormatShortest(ParseNumber(text) * std::exp(side ? h : -h));
                    changed.Statistics = c.Statistics;
                    ln[side] = std::log(FitModelDensities(changed, c.Carrier, 1, {t})[0]);
                }
                const double numeric = (ln[1] - ln[0]) / (2 * h);
                EXPECT_NEAR(analytic[k], numeric, 1e-5 + 1e-4 * std::fabs(numeric));
            }
        }
    }
}

TEST(Fit, RecoversTheValuesOfSyntheticDataWithinThreeStandardErrors) {
    const struct {
        const char *Name;
        RunInputs Truth;
        RunInputs Start;
        std::vector<std::string> Free;
        FitCarrier Carrier;
        double HallFactor;
        CarrierStatistics Statistics;
        std::vector<double> Temperatures;
    } cases[] = {
        {"three free, compensated n-type",
         Compensated("2.5E15", "45", "4E14"),
         Compensated("5E15", "45", "2E14"),
         {"Nd1", "Ed1", "Na1"},
         FitCarrier::Electron,
         1,
         CarrierStatistics::Boltzmann,
         Temperatures(40, 430, 10)},
        {"four free, Hall factor, Fermi-Dirac",
         TwoDonors("2E15", "45", "1E15", "120"),
         TwoDonors("3E15", "35", "5E14", "150"),
         {"Nd1", "Ed1", "Nd2", "Ed2"},
         FitCarrier::Electron,
         1.18,
         CarrierStatistics::FermiDirac,
         Temperatures(30, 600, 10)},
        // The fitted N and E0 are the typed entry's, not the kernel's b N and E(N).
        {"heavily doped, Altermatt ionisation",
         HeavySilicon("2E18", "45.5", "3E17"),
         HeavySilicon("8E17", "60", "3E17"),
         {"Nd1", "Ed1"},
         FitCarrier::Electron,
         1,
         CarrierStatistics::FermiDirac,
         Temperatures(20, 300, 10)},
        {"p-type holes",
         Compensated("1E15", "45", "8E15", "57"),
         Compensated("1E15", "45", "4E15", "80"),
         {"Na1", "Ea1", "Nd1"},
         FitCarrier::Hole,
         1,
         CarrierStatistics::Boltzmann,
         Temperatures(30, 400, 10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        RunInputs truth = c.Truth;
        truth.Statistics = c.Statistics;
        RunInputs start = c.Start;
        start.Statistics = c.Statistics;
        const MeasuredData data =
            Synthetic(truth, c.Carrier, c.HallFactor, c.Temperatures, 0.03, true);
        FitOptions options;
        options.Free = c.Free;
        options.HallFactor = c.HallFactor;
        const FitReport report = FitMeasuredData(start, data, options);
        ASSERT_TRUE(report.Converged()) << report.Message;
        EXPECT_EQ(report.Carrier, c.Carrier); // from the start values' type
        EXPECT_EQ(report.Points.size(), c.Temperatures.size());
        EXPECT_GT(report.ReducedChiSquare, 0.6);
        EXPECT_LT(report.ReducedChiSquare, 1.5);
        const std::vector<FitParameterId> ids = FitParametersOf(truth);
        for (const FitParameterId id : ids) {
            const std::string name = FitParameterName(id);
            SCOPED_TRACE(name);
            const FitParameterResult &fitted = Parameter(report, name);
            const RunInputs &t = truth;
            const DopantEntry &entry =
                id.What <= FitParameterId::DonorEnergy ? t.Donors[id.Index] : t.Acceptors[id.Index];
            const double expected = ParseNumber(fitted.IsEnergy() ? entry.Energy : entry.Density);
            if (!fitted.Free) {
                EXPECT_EQ(fitted.Value, fitted.Initial);
                EXPECT_FALSE(fitted.StdErr);
                continue;
            }
            ASSERT_TRUE(fitted.StdErr);
            EXPECT_GT(*fitted.StdErr, 0);
            EXPECT_LT(std::fabs(fitted.Value - expected), 3 * *fitted.StdErr)
                << fitted.Value << " +- " << *fitted.StdErr << " against " << expected;
        }
    }
}

TEST(Fit, WithoutSigmaTheErrorsScaleWithTheReducedChiSquare) {
    const std::vector<double> t = Temperatures(40, 400, 10);
    // The same points twice: once with sigma = 3 % of each point, so every weight is 0.03,
    // once without sigma (weights 1).
    MeasuredData withSigma = Synthetic(Compensated(), FitCarrier::Electron, 1, t, 0.03, true);
    for (MeasuredPoint &point : withSigma.Points) {
        point.Sigma = 0.03 * point.Density;
    }
    MeasuredData without = withSigma;
    without.HasSigma = false;
    FitOptions options;
    options.Free = {"Nd1", "Na1"};
    const FitReport a = FitMeasuredData(Compensated("4E15"), withSigma, options);
    const FitReport b = FitMeasuredData(Compensated("4E15"), without, options);
    ASSERT_TRUE(a.Converged());
    ASSERT_TRUE(b.Converged());
    // The same values; chi-square times 0.03^2; the absolute errors of the one equal to the
    // other's scaled by its reduced chi-square, so with the ratio sqrt(reduced chi-square).
    EXPECT_NEAR(Parameter(b, "Nd1").Value, Parameter(a, "Nd1").Value,
                1e-7 * Parameter(a, "Nd1").Value);
    EXPECT_NEAR(b.ChiSquare, a.ChiSquare * 0.03 * 0.03, 1e-6 * b.ChiSquare);
    const double ratio = *Parameter(b, "Nd1").StdErr / *Parameter(a, "Nd1").StdErr;
    EXPECT_NEAR(ratio, std::sqrt(a.ReducedChiSquare), 1e-5);
    ASSERT_EQ(b.Correlations.size(), 1u);
    EXPECT_EQ(b.Correlations[0].A, "Nd1");
    EXPECT_EQ(b.Correlations[0].B, "Na1");
    EXPECT_NEAR(b.Correlations[0].Value, a.Correlations[0].Value, 1e-6);
    EXPECT_GT(std::fabs(b.Correlations[0].Value), 0.1);
    // The whole covariance, in the values' units and scaled as the errors are: its diagonal
    // the squared errors, its off-diagonal the correlation times the two errors.
    for (const FitReport *report : {&a, &b}) {
        ASSERT_EQ(report->CovarianceNames, (std::vector<std::string>{"Nd1", "Na1"}));
        ASSERT_EQ(report->Covariance.size(), 4u);
        const double nd = *Parameter(*report, "Nd1").StdErr;
        const double na = *Parameter(*report, "Na1").StdErr;
        EXPECT_NEAR(std::sqrt(report->Covariance[0]), nd, 1e-12 * nd);
        EXPECT_NEAR(std::sqrt(report->Covariance[3]), na, 1e-12 * na);
        EXPECT_EQ(report->Covariance[1], report->Covariance[2]);
        EXPECT_NEAR(report->Covariance[1] / (nd * na), report->Correlations[0].Value, 1e-12);
    }
}

TEST(Fit, TheFittedTextsRunToTheFitsModelBitForBit) {
    const std::vector<double> t = Temperatures(40, 400, 20);
    FitOptions options;
    options.Free = {"Nd1", "Ed1", "Na1"};
    const FitReport report =
        FitMeasuredData(Compensated("5E15", "40", "2E14"),
                        Synthetic(Compensated(), FitCarrier::Electron, 1, t, 0.03, true), options);
    ASSERT_TRUE(report.Converged());
    EXPECT_EQ(ParseNumber(report.Fitted.Donors[0].Density), Parameter(report, "Nd1").Value);
    EXPECT_EQ(ParseNumber(report.Fitted.Donors[0].Energy), Parameter(report, "Ed1").Value);
    EXPECT_EQ(report.Fitted.Acceptors[0].Energy, "45"); // fixed: the input's own text
    // A run of the fitted inputs, temperature by temperature as its sweep computes them.
    CalculationState state;
    ReadRunInputs(state, report.Fitted);
    for (const FitPoint &point : report.Points) {
        const ResultRecord record = ComputeRecord(state, DecideType(state),
                                                  CarrierStatistics::Boltzmann, point.Temperature);
        EXPECT_EQ(record.ElectronDensity, point.Model);
    }
}

TEST(Fit, TheTemperatureRangeLeavesPointsOut) {
    MeasuredData data =
        Synthetic(Compensated(), FitCarrier::Electron, 1, Temperatures(40, 400, 10), 0.03, true);
    // Hopping-like points at the cold end that the model cannot follow.
    data.Points.insert(data.Points.begin(), {{10, 1e12, 1e11}, {20, 1e12, 1e11}});
    FitOptions options;
    options.Free = {"Nd1", "Ed1", "Na1"};
    options.MinTemperature = 35;
    const FitReport report = FitMeasuredData(Compensated("4E15", "40", "3E14"), data, options);
    ASSERT_TRUE(report.Converged());
    EXPECT_EQ(report.Points.size(), data.Points.size() - 2);
    EXPECT_EQ(report.Points.front().Temperature, 40);
    EXPECT_LT(report.ReducedChiSquare, 1.5);
}

TEST(Fit, RefusesWhatCannotStart) {
    const MeasuredData data =
        Synthetic(Compensated(), FitCarrier::Electron, 1, Temperatures(40, 70, 10), 0.03, true);
    RunInputs twoDonors = Compensated();
    twoDonors.Donors.push_back({"P", "45", "1E15"});
    RunInputs equal = Compensated("1E15", "45", "1E15");
    RunInputs zero = Compensated("0");
    const struct {
        const char *Name;
        RunInputs Inputs;
        std::vector<std::string> Free;
        std::optional<double> MaxTemperature;
        std::string Message;
    } cases[] = {
        {"Nd3 with two donors",
         twoDonors,
         {"Nd3"},
         {},
         "No parameter Nd3 to fit: the input has 2 donors and 1 acceptor (parameters Nd1, Ed1, "
         "... for donors, Na1, Ea1, ... for acceptors)"},
        {"not a name",
         twoDonors,
         {"Nd1", "Xy1"},
         {},
         "No parameter Xy1 to fit: the input has 2 donors and 1 acceptor (parameters Nd1, Ed1, "
         "... for donors, Na1, Ea1, ... for acceptors)"},
        {"zero-based",
         twoDonors,
         {"Nd0"},
         {},
         "No parameter Nd0 to fit: the input has 2 donors and 1 acceptor (parameters Nd1, Ed1, "
         "... for donors, Na1, Ea1, ... for acceptors)"},
        {"no free parameter",
         twoDonors,
         {},
         {},
         "No free parameter: name at least one (Nd1, Ed1, Na1, ...)"},
        {"twice", twoDonors, {"Nd1", "Nd1"}, {}, "Nd1 is named twice among the free parameters"},
        {"too few points",
         Compensated(),
         {"Nd1", "Ed1", "Na1", "Ea1"},
         {},
         "4 points cannot determine 4 free parameters: at least 5 are needed"},
        {"too few in range",
         Compensated(),
         {"Nd1"},
         40.0,
         "1 point within the temperature range cannot determine 1 free parameter: at least 2 "
         "are needed"},
        {"equal totals",
         equal,
         {"Nd1"},
         {},
         "The start values have equal donor and acceptor totals: say which carrier was "
         "measured (electron or hole)"},
        {"zero start",
         zero,
         {"Nd1"},
         {},
         "Nd1 must start from a positive value: it is fitted as its logarithm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FitOptions options;
        options.Free = c.Free;
        options.MaxTemperature = c.MaxTemperature;
        try {
            FitMeasuredData(c.Inputs, data, options);
            ADD_FAILURE() << "started";
        } catch (const FitError &error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
    // A point where the start values give no carrier at all (freeze-out to zero).
    MeasuredData frozen = data;
    frozen.Points.push_back({0.2, 1e3, 1e2});
    FitOptions some;
    some.Free = {"Nd1"};
    try {
        FitMeasuredData(Compensated(), frozen, some);
        ADD_FAILURE() << "started";
    } catch (const FitError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "At T = 0.2 K the start values give no electron density (0 cm^-3): start "
                  "closer or leave the point out with the temperature range");
    }
    // Refusals that depend on the data: a sigma column of relative uncertainties, and free
    // parameters none of which changes the density compared.
    MeasuredData relative = data;
    for (MeasuredPoint &point : relative.Points) {
        point.Sigma = 0.03;
    }
    MeasuredData absoluteButSmall = data;
    for (MeasuredPoint &point : absoluteButSmall.Points) {
        point.Sigma = 0.5;
        point.Density = 1e5 * point.Density / data.Points.back().Density;
    }
    RunInputs deep = Compensated();
    deep.Acceptors.push_back({"Deep", "30", "1E13"});
    const MeasuredData deepData =
        Synthetic(deep, FitCarrier::Electron, 1, Temperatures(150, 400, 10), 0.03, true);
    const struct {
        const char *Name;
        RunInputs Inputs;
        const MeasuredData *Data;
        std::vector<std::string> Free;
        std::string Start, End; // of the message; both empty: it starts
    } dataCases[] = {
        {"relative sigma",
         Compensated(),
         &relative,
         {"Nd1"},
         "Every sigma is below 1 cm^-3 while the densities reach ",
         " cm^-3: \u03c3 is the absolute uncertainty, in cm^-3"},
        {"sigma below 1 for densities below 1e6",
         Compensated(),
         &absoluteButSmall,
         {"Nd1"},
         "",
         ""},
        {"nothing with influence",
         deep,
         &deepData,
         {"Ea2"},
         "No free parameter changes the electron density at the measured temperatures (Ea2: "
         "acceptor 2 is fully ionised at every measured temperature, so its energy does not "
         "change the electron density)",
         ")"},
    };
    for (const auto &c : dataCases) {
        SCOPED_TRACE(c.Name);
        FitOptions options;
        options.Free = c.Free;
        try {
            FitMeasuredData(c.Inputs, *c.Data, options);
            EXPECT_EQ(c.Start, "") << "started";
        } catch (const FitError &error) {
            const std::string message = error.what();
            EXPECT_NE(c.Start, "") << message;
            EXPECT_TRUE(message.starts_with(c.Start)) << message;
            EXPECT_TRUE(message.ends_with(c.End)) << message;
        }
    }
    // Equal totals fit once the carrier is given.
    FitOptions options;
    options.Free = {"Nd1"};
    options.Carrier = FitCarrier::Electron;
    EXPECT_NO_THROW(FitMeasuredData(equal, data, options));
}

TEST(Fit, ADensityNoParameterReachesStopsAndSaysSo) {
    // Ten times the electrons the donors can give at saturation, with only the ionisation
    // energy free: it runs off towards zero.
    MeasuredData data =
        Synthetic(Compensated(), FitCarrier::Electron, 1, Temperatures(100, 300, 20), 0, false);
    for (MeasuredPoint &point : data.Points) {
        point.Density *= 10;
    }
    FitOptions options;
    options.Free = {"Ed1"};
    const FitReport report = FitMeasuredData(Compensated(), data, options);
    EXPECT_EQ(report.Status, FitStatus::Unreachable);
    EXPECT_TRUE(report.Message.starts_with("Ed1 ran off to ")) << report.Message;
    EXPECT_NE(report.Message.find("no value of the free parameters reaches the measured densities"),
              std::string::npos)
        << report.Message;
    EXPECT_FALSE(report.Converged());
}

// The text of a report's line that starts with `start`, or "" when there is none.
std::string LineStarting(const std::string &text, const std::string &start) {
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) {
        return "";
    }
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(Fit, AFreeParameterWithoutInfluenceIsHeldAndTheOthersAreFitted) {
    // An acceptor far below the Fermi level of an n-type sample is ionised at every point; a
    // deep donor far below it is neutral at every point. Left to the solver, either ran off to
    // infinity at the first step and stopped the whole fit.
    RunInputs withDeep = Compensated();
    withDeep.Acceptors.push_back({"Deep", "30", "1E13"});
    RunInputs neutralDonor = Compensated();
    neutralDonor.Donors.push_back({"Deep", "600", "1E15"});
    const struct {
        const char *Name;
        RunInputs Truth;
        std::vector<double> Temperatures;
        std::vector<std::string> Free;
        std::string Held;
        std::string Reason;
    } cases[] = {
        {"energy of a fully ionised acceptor",
         Compensated("2.5E15", "45", "4E14"),
         Temperatures(30, 400, 10),
         {"Nd1", "Ed1", "Na1", "Ea1"},
         "Ea1",
         "acceptor 1 is fully ionised at every measured temperature, so its energy does not "
         "change the electron density"},
        {"energy of a second, fully ionised acceptor",
         withDeep,
         Temperatures(150, 400, 10),
         {"Nd1", "Ea2"},
         "Ea2",
         "acceptor 2 is fully ionised at every measured temperature, so its energy does not "
         "change the electron density"},
        {"density of a neutral deep donor",
         neutralDonor,
         Temperatures(40, 200, 10),
         {"Nd1", "Ed1", "Nd2"},
         "Nd2",
         "donor 2 is neutral at every measured temperature, so its density does not change "
         "the electron density"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const MeasuredData data =
            Synthetic(c.Truth, FitCarrier::Electron, 1, c.Temperatures, 0.03, true);
        // Start a factor of two off in the densities, 20 % in the energies.
        RunInputs start = c.Truth;
        start.Donors[0].Density = FormatShortest(2 * ParseNumber(start.Donors[0].Density));
        start.Donors[0].Energy = FormatShortest(0.8 * ParseNumber(start.Donors[0].Energy));
        FitOptions options;
        options.Free = c.Free;
        const FitReport report = FitMeasuredData(start, data, options);
        ASSERT_TRUE(report.Converged()) << report.Message;
        EXPECT_EQ(report.FreeCount, c.Free.size() - 1);
        EXPECT_LT(report.ReducedChiSquare, 1.5);
        for (const std::string &name : c.Free) {
            SCOPED_TRACE(name);
            const FitParameterResult &parameter = Parameter(report, name);
            EXPECT_TRUE(parameter.Free);
            // A held parameter has no row in the covariance: the solver never varied it.
            EXPECT_EQ(
                std::count(report.CovarianceNames.begin(), report.CovarianceNames.end(), name),
                name == c.Held ? 0 : 1);
            if (name == c.Held) {
                EXPECT_TRUE(parameter.Held);
                EXPECT_FALSE(parameter.Determined);
                EXPECT_FALSE(parameter.StdErr);
                EXPECT_EQ(parameter.Value, parameter.Initial);
                EXPECT_EQ(parameter.Reason, c.Reason);
            } else {
                EXPECT_FALSE(parameter.Held);
                ASSERT_TRUE(parameter.StdErr);
                EXPECT_TRUE(parameter.Reason.empty());
            }
        }
        const std::string text = FormatFitReport(report);
        EXPECT_EQ(LineStarting(text, c.Held + " held"),
                  c.Held + " held at its start value, not determined: " + c.Reason);
        EXPECT_NE(LineStarting(text, c.Held + "        ").find("not determined"), std::string::npos)
            << text;
        for (const FitCorrelation &correlation : report.Correlations) {
            EXPECT_TRUE(std::isfinite(correlation.Value));
            EXPECT_NE(correlation.A, c.Held);
            EXPECT_NE(correlation.B, c.Held);
        }
    }
}

TEST(Fit, TheReportSaysWhichCarrierWasComparedAndWhy) {
    const std::vector<double> t = Temperatures(40, 400, 20);
    const MeasuredData electrons = Synthetic(Compensated(), FitCarrier::Electron, 1, t, 0.03, true);
    const MeasuredData holes =
        Synthetic(Compensated("1E15", "45", "8E15", "57"), FitCarrier::Hole, 1, t, 0.03, true);
    const struct {
        const char *Name;
        RunInputs Start;
        const MeasuredData *Data;
        std::optional<FitCarrier> Carrier;
        FitCarrier Compared;
        std::string Line; // the report's second line, or "" for none
    } cases[] = {
        {"n-type start",
         Compensated("5E15", "45", "2E14"),
         &electrons,
         {},
         FitCarrier::Electron,
         "Carrier: electron, the majority carrier of the start values (donors 5e+15 cm^-3 above "
         "acceptors 2e+14 cm^-3); the measured densities do not tell electrons from holes "
         "(--carrier chooses)"},
        {"p-type start",
         Compensated("1E15", "45", "4E15", "57"),
         &holes,
         {},
         FitCarrier::Hole,
         "Carrier: hole, the majority carrier of the start values (donors 1e+15 cm^-3 below "
         "acceptors 4e+15 cm^-3); the measured densities do not tell electrons from holes "
         "(--carrier chooses)"},
        {"given", Compensated("5E15", "45", "2E14"), &electrons, FitCarrier::Electron,
         FitCarrier::Electron, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FitOptions options;
        options.Free = {"Nd1", "Na1"};
        options.Carrier = c.Carrier;
        const FitReport report = FitMeasuredData(c.Start, *c.Data, options);
        ASSERT_TRUE(report.Converged()) << report.Message;
        EXPECT_EQ(report.Carrier, c.Compared);
        const std::string text = FormatFitReport(report);
        const std::string second = text.substr(text.find('\n') + 1);
        EXPECT_EQ(second.substr(0, second.find('\n')).starts_with("Carrier: "), !c.Line.empty());
        if (!c.Line.empty()) {
            EXPECT_EQ(second.substr(0, second.find('\n')), c.Line);
            EXPECT_EQ("Carrier: " + std::string(FitCarrierName(c.Compared)) + ", " +
                          report.CarrierReason +
                          "; the measured densities do not tell electrons from holes "
                          "(--carrier chooses)",
                      c.Line);
        } else {
            EXPECT_TRUE(report.CarrierReason.empty());
        }
    }
}

TEST(Fit, AStartOnTheOtherSideOfCompensationSaysSoAndHandsBackTheStart) {
    const std::vector<double> t = Temperatures(40, 400, 10);
    const struct {
        const char *Name;
        RunInputs Truth;
        RunInputs Start;
        FitCarrier Measured;
        std::optional<FitCarrier> Carrier;
        std::string Says;
    } cases[] = {
        {"electrons measured, p-type start", Compensated("3E15", "44", "5E14"),
         Compensated("1E14", "35", "2E14"), FitCarrier::Electron, FitCarrier::Electron,
         "The start values are p-type (donors 1e+14 cm^-3 below acceptors 2e+14 cm^-3) but the "
         "electron density is compared: start with more donors than acceptors, or compare the "
         "hole density (--carrier hole) if that is what was measured"},
        {"holes measured, n-type start", Compensated("1E15", "45", "8E15", "57"),
         Compensated("4E15", "45", "2E15", "57"), FitCarrier::Hole, FitCarrier::Hole,
         "The start values are n-type (donors 4e+15 cm^-3 above acceptors 2e+15 cm^-3) but the "
         "hole density is compared: start with more acceptors than donors, or compare the "
         "electron density (--carrier electron) if that is what was measured"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FitOptions options;
        options.Free = {"Nd1", "Na1"};
        options.Carrier = c.Carrier;
        const FitReport report =
            FitMeasuredData(c.Start, Synthetic(c.Truth, c.Measured, 1, t, 0.03, true), options);
        ASSERT_FALSE(report.Converged());
        EXPECT_NE(report.Message.find(c.Says), std::string::npos) << report.Message;
        // The start values come back, never a runaway's text.
        EXPECT_EQ(report.Fitted, c.Start);
    }
}

TEST(Fit, ARunawayNamesItsParameterAndHandsBackTheStart) {
    // Ten times the electrons the donors can give at saturation: with only the energy free it
    // runs off towards zero; with the density free as well, without bound.
    MeasuredData data =
        Synthetic(Compensated(), FitCarrier::Electron, 1, Temperatures(100, 300, 20), 0, false);
    for (MeasuredPoint &point : data.Points) {
        point.Density *= 10;
    }
    FitOptions options;
    options.Free = {"Ed1"};
    const FitReport report = FitMeasuredData(Compensated(), data, options);
    EXPECT_EQ(report.Status, FitStatus::Unreachable);
    EXPECT_TRUE(report.Message.starts_with("Ed1 ran off to ")) << report.Message;
    EXPECT_EQ(report.Fitted, Compensated());
    for (const DopantEntry &entry : report.Fitted.Donors) {
        EXPECT_TRUE(std::isfinite(ParseNumber(entry.Energy)));
        EXPECT_TRUE(std::isfinite(ParseNumber(entry.Density)));
    }
}

TEST(Fit, TheReportSaysHowTheErrorsAreScaledAndWarnsOfAFarChiSquare) {
    const std::vector<double> t = Temperatures(40, 400, 10);
    const MeasuredData fair = Synthetic(Compensated(), FitCarrier::Electron, 1, t, 0.03, true);
    const auto scaled = [&](double factor, bool withSigma) {
        MeasuredData data = fair;
        data.HasSigma = withSigma;
        for (MeasuredPoint &point : data.Points) {
            point.Sigma = withSigma ? point.Sigma * factor : 0;
        }
        return data;
    };
    const std::string unscaled =
        "Standard errors: the covariance as it is, not scaled (sigma taken as the absolute "
        "uncertainty)";
    const struct {
        const char *Name;
        MeasuredData Data;
        bool Scaled;
        std::string Warning; // or "" for none
    } cases[] = {
        {"sigma that fits", scaled(1, true), false, ""},
        {"sigma ten times too small", scaled(0.1, true), false,
         "the reduced chi-square 85.4091 is far from 1 (above 10): the sigma or the model is off"},
        {"sigma ten times too large", scaled(10, true), false,
         "the reduced chi-square 0.00854091 is far from 1 (below 0.1): the sigma or the model is "
         "off"},
        {"no sigma", scaled(1, false), true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FitOptions options;
        options.Free = {"Nd1", "Ed1", "Na1"};
        options.Carrier = FitCarrier::Electron;
        const FitReport report =
            FitMeasuredData(Compensated("5E15", "40", "2E14"), c.Data, options);
        ASSERT_TRUE(report.Converged()) << report.Message;
        EXPECT_EQ(report.CovarianceScaled, c.Scaled);
        const std::string text = FormatFitReport(report);
        EXPECT_EQ(LineStarting(text, "Standard errors: "),
                  c.Scaled ? "Standard errors: the covariance scaled by the reduced chi-square "
                             "(no sigma column)"
                           : unscaled);
        if (c.Warning.empty()) {
            EXPECT_TRUE(report.Warnings.empty());
            EXPECT_EQ(LineStarting(text, "Warning: "), "");
            continue;
        }
        ASSERT_EQ(report.Warnings.size(), 1u);
        EXPECT_EQ(report.Warnings[0].Kind, WarningKind::FitChiSquareFarFromOne);
        EXPECT_EQ(report.Warnings[0].Message, c.Warning);
        EXPECT_EQ(LineStarting(text, "Warning: "), "Warning: " + report.Warnings[0].Message);
        // The new lines follow chi-square; the lines before are as they were.
        EXPECT_LT(text.find("Chi-square: "), text.find("Standard errors: "));
        EXPECT_LT(text.find("Standard errors: "), text.find("Warning: "));
    }
}

TEST(Fit, CancelStopsBeforeTheNextIteration) {
    const std::atomic<bool> cancel{true};
    FitOptions options;
    options.Free = {"Nd1"};
    options.Cancel = &cancel;
    const FitReport report = FitMeasuredData(
        Compensated("5E15"),
        Synthetic(Compensated(), FitCarrier::Electron, 1, Temperatures(40, 400, 10), 0.03, true),
        options);
    EXPECT_EQ(report.Status, FitStatus::Cancelled);
    EXPECT_EQ(report.Iterations, 0u);
    // The solver's own start (residuals and Jacobian over every point) waits for no cancel.
    EXPECT_EQ(report.FunctionEvaluations, 0u);
    EXPECT_EQ(report.JacobianEvaluations, 0u);
    EXPECT_NE(FormatFitReport(report).find("Fit cancelled: cancelled"), std::string::npos);
}

} // namespace
} // namespace veltrane
