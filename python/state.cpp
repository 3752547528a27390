#include "state.h"

#include <cmath>
#include <optional>

#include "inputs.h"
#include "io/numtext.h"
#include "io/reportjson.h"
#include "physics/inputcheck.h"
#include "physics/samplestate.h"
#include "transport.h"
#include "transport/transporttext.h"

namespace py = pybind11;

namespace veltrane::python {

py::dict State(const RunInputs &inputs, double temperature, const std::string &material,
               const std::optional<transport::TransportOptions> &transport) {
    if (!(temperature > 0) || !std::isfinite(temperature))
        throw Refused("temperature: '" +
                      (std::isfinite(temperature) ? FormatShortest(temperature)
                                                  : FormatGeneral(temperature)) +
                      "' is not a positive number of kelvins");
    nlohmann::ordered_json json;
    std::vector<Warning> plausibility;
    std::vector<Warning> rowWarnings;
    {
        py::gil_scoped_release release;
        // As the CLI: the inputs must make a run before one temperature of it is shown.
        const CheckOutcome outcome = CheckRunInputs(inputs);
        if (!outcome.Passed)
            throw Refused(outcome.Message);
        plausibility = PlausibilityWarnings(inputs);
        CalculationState run;
        ReadRunInputs(run, inputs);
        const SampleState state =
            StateAt(run, DecideType(run), inputs, temperature, inputs.Statistics);
        rowWarnings = state.Warnings;
        json = StateJson(state);
        if (transport) {
            const transport::TransportSetup setup =
                MakeTransportSetup(material, inputs, *transport);
            json["transport"] =
                transport::TransportJson(setup, transport::TransportAt(setup, run, state));
        }
    }
    IssueWarnings(plausibility);
    // As run warns of its rows; the dict keeps them under "warnings".
    IssueWarnings(rowWarnings);
    return FromJson(json);
}

} // namespace veltrane::python
