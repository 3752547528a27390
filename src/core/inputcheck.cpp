#include "inputcheck.h"

#include "numtext.h"

namespace veltrane {

namespace {

// Only the exactly empty text counts as missing; blanks go on to the conversion and fail there.
bool FilledAndPositive(const std::string &text) {
    return !text.empty() && ParseNumber(text) > 0;
}

CheckOutcome Fail(const char *message, bool switchesAdvancedMode) {
    return {false, message, switchesAdvancedMode};
}

} // namespace

CheckOutcome CheckParameters(const ParameterTexts &texts) {
    if (!FilledAndPositive(texts.Start)) {
        return Fail("Please input the number of start temperature", false);
    }
    if (!FilledAndPositive(texts.End)) {
        return Fail("Please input the number of end temperature", false);
    }
    if (!(ParseNumber(texts.End) >= ParseNumber(texts.Start))) {
        return Fail("Please input low temperature to high temperature", false);
    }
    if (!FilledAndPositive(texts.Step)) {
        return Fail("The number of increase step temperature error", false);
    }
    // The material parameters live on the Advanced-mode panel, which a failure brings up.
    if (!FilledAndPositive(texts.GapAtZero)) {
        return Fail("Please input the number of Eg(0)", true);
    }
    if (!FilledAndPositive(texts.Alpha)) {
        return Fail("Please input the number of α", true);
    }
    if (!FilledAndPositive(texts.Beta)) {
        return Fail("Please input the number of β", true);
    }
    if (!FilledAndPositive(texts.ValleyCount)) {
        return Fail("Please input the number of Mc", true);
    }
    if (!FilledAndPositive(texts.ElectronMass)) {
        return Fail("Please input the number of mde/m0", true);
    }
    if (!FilledAndPositive(texts.HoleMass)) {
        return Fail("Please input the number of mdh/m0", true);
    }
    return {};
}

CheckOutcome CheckTemperatureCount(const ParameterTexts &texts) {
    if (!CountTemperatures(ParseNumber(texts.Start), ParseNumber(texts.End),
                           ParseNumber(texts.Step))) {
        return Fail(TooManyStepsMessage, false);
    }
    return {};
}

} // namespace veltrane
