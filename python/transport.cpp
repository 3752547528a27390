#include "transport.h"

#include <cmath>
#include <vector>

#include <pybind11/stl.h>

#include "inputs.h"
#include "io/numtext.h"
#include "physics/dopingsweep.h"
#include "transport/resistivity.h"
#include "transport/transporttext.h"

namespace py = pybind11;
using namespace py::literals;

namespace veltrane::python {

namespace {

transport::CaugheyThomasParameters Five(const py::handle &values, const char *carrier) {
    const auto numbers = values.cast<std::vector<double>>();
    if (numbers.size() != 5)
        throw Refused(std::string("mobility_parameters: the ") + carrier +
                      " take five numbers (MUMAX, MUMIN, NREF, ALPHA, GAMMA)");
    return {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
}

// A positive finite number of `what`, or Refused naming the keyword.
double Positive(const char *name, double value, const char *what) {
    if (!(value > 0) || !std::isfinite(value))
        throw Refused(std::string(name) + ": '" +
                      (std::isfinite(value) ? FormatShortest(value) : FormatGeneral(value)) +
                      "' is not a positive number of " + what);
    return value;
}

} // namespace

transport::TransportOptions TransportOptionsFrom(const TransportKeywords &keywords) {
    transport::TransportOptions options;
    if (keywords.Mobility) {
        options.Model = transport::ParseMobilityModelName(*keywords.Mobility);
        if (!options.Model)
            throw Refused("mobility takes masetti, arora, klaassen, sotoodeh or caughey-thomas, "
                          "not '" +
                          *keywords.Mobility + "'");
    }
    if (keywords.ScatteringDensity) {
        const auto density = transport::ParseScatteringDensityName(*keywords.ScatteringDensity);
        if (!density)
            throw Refused("scattering_density takes ionised or total, not '" +
                          *keywords.ScatteringDensity + "'");
        options.Scattering = *density;
    }
    if (keywords.HallFactors)
        options.Factors = {keywords.HallFactors->first, keywords.HallFactors->second};
    const py::object &parameters = keywords.MobilityParameters;
    if (!parameters.is_none()) {
        if (py::isinstance<py::str>(parameters)) {
            options.Parameters = transport::ParseCaugheyThomasPair(parameters.cast<std::string>());
        } else {
            const auto pair = parameters.cast<std::vector<py::object>>();
            if (pair.size() != 2)
                throw Refused("mobility_parameters takes (electrons, holes), five numbers each");
            options.Parameters =
                transport::CaugheyThomasPair{Five(pair[0], "electrons"), Five(pair[1], "holes")};
        }
    }
    return options;
}

std::optional<transport::TransportOptions> OptionalTransport(bool transport,
                                                             const TransportKeywords &keywords) {
    if (transport)
        return TransportOptionsFrom(keywords);
    if (keywords.Mobility || keywords.ScatteringDensity || keywords.HallFactors ||
        !keywords.MobilityParameters.is_none())
        throw Refused("mobility=, scattering_density=, hall_factors= and "
                      "mobility_parameters= go with transport=True");
    return std::nullopt;
}

py::dict Resistivity(const std::string &material, const RunInputs &inputs,
                     const std::string &species, std::optional<double> resistivity,
                     std::optional<double> density, double temperature,
                     const transport::TransportOptions &options) {
    if (resistivity.has_value() == density.has_value())
        throw Refused("resistivity needs one of resistivity= and density=");
    const std::optional<DopantSelection> selection = ParseDopantSelection(species);
    if (!selection)
        throw Refused("Unknown species '" + species + "': give donor:K or acceptor:K (K from 1)");
    Positive("temperature", temperature, "kelvins");
    if (resistivity)
        Positive("resistivity", *resistivity, "Ohm cm");
    if (density)
        Positive("density", *density, "cm^-3");
    nlohmann::ordered_json json;
    {
        py::gil_scoped_release release;
        const transport::ResistivitySolver solver(material, inputs, *selection, temperature,
                                                  options);
        json = density
                   ? transport::ResistivityJson(solver.At(*density), *selection)
                   : transport::ResistivityRootsJson(solver.DensitiesFor(*resistivity), *selection);
    }
    return FromJson(json);
}

void BindResistivity(py::module_ &m) {
    m.def(
        "resistivity",
        [](const Inputs &inputs, const std::string &species, std::optional<double> resistivity,
           std::optional<double> density, double temperature,
           const std::optional<std::string> &statistics, std::optional<std::string> mobility,
           std::optional<std::string> scattering, std::optional<std::pair<double, double>> factors,
           py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = StatisticsNamed(*statistics);
            return Resistivity(inputs.Material, run, species, resistivity, density, temperature,
                               TransportOptionsFrom({std::move(mobility), std::move(scattering),
                                                     factors, std::move(parameters)}));
        },
        "inputs"_a, "species"_a, py::kw_only(), "resistivity"_a = py::none(),
        "density"_a = py::none(), "temperature"_a, "statistics"_a = py::none(),
        "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none(),
        "The resistivity (Ohm cm) of the sample with one dopant entry (\"donor:1\", "
        "\"acceptor:2\") at `density` (cm^-3), or every density of that entry from 1e10 to "
        "1e21 cm^-3 that gives `resistivity`, at `temperature` (K), as `veltrane-cli "
        "resistivity --json` gives it: a dict (temperature, species, density, resistivity, n, "
        "p, electron_mobility, hole_mobility) or {\"roots\": [such dicts]}. No root raises "
        "ValueError.");
}

} // namespace veltrane::python
