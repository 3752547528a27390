#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/numtext.h"
#include "physics/inputcheck.h"
#include "physics/presets.h"

namespace veltrane {
namespace {

ParameterTexts ValidTexts() {
    return ExampleInputs().Parameters;
}

struct CheckCase {
    const char *Name;
    std::function<void(ParameterTexts &)> Change;
    const char *Message; // nullptr: all checks pass
    bool Advanced;
};

void PrintTo(const CheckCase &c, std::ostream *os) {
    *os << c.Name;
}

class CheckParametersTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckParametersTest, ReportsTheFirstFailingCheck) {
    ParameterTexts texts = ValidTexts();
    GetParam().Change(texts);
    const CheckOutcome outcome = CheckParameters(texts);
    if (GetParam().Message == nullptr) {
        EXPECT_TRUE(outcome.Passed);
        EXPECT_EQ(outcome.Message, "");
    } else {
        EXPECT_FALSE(outcome.Passed);
        EXPECT_EQ(outcome.Message, GetParam().Message);
    }
    EXPECT_EQ(outcome.SwitchesAdvancedMode, GetParam().Advanced);
}

constexpr const char *kStartMessage = "Please input the number of start temperature";
constexpr const char *kEndMessage = "Please input the number of end temperature";
constexpr const char *kOrderMessage = "Please input low temperature to high temperature";
constexpr const char *kStepMessage = "The number of increase step temperature error";

INSTANTIATE_TEST_SUITE_P(
    Table, CheckParametersTest,
    testing::Values(
        CheckCase{"valid", [](ParameterTexts &) {}, nullptr, false},
        CheckCase{"start_equals_end",
                  [](ParameterTexts &texts) {
                      texts.Start = "10";
                      texts.End = "10";
                      texts.Step = "10";
                  },
                  nullptr, false},
        CheckCase{"start_empty", [](ParameterTexts &texts) { texts.Start = ""; }, kStartMessage,
                  false},
        CheckCase{"start_zero", [](ParameterTexts &texts) { texts.Start = "0"; }, kStartMessage,
                  false},
        CheckCase{"start_negative", [](ParameterTexts &texts) { texts.Start = "-5"; },
                  kStartMessage, false},
        CheckCase{"end_empty", [](ParameterTexts &texts) { texts.End = ""; }, kEndMessage, false},
        CheckCase{"end_negative", [](ParameterTexts &texts) { texts.End = "-1000"; }, kEndMessage,
                  false},
        CheckCase{"end_below_start",
                  [](ParameterTexts &texts) {
                      texts.Start = "100";
                      texts.End = "50";
                  },
                  kOrderMessage, false},
        CheckCase{"order_compares_values",
                  [](ParameterTexts &texts) {
                      texts.Start = "9";
                      texts.End = "1E1"; // "1E1" < "9" as text, 10 >= 9 as numbers
                  },
                  nullptr, false},
        CheckCase{"step_empty", [](ParameterTexts &texts) { texts.Step = ""; }, kStepMessage,
                  false},
        CheckCase{"step_zero", [](ParameterTexts &texts) { texts.Step = "0"; }, kStepMessage,
                  false},
        CheckCase{"step_zero_point_zero", [](ParameterTexts &texts) { texts.Step = "0.0"; },
                  kStepMessage, false},
        CheckCase{"step_negative", [](ParameterTexts &texts) { texts.Step = "-10"; }, kStepMessage,
                  false},
        CheckCase{"gap_empty", [](ParameterTexts &texts) { texts.GapAtZero = ""; },
                  "Please input the number of Eg(0)", true},
        CheckCase{"alpha_zero", [](ParameterTexts &texts) { texts.Alpha = "0"; },
                  "Please input the number of α", true},
        CheckCase{"beta_negative", [](ParameterTexts &texts) { texts.Beta = "-636"; },
                  "Please input the number of β", true},
        CheckCase{"valleys_empty", [](ParameterTexts &texts) { texts.ValleyCount = ""; },
                  "Please input the number of Mc", true},
        CheckCase{"electron_mass_zero", [](ParameterTexts &texts) { texts.ElectronMass = "0"; },
                  "Please input the number of mde/m0", true},
        CheckCase{"hole_mass_empty", [](ParameterTexts &texts) { texts.HoleMass = ""; },
                  "Please input the number of mdh/m0", true},
        CheckCase{"temperature_before_material",
                  [](ParameterTexts &texts) {
                      texts.Alpha = "";
                      texts.Step = "0";
                  },
                  kStepMessage, false},
        CheckCase{"first_material_field_wins",
                  [](ParameterTexts &texts) {
                      texts.HoleMass = "";
                      texts.Beta = "";
                  },
                  "Please input the number of β", true},
        CheckCase{"start_before_end",
                  [](ParameterTexts &texts) {
                      texts.Start = "";
                      texts.End = "";
                  },
                  kStartMessage, false}),
    [](const testing::TestParamInfo<CheckCase> &param) { return std::string(param.param.Name); });

struct ConversionCase {
    const char *Name;
    std::function<void(ParameterTexts &)> Change;
    const char *Text;
};

void PrintTo(const ConversionCase &c, std::ostream *os) {
    *os << c.Name;
}

class CheckConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(CheckConversionTest, FilledTextThatIsNoNumberThrows) {
    ParameterTexts texts = ValidTexts();
    GetParam().Change(texts);
    try {
        CheckParameters(texts);
        FAIL() << "no conversion error";
    } catch (const ConversionError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "'" + std::string(GetParam().Text) + "' is not a valid floating point value");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckConversionTest,
    testing::Values(
        ConversionCase{"step_letters", [](ParameterTexts &texts) { texts.Step = "abc"; }, "abc"},
        ConversionCase{"start_blanks", [](ParameterTexts &texts) { texts.Start = "  "; }, "  "},
        ConversionCase{"lone_sign", [](ParameterTexts &texts) { texts.End = "-"; }, "-"},
        ConversionCase{"mass_comma", [](ParameterTexts &texts) { texts.HoleMass = "0,55"; },
                       "0,55"},
        // a bad text is met before a later failing check
        ConversionCase{"before_later_check",
                       [](ParameterTexts &texts) {
                           texts.Beta = "x";
                           texts.HoleMass = "";
                       },
                       "x"}),
    [](const testing::TestParamInfo<ConversionCase> &param) {
        return std::string(param.param.Name);
    });

TEST(CheckParametersTest, EarlierFailingCheckHidesALaterBadText) {
    ParameterTexts texts = ValidTexts();
    texts.Start = "0";
    texts.Beta = "not a number";
    const CheckOutcome outcome = CheckParameters(texts);
    EXPECT_EQ(outcome.Message, kStartMessage);
}

struct CountCheckCase {
    const char *Start, *End, *Step;
    bool Passes;
};

class CheckTemperatureCountTest : public testing::TestWithParam<CountCheckCase> {};

TEST_P(CheckTemperatureCountTest, BoundsTheSweep) {
    ParameterTexts texts = ValidTexts();
    texts.Start = GetParam().Start;
    texts.End = GetParam().End;
    texts.Step = GetParam().Step;
    const CheckOutcome outcome = CheckTemperatureCount(texts);
    EXPECT_EQ(outcome.Passed, GetParam().Passes);
    EXPECT_EQ(outcome.Message, GetParam().Passes ? "" : kTooManyStepsMessage);
    EXPECT_FALSE(outcome.SwitchesAdvancedMode);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckTemperatureCountTest,
                         testing::Values(CountCheckCase{"10", "1000", "10", true},
                                         CountCheckCase{"1", "1000", "0.005", true},
                                         CountCheckCase{"1", "1000000", "1", true},
                                         CountCheckCase{"1", "1000001", "1", false},
                                         CountCheckCase{"300", "301", "1E-20", false},
                                         CountCheckCase{"0.001", "1000", "0.0001", false}));

// The Run command's whole check: the first failing parameter check wins (the count of a range
// it refused is never computed), and only inputs that pass meet the count bound.
class CheckRunParametersTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckRunParametersTest, ChecksThenBoundsTheCount) {
    ParameterTexts texts = ValidTexts();
    GetParam().Change(texts);
    const CheckOutcome outcome = CheckRunParameters(texts);
    EXPECT_EQ(outcome.Passed, GetParam().Message == nullptr);
    EXPECT_EQ(outcome.Message, GetParam().Message ? GetParam().Message : "");
    EXPECT_EQ(outcome.SwitchesAdvancedMode, GetParam().Advanced);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckRunParametersTest,
    testing::Values(CheckCase{"valid", [](ParameterTexts &) {}, nullptr, false},
                    CheckCase{"too_many_steps", [](ParameterTexts &texts) { texts.Step = "1E-20"; },
                              kTooManyStepsMessage, false},
                    CheckCase{"empty_start_before_count",
                              [](ParameterTexts &texts) {
                                  texts.Start = "";
                                  texts.Step = "1E-20";
                              },
                              kStartMessage, false},
                    CheckCase{"material_before_count",
                              [](ParameterTexts &texts) {
                                  texts.Alpha = "";
                                  texts.Step = "1E-20";
                              },
                              "Please input the number of α", true}),
    [](const testing::TestParamInfo<CheckCase> &param) { return std::string(param.param.Name); });

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// A negative density would run as if it were the other kind of dopant, and one beyond 1E300
// would overflow inside the calculation and pin the level at the end of its search: both are
// refused, naming the list and the entry, and so are densities that add up to more than 1E300.
// Zero, any energy and texts the reading phase reports pass.
TEST(CheckDopantDensitiesTest, RefusesNegativeAndOverflowingDensities) {
    struct Case {
        const char *Name;
        std::vector<DopantEntry> Donors;
        std::vector<DopantEntry> Acceptors;
        const char *Expected; // nullptr: passes
    };
    const Case cases[] = {
        {"example", {{"Sb", "39", "1E16"}}, {{"B", "45", "10000000000"}}, nullptr},
        {"zero and odd energies", {{"X", "-5", "0"}}, {{"Y", "0", "-0"}}, nullptr},
        {"no number is left to the reading", {{"X", "39", "many"}}, {}, nullptr},
        {"second donor",
         {{"Sb", "39", "1E16"}, {"P", "45", "-1E16"}},
         {},
         "The density of donor 2 (P) is negative: please input 0 or more"},
        {"acceptor without a name",
         {{"Sb", "39", "1E16"}},
         {{"", "45", "-1"}},
         "The density of acceptor 1 is negative: please input 0 or more"},
        {"at the bound", {{"P", "45", "6E299"}}, {{"B", "45", "4E299"}}, nullptr},
        {"beyond the bound",
         {{"Sb", "39", "1E16"}},
         {{"B", "45", "1E305"}},
         "The density of acceptor 1 (B) is too large for the calculation: please input at most "
         "1E300"},
        {"adding up beyond the bound",
         {{"P", "45", "6E299"}},
         {{"B", "45", "5E299"}},
         "The donor and acceptor densities add up to more than 1E300 cm^-3, too much for the "
         "calculation: please input less"},
    };
    for (const Case &c : cases) {
        RunInputs inputs = ExampleInputs();
        inputs.Donors = c.Donors;
        inputs.Acceptors = c.Acceptors;
        const CheckOutcome outcome = CheckRunInputs(inputs);
        EXPECT_EQ(outcome.Passed, c.Expected == nullptr) << c.Name;
        EXPECT_EQ(outcome.Message, c.Expected ? c.Expected : "") << c.Name;
        EXPECT_FALSE(outcome.SwitchesAdvancedMode) << c.Name;
    }
    // The parameters are checked first.
    RunInputs both = ExampleInputs();
    both.Parameters.Start = "";
    both.Donors[0].Density = "-1";
    EXPECT_EQ(CheckRunInputs(both).Message, CheckRunParameters(both.Parameters).Message);
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// What a unit mix-up produces warns, with the likely mix-up named, and is never refused: the
// values are the thresholds' edges and the usual mistakes (eV for meV, meV for eV, alpha itself
// for alpha x 1e4).
TEST(PlausibilityWarningsTest, NameTheLikelyUnitMixUp) {
    struct Case {
        const char *Name;
        ParameterTexts Parameters; // the example's, with Eg(0) and alpha replaced
        std::vector<DopantEntry> Donors;
        std::vector<DopantEntry> Acceptors;
        std::vector<Warning> Expected;
    };
    const ParameterTexts example = ExampleInputs().Parameters;
    const auto with = [&](const char *gap, const char *alpha) {
        ParameterTexts texts = example;
        texts.GapAtZero = gap;
        texts.Alpha = alpha;
        return texts;
    };
    const Case cases[] = {
        {"the example", example, {{"Sb", "39", "1E16"}}, {{"B", "45", "10000000000"}}, {}},
        {"edges that pass", with("10", "0.01"), {{"X", "1", "1E16"}}, {{"Y", "9999", "1"}}, {}},
        {"energy in eV",
         example,
         {{"P", "0.045", "1E16"}},
         {},
         {{WarningKind::DopantEnergyTooLow,
           "The dopant energy of donor 1 (P), 0.045 meV, is below 1 meV: energies are in meV "
           "(0.045 eV would be 45 meV)"}}},
        {"zero and negative energies, an entry without a name",
         example,
         {},
         {{"", "0", "1E15"}, {"B", "-45", "1E15"}},
         {{WarningKind::DopantEnergyTooLow,
           "The dopant energy of acceptor 1, 0 meV, is below 1 meV: energies are in meV"},
          {WarningKind::DopantEnergyTooLow,
           "The dopant energy of acceptor 2 (B), -45 meV, is below 1 meV: energies are in meV"}}},
        {"energy at and above Eg(0)",
         example,
         {{"Sb", "1169.99", "1E16"}, {"X", "1170", "1E16"}},
         {{"Y", "45000", "1E15"}},
         {{WarningKind::DopantEnergyAboveGap,
           "The dopant energy of donor 2 (X), 1170 meV, is at or above Eg(0) = 1.17 eV: energies "
           "are in meV, Eg(0) in eV"},
          {WarningKind::DopantEnergyAboveGap,
           "The dopant energy of acceptor 1 (Y), 45000 meV, is at or above Eg(0) = 1.17 eV: "
           "energies are in meV, Eg(0) in eV"}}},
        {"Eg(0) in meV",
         with("1170", "4.73"),
         {{"P", "45", "1E16"}},
         {},
         {{WarningKind::GapTooLarge,
           "Eg(0) = 1170 eV is above 10 eV: Eg(0) is in eV (1170 meV would be 1.17 eV)"}}},
        {"alpha itself",
         with("1.17", "4.73E-4"),
         {},
         {},
         {{WarningKind::AlphaTooSmall,
           "α = 0.000473 is below 0.01: the field holds α x 1e4 (eV/K), so this is α = 4.73E-8 "
           "eV/K; for α = 0.000473 eV/K enter 4.73"}}},
        {"several, in the order of the inputs",
         with("1170", "0.001"),
         {{"P", "0.045", "1E16"}},
         {{"B", "0.045", "1E15"}},
         {{WarningKind::GapTooLarge,
           "Eg(0) = 1170 eV is above 10 eV: Eg(0) is in eV (1170 meV would be 1.17 eV)"},
          {WarningKind::AlphaTooSmall,
           "α = 0.001 is below 0.01: the field holds α x 1e4 (eV/K), so this is α = 1E-7 eV/K; "
           "for α = 0.001 eV/K enter 10"},
          {WarningKind::DopantEnergyTooLow,
           "The dopant energy of donor 1 (P), 0.045 meV, is below 1 meV: energies are in meV "
           "(0.045 eV would be 45 meV)"},
          {WarningKind::DopantEnergyTooLow,
           "The dopant energy of acceptor 1 (B), 0.045 meV, is below 1 meV: energies are in meV "
           "(0.045 eV would be 45 meV)"}}},
        {"texts that are no number are left to the check",
         with("many", ""),
         {{"P", "", "1E16"}, {"As", "lots", "1E16"}},
         {},
         {}},
    };
    for (const Case &c : cases) {
        RunInputs inputs;
        inputs.Parameters = c.Parameters;
        inputs.Donors = c.Donors;
        inputs.Acceptors = c.Acceptors;
        const std::vector<Warning> warnings = PlausibilityWarnings(inputs);
        ASSERT_EQ(warnings.size(), c.Expected.size()) << c.Name;
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(warnings[i].Kind, c.Expected[i].Kind) << c.Name << " " << i;
            EXPECT_EQ(warnings[i].Message, c.Expected[i].Message) << c.Name << " " << i;
            EXPECT_TRUE(IsPlausibility(warnings[i].Kind)) << c.Name << " " << i;
        }
        // Warnings, never refusals: what passed the check passes it still.
        if (c.Parameters.GapAtZero != "many") {
            EXPECT_TRUE(CheckRunInputs(inputs).Passed) << c.Name;
        }
    }
    for (const WarningKind kind :
         {WarningKind::BoltzmannValidity, WarningKind::NegativeBandGap,
          WarningKind::MobilityExtrapolated, WarningKind::FitChiSquareFarFromOne})
        EXPECT_FALSE(IsPlausibility(kind));
}

} // namespace
} // namespace veltrane
