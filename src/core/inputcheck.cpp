#include "inputcheck.h"

#include <optional>
#include <string>
#include <vector>

#include "numtext.h"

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

const ParameterCheck Checks[] = {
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
    for (const ParameterCheck &check : Checks)
        if (!Passes(check, texts))
            return {false, check.Message, check.SwitchesAdvancedMode};
    return {};
}

CheckOutcome CheckTemperatureCount(const ParameterTexts &texts) {
    if (!CountTemperatures(ParseNumber(texts.Start), ParseNumber(texts.End),
                           ParseNumber(texts.Step)))
        return {false, TooManyStepsMessage, false};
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
        if (negative || density > MaxDopantDensity) {
            std::string entry = std::string(list) + " " + std::to_string(i + 1);
            if (!entries[i].Species.empty())
                entry += " (" + entries[i].Species + ")";
            return CheckOutcome{false,
                                "The density of " + entry +
                                    (negative ? " is negative: please input 0 or more"
                                              : " is too large for the calculation: please "
                                                "input at most " +
                                                    FormatGeneral(MaxDopantDensity)),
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
    if (total > MaxDopantDensity)
        return {false,
                "The donor and acceptor densities add up to more than " +
                    FormatGeneral(MaxDopantDensity) +
                    " cm^-3, too much for the calculation: please input less",
                false};
    return {};
}

CheckOutcome CheckRunInputs(const RunInputs &inputs) {
    const CheckOutcome outcome = CheckRunParameters(inputs.Parameters);
    return outcome.Passed ? CheckDopantDensities(inputs) : outcome;
}

} // namespace veltrane
