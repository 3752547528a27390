// The Run command's ten checks over the nine parameter texts.
#pragma once

#include <string>
#include <vector>

#include "physics/calculation.h"

namespace veltrane {

struct CheckOutcome {
    bool Passed = true;
    std::string Message;               // the first failing check's message
    bool SwitchesAdvancedMode = false; // checks 5 to 10 turn Advanced mode on
};

// Runs the ten checks in order and stops at the first failure. Texts that are filled but not
// numbers throw ConversionError. The temperature-count bound is separate (CheckTemperatureCount);
// CheckRunParameters runs both.
CheckOutcome CheckParameters(const ParameterTexts &texts);

// After the ten checks: refuses a sweep that would make more than kMaxTemperatureSteps
// temperatures (or never end). Returns a failed outcome with kTooManyStepsMessage.
CheckOutcome CheckTemperatureCount(const ParameterTexts &texts);

// The ten checks, then the temperature-count bound.
CheckOutcome CheckRunParameters(const ParameterTexts &texts);

// The largest density (cm^-3) of one entry, and of all entries together, that a run takes:
// in m^-3 and summed into the charges, more would overflow a double inside the calculation.
inline constexpr double kMaxDopantDensity = 1e300;

// Refuses a negative dopant density or one above kMaxDopantDensity, naming the list and the
// entry, then densities that add up to more than kMaxDopantDensity. A density that is no number
// is left to the reading phase, which reports it as it always has; zero and any ionisation
// energy pass.
CheckOutcome CheckDopantDensities(const RunInputs &inputs);

// What the Run command (and the command line) checks before a sweep: the parameters, then the
// dopant densities.
CheckOutcome CheckRunInputs(const RunInputs &inputs);

// Values that pass the checks but that a unit mix-up produces, each a warning that names the
// likely mix-up, in the order of the inputs: Eg(0) above 10 eV (meV for eV), an alpha field
// between 0 and 0.01 (alpha itself for alpha x 1e4), a dopant energy below 1 meV (eV for meV)
// or at or above Eg(0). Never a refusal: stored files and scripts may mean such values. Texts
// that are no number are left to the check and the reading phase. Every front end calls it when
// a run, a state, a doping sweep or a fit starts.
std::vector<Warning> PlausibilityWarnings(const RunInputs &inputs);

} // namespace veltrane
