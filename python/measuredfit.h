// veltrane.fit: the parameters of the inputs and of the transport fitted to what a Hall setup
// measured against temperature, as `veltrane-cli fit` fits them; veltrane.read_measured, the
// measured file as NumPy arrays.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "fit/fit.h"
#include "inputs.h"

namespace veltrane::python {

// The measured arrays of veltrane.fit, by keyword; None where not given.
struct MeasuredArrays {
    std::vector<double> Temperature;
    std::optional<std::vector<double>> Density, Sigma;
    std::optional<std::vector<double>> Resistivity, SigmaResistivity;
    std::optional<std::vector<double>> HallCoefficient, SigmaHallCoefficient;
    std::optional<std::vector<double>> HallDensity, SigmaHallDensity;
    std::optional<std::vector<double>> HallMobility, SigmaHallMobility;
};

// The measured data from Python's arrays, refused (Refused) as the CLI refuses a measured
// file's points: unequal lengths, no points, no quantity, a sigma without its quantity, a value
// that is not a positive number (R_H: not a finite one).
MeasuredData MeasuredFrom(const MeasuredArrays &arrays);

// (the dict of `fit --json`, the fitted Inputs (the values as their shortest texts, as --output
// writes them), a dict of what the JSON leaves out: covariance, var_names, nfev, the weighted
// and unweighted residuals, the report's text, carrier, hall_factor, statistics, transport). The
// inputs are checked as the Run command checks them; a fit that cannot start throws Refused with
// the CLI's message; one that does not converge returns with "converged" False. The GIL is released
// while it fits and Ctrl+C cancels it. Call with the GIL held.
pybind11::tuple Fit(const Inputs &inputs, const MeasuredData &data, const FitOptions &options);

// veltrane.read_measured: the file's columns as float64 arrays keyed by their names ("T", "n",
// "p" or "density" read by position, "rho", "R_H", "n_H", "mu_H", "U_H", "U", and "sigma_" and
// a name for each sigma column), R_H and rho converted from raw voltages. A file that cannot be
// read throws FileError, one that does not parse Refused; a header read past for a name of no
// column is said as a RuntimeWarning. Call with the GIL held.
pybind11::dict ReadMeasured(const std::string &path);

// veltrane.fit and veltrane.read_measured.
void BindFit(pybind11::module_ &m);

} // namespace veltrane::python
