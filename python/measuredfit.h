// veltrane.fit: dopant parameters fitted to a measured density against temperature, as
// `veltrane-cli fit` fits them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "fit/fit.h"
#include "inputs.h"

namespace veltrane::python {

// The measured points from Python's arrays, refused (Refused) as the CLI refuses a measured
// file's points: unequal lengths, no points, a value that is not a positive number.
MeasuredData MeasuredFrom(const std::vector<double> &temperature,
                          const std::vector<double> &density,
                          const std::optional<std::vector<double>> &sigma);

// The dict of `fit --json` plus "inputs", the fitted Inputs (the values as their shortest
// texts, as --output writes them). The inputs are checked as the Run command checks them; a
// fit that cannot start throws Refused with the CLI's message; one that does not converge
// returns with "converged" False. The GIL is released while it fits and Ctrl+C cancels it.
// Call with the GIL held.
pybind11::dict Fit(const Inputs &inputs, const MeasuredData &data, const FitOptions &options);

// veltrane.fit.
void BindFit(pybind11::module_ &m);

} // namespace veltrane::python
