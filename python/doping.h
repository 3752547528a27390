// veltrane.doping_sweep: one dopant entry's density swept at one temperature, as
// `veltrane-cli doping` sweeps it.
#pragma once

#include <string>

#include <pybind11/pybind11.h>

#include "physics/calculation.h"
#include "physics/dopingsweep.h"
#include "transport/transport.h"
#include <optional>

namespace veltrane::python {

// A dict of NumPy arrays (density, n, p, fermi_level, band_gap), the type texts and the
// Boltzmann validity note as `warnings` (also issued as a RuntimeWarning). Refusals throw the
// CLI's messages. Call with the GIL held; it is released while the points are computed, and
// Ctrl+C cancels a long sweep.
// With `transport`, the arrays of the transport columns too (JSON names).
pybind11::dict
DopingSweep(const RunInputs &inputs, const std::string &species, double from, double to,
            double perDecade, double temperature, const std::string &material = "Original",
            const std::optional<transport::TransportOptions> &transport = std::nullopt,
            const veltrane::Material *definition = nullptr);

// The same over temperatures as `veltrane-cli map` computes it (temperatures the outer loop): the
// axes "temperature" and "density", 2-D arrays (temperature x density) n, p, fermi_level,
// band_gap, the type texts as rows of lists, the note as "warnings", and "statistics".
pybind11::dict DopingMap(const RunInputs &inputs, const std::string &species, double from,
                         double to, double perDecade, const TemperatureGrid &temperatures);

// veltrane.doping_sweep and veltrane.doping_map.
void BindDopingSweep(pybind11::module_ &m);

} // namespace veltrane::python
