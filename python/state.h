// veltrane.state: the state of a sample at one temperature, as `veltrane-cli state --json`
// gives it.
#pragma once

#include <pybind11/pybind11.h>

#include "physics/calculation.h"
#include "transport/transport.h"
#include <optional>
#include <string>
#include <vector>

namespace veltrane::python {

// The dict of `state --json` (same keys, same numbers): the core's StateAt after the Run
// command's parameter check. A temperature that is not a positive number and a refused input
// throw Refused with the CLI's message. With `transport` the dict has the "transport" dict of
// `state --transport --json`. Call with the GIL held; it is released while computing.
pybind11::dict State(const RunInputs &inputs, double temperature,
                     const std::string &material = "Original",
                     const std::optional<transport::TransportOptions> &transport = std::nullopt,
                     const veltrane::Material *definition = nullptr);

// The same at many temperatures (any order, repeats allowed): every number key an array in the
// order of `temperatures`, each entry's level, ionised_fraction and ionised_density too, the
// warnings as (temperature, message) pairs, and with `transport` a list of the transport dicts,
// one per temperature. The rows are computed in parallel as a sweep's are.
pybind11::dict States(const RunInputs &inputs, std::vector<double> temperatures,
                      const std::string &material = "Original",
                      const std::optional<transport::TransportOptions> &transport = std::nullopt,
                      const veltrane::Material *definition = nullptr);

// veltrane.state.
void BindState(pybind11::module_ &m);

} // namespace veltrane::python
