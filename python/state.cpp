#include "state.h"

#include <cmath>
#include <optional>

#include "inputcheck.h"
#include "inputs.h"
#include "numtext.h"
#include "reportjson.h"
#include "samplestate.h"

namespace py = pybind11;

namespace veltrane::python {

py::dict State(const RunInputs &inputs, double temperature) {
    if (!(temperature > 0) || !std::isfinite(temperature))
        throw Refused("temperature: '" +
                      (std::isfinite(temperature) ? FormatShortest(temperature)
                                                  : FormatGeneral(temperature)) +
                      "' is not a positive number of kelvins");
    std::vector<Warning> plausibility;
    {
        py::gil_scoped_release release;
        // As the CLI: the inputs must make a run before one temperature of it is shown.
        const CheckOutcome outcome = CheckRunInputs(inputs);
        if (!outcome.Passed)
            throw Refused(outcome.Message);
        plausibility = PlausibilityWarnings(inputs);
    }
    IssueWarnings(plausibility);
    std::optional<SampleState> state;
    {
        py::gil_scoped_release release;
        state.emplace(StateAt(inputs, temperature, inputs.Statistics));
    }
    // As run warns of its rows; the dict keeps them under "warnings".
    IssueWarnings(state->Warnings);
    return FromJson(StateJson(*state));
}

} // namespace veltrane::python
