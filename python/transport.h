// The transport keywords of the Python module (mobility=, scattering_density=, hall_factors=,
// mobility_parameters=) and veltrane.resistivity, as `veltrane-cli resistivity` computes it.
#pragma once

#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "physics/calculation.h"
#include "transport/transport.h"

namespace veltrane::python {

// The keywords as given; None leaves the default.
struct TransportKeywords {
    std::optional<std::string> Mobility;
    std::optional<std::string> ScatteringDensity;
    std::optional<std::pair<double, double>> HallFactors;
    pybind11::object MobilityParameters =
        pybind11::none(); // a "MUMAX,...:..." text or two 5-sequences
};

// What they say; names and numbers that do not read throw Refused with the CLI's words.
transport::TransportOptions TransportOptionsFrom(const TransportKeywords &keywords);

// The options of a call with transport=`transport`: nullopt without it, when the other
// transport keywords are refused as the CLI refuses them without --transport.
std::optional<transport::TransportOptions> OptionalTransport(bool transport,
                                                             const TransportKeywords &keywords);

// veltrane.resistivity: `resistivity --json` as a dict, forward (density given) or the
// inverse's {"roots": [...]}. Call with the GIL held.
pybind11::dict Resistivity(const std::string &material, const RunInputs &inputs,
                           const std::string &species, std::optional<double> resistivity,
                           std::optional<double> density, double temperature,
                           const transport::TransportOptions &options);

// veltrane.resistivity.
void BindResistivity(pybind11::module_ &m);

} // namespace veltrane::python
