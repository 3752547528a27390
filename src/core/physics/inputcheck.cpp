#include "physics/inputcheck.h"

#include <optional>
#include <string>
#include <vector>

#include "io/numtext.h"

namespace veltrane {

namespace {

enum class Rule {
    FilledAndPositive, // only the exactly empty text counts as missing; blanks fail to convert
    NotBelowStart,     // the field's value is at least the start temperature's
};

struct ParameterCheck {
    std::string ParameterTexts::*Field;
    Rule Kind;
    const char *Message;
    // The material parameters live on the Advanced-mode panel, which their failure brings up.
    bool SwitchesAdvancedMode;
};

const ParameterCheck kChecks[] = {
    {&ParameterTexts::Start, Rule::FilledAndPositive,
     "Please input the number of start temperature", false},
    {&ParameterTexts::End, Rule::FilledAndPositive, "Please input the number of end temperature",
     false},
    {&ParameterTexts::End, Rule::NotBelowStart, "Please input low temperature to high temperature",
     false},
    {&ParameterTexts::Step, Rule::FilledAndPositive,
     "The number of increase step temperature error", false},
    {&ParameterTexts::GapAtZero, Rule::FilledAndPositive, "Please input the number of Eg(0)", true},
    {&ParameterTexts::Alpha, Rule::FilledAndPositive, "Please input the number of α", true},
    {&ParameterTexts::Beta, Rule::FilledAndPositive, "Please input the number of β", true},
    {&ParameterTexts::ValleyCount, Rule::FilledAndPositive, "Please input the number of Mc", true},
    {&ParameterTexts::ElectronMass, Rule::FilledAndPositive, "Please input the number of mde/m0",
     true},
    {&ParameterTexts::HoleMass, Rule::FilledAndPositive, "Please input the number of mdh/m0", true},
};

bool Passes(const ParameterCheck &check, const ParameterTexts &texts) {
    const std::string &text = texts.*check.Field;
    switch (check.Kind) {
    case Rule::FilledAndPositive:
        return !text.empty() && ParseNumber(text) > 0;
    case Rule::NotBelowStart:
        return ParseNumber(text) >= ParseNumber(texts.Start);
    }
    return false;
}

} // namespace

CheckOutcome CheckParameters(const ParameterTexts &texts) {
    for (const ParameterCheck &check : kChecks)
        if (!Passes(check, texts))
            return {false, check.Message, check.SwitchesAdvancedMode};
    return {};
}

CheckOutcome CheckTemperatureCount(const ParameterTexts &texts) {
    if (!CountTemperatures(ParseNumber(texts.Start), ParseNumber(texts.End),
                           ParseNumber(texts.Step)))
        return {false, kTooManyStepsMessage, false};
    return {};
}

CheckOutcome CheckRunParameters(const ParameterTexts &texts) {
    const CheckOutcome outcome = CheckParameters(texts);
    return outcome.Passed ? CheckTemperatureCount(texts) : outcome;
}

} // namespace veltrane

namespace veltrane {

namespace {

// The first entry whose density is negative or above the bound; adds the others to `total`.
std::optional<CheckOutcome> RefusedDensity(const std::vector<DopantEntry> &entries,
                                           const char *list, double &total) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        double density = 0;
        try {
            density = ParseNumber(entries[i].Density);
        } catch (const ConversionError &) {
            continue;
        }
        const bool negative = density < 0;
        if (negative || density > kMaxDopantDensity) {
            std::string entry = std::string(list) + " " + std::to_string(i + 1);
            if (!entries[i].Species.empty())
                entry += " (" + entries[i].Species + ")";
            return CheckOutcome{false,
                                "The density of " + entry +
                                    (negative ? " is negative: please input 0 or more"
                                              : " is too large for the calculation: please "
                                                "input at most " +
                                                    FormatGeneral(kMaxDopantDensity)),
                                false};
        }
        total += density;
    }
    return std::nullopt;
}

} // namespace

CheckOutcome CheckDopantDensities(const RunInputs &inputs) {
    double total = 0;
    if (const auto outcome = RefusedDensity(inputs.Donors, "donor", total))
        return *outcome;
    if (const auto outcome = RefusedDensity(inputs.Acceptors, "acceptor", total))
        return *outcome;
    if (total > kMaxDopantDensity)
        return {false,
                "The donor and acceptor densities add up to more than " +
                    FormatGeneral(kMaxDopantDensity) +
                    " cm^-3, too much for the calculation: please input less",
                false};
    return {};
}

