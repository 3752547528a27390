#include "state.h"

#include <cmath>
#include <optional>

#include "inputs.h"
#include "io/numtext.h"
#include "io/reportjson.h"
#include "physics/inputcheck.h"
#include "physics/samplestate.h"

namespace py = pybind11;

namespace veltrane::python {

py::dict State(const RunInputs &inputs, double temperature) {
    if (!(temperature > 0) || !std::isfinite(temperature))
        throw Refused("temperature: '" +
                      (std::isfinite(temperature) ? FormatShortest(temperature)
                                                  : FormatGeneral(temperature)) +
                      "' is not a positive number of kelvins");
    std::optional<SampleState> state;
    {
        py::gil_scoped_release release;
        // As the CLI: the inputs must make a run before one temperature of it is shown.
        const CheckOutcome outcome = CheckRunInputs(inputs);
        if (!outcome.Passed)
            throw Refused(outcome.Message);
        state.emplace(StateAt(inputs, temperature, inputs.Statistics));
    }
    return FromJson(StateJson(*state));
}

} // namespace veltrane::python
