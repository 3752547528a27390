#include "state.h"

#include <cmath>
#include <optional>

#include <pybind11/stl.h>

#include "inputs.h"
#include "io/numtext.h"
#include "io/reportjson.h"
#include "physics/inputcheck.h"
#include "physics/samplestate.h"
#include "transport.h"
#include "transport/transporttext.h"

namespace py = pybind11;
using namespace py::literals;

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
            const transport::TransportSetup setup(material, inputs, *transport);
            json["transport"] =
                transport::TransportJson(setup, transport::TransportAt(setup, run, state));
        }
    }
    IssueWarnings(plausibility);
    // As run warns of its rows; the dict keeps them under "warnings".
    IssueWarnings(rowWarnings);
    return FromJson(json);
}

void BindState(py::module_ &m) {
    m.def(
        "state",
        [](const Inputs &inputs, double temperature, const std::optional<std::string> &statistics,
           bool transport, std::optional<std::string> mobility,
           std::optional<std::string> scattering, std::optional<std::pair<double, double>> factors,
           py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = StatisticsNamed(*statistics);
            return State(run, temperature, inputs.Material,
                         OptionalTransport(transport, {std::move(mobility), std::move(scattering),
                                                       factors, std::move(parameters)}));
        },
        "inputs"_a, "temperature"_a, "statistics"_a = py::none(), py::kw_only(),
        "transport"_a = false, "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none(),
        "The state of the sample at one temperature (K), as `veltrane-cli state --json` gives "
        "it: a dict of the band gap, Fermi and intrinsic levels (eV above Ev), n, p, Nc, Nv, "
        "n_i (cm^-3) and each dopant entry's level and ionised fraction; with transport=True "
        "also the \"transport\" dict.");
}

} // namespace veltrane::python