CheckOutcome CheckRunInputs(const RunInputs &inputs) {
    const CheckOutcome outcome = CheckRunParameters(inputs.Parameters);
    return outcome.Passed ? CheckDopantDensities(inputs) : outcome;
}

} // namespace veltrane

namespace veltrane {

namespace {

// Thresholds of the plausibility warnings, each far from the values it guards against. Dopant
// levels lie between a few meV (GaAs donors, about 6 meV) and a few hundred (deep levels), an
// energy typed in eV is below 1; the shallow donors of a few narrow-gap materials (InSb, below
// 1 meV) warn too, which is one reason these are never refusals. Eg(0) of the semiconductors
// this model is for is a few eV (diamond 5.5 eV, AlN 6.2 eV), one typed in meV is hundreds.
// Varshni's alpha is of the order of 1e-4 eV/K (Y. P. Varshni, Physica 34, 149 (1967)), so the
// field that holds alpha x 1e4 is of the order of 1, and alpha typed itself is below 0.01.
constexpr double kLowestDopantEnergy = 1;  // meV
constexpr double kHighestGapAtZero = 10;   // eV
constexpr double kLowestAlphaField = 0.01; // alpha x 1e4, eV/K

std::optional<double> NumberIn(const std::string &text) {
    try {
        return ParseNumber(text);
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

void DopantWarnings(std::vector<Warning> &warnings, const std::vector<DopantEntry> &entries,
                    const char *list, std::optional<double> gapAtZero) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::optional<double> energy = NumberIn(entries[i].Energy);
        if (!energy)
            continue;
        std::string entry =
            "The dopant energy of " + std::string(list) + " " + std::to_string(i + 1);
        if (!entries[i].Species.empty())
            entry += " (" + entries[i].Species + ")";
        entry += ", " + FormatGeneral(*energy) + " meV,";
        if (*energy < kLowestDopantEnergy) {
            std::string message = entry + " is below 1 meV: energies are in meV";
            if (*energy > 0)
                message += " (" + FormatGeneral(*energy) + " eV would be " +
                           FormatGeneral(*energy * 1000) + " meV)";
            warnings.push_back({WarningKind::DopantEnergyTooLow, message});
        } else if (gapAtZero && *energy / 1000 >= *gapAtZero) {
            warnings.push_back({WarningKind::DopantEnergyAboveGap,
                                entry + " is at or above Eg(0) = " + FormatGeneral(*gapAtZero) +
                                    " eV: energies are in meV, Eg(0) in eV"});
        }
    }
}

} // namespace

std::vector<Warning> PlausibilityWarnings(const RunInputs &inputs) {
    std::vector<Warning> warnings;
    const std::optional<double> gapAtZero = NumberIn(inputs.Parameters.GapAtZero);
    if (gapAtZero && *gapAtZero > kHighestGapAtZero)
        warnings.push_back({WarningKind::GapTooLarge,
                            "Eg(0) = " + FormatGeneral(*gapAtZero) +
                                " eV is above 10 eV: Eg(0) is in eV (" + FormatGeneral(*gapAtZero) +
                                " meV would be " + FormatGeneral(*gapAtZero / 1000) + " eV)"});
    const std::optional<double> alpha = NumberIn(inputs.Parameters.Alpha);
    if (alpha && *alpha > 0 && *alpha < kLowestAlphaField)
        warnings.push_back({WarningKind::AlphaTooSmall,
                            "α = " + FormatGeneral(*alpha) +
                                " is below 0.01: the field holds α x 1e4 (eV/K), so this is α = " +
                                FormatGeneral(*alpha * 1e-4) +
                                " eV/K; for α = " + FormatGeneral(*alpha) + " eV/K enter " +
                                FormatGeneral(*alpha * 1e4)});
    DopantWarnings(warnings, inputs.Donors, "donor", gapAtZero);
    DopantWarnings(warnings, inputs.Acceptors, "acceptor", gapAtZero);
    return warnings;
}

} // namespace veltrane
