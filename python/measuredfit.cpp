#include "measuredfit.h"

#include <cmath>
#include <limits>

#include <pybind11/stl.h>

#include "fit/fit.h"
#include "interruptible.h"
#include "io/reportjson.h"
#include "physics/inputcheck.h"

namespace py = pybind11;
using namespace py::literals;

namespace veltrane::python {

MeasuredData MeasuredFrom(const std::vector<double> &temperature,
                          const std::vector<double> &density,
                          const std::optional<std::vector<double>> &sigma) {
    if (density.size() != temperature.size() || (sigma && sigma->size() != temperature.size()))
        throw Refused("temperature, density and sigma must have the same length");
    if (temperature.empty())
        throw Refused("no measured points");
    MeasuredData data;
    data.HasSigma = sigma.has_value();
    for (std::size_t i = 0; i < temperature.size(); ++i) {
        const double values[3] = {temperature[i], density[i], sigma ? (*sigma)[i] : 1.0};
        static constexpr const char *names[] = {"temperature", "density", "uncertainty"};
        for (std::size_t k = 0; k < 3; ++k)
            if (!(values[k] > 0) || !std::isfinite(values[k]))
                throw Refused("point " + std::to_string(i + 1) + ": the " + names[k] +
                              " is not a positive number");
        data.Points.push_back({values[0], values[1], sigma ? values[2] : 0.0});
    }
    return data;
}

py::dict Fit(const Inputs &inputs, const MeasuredData &data, const FitOptions &options) {
    const RunInputs run = inputs.Run;
    {
        py::gil_scoped_release release;
        // The fitted inputs must make a run; a refusal comes before any fitting, as in the CLI.
        const CheckOutcome check = CheckRunInputs(run);
        if (!check.Passed)
            throw Refused(check.Message);
    }
    IssueWarnings(PlausibilityWarnings(run));
    FitReport report;
    // A fit's iterations each compute every point several times: always long enough to be
    // watched for Ctrl+C from a worker thread.
    RunInterruptible(std::numeric_limits<std::size_t>::max(), [&](const std::atomic<bool> *cancel) {
        FitOptions withCancel = options;
        withCancel.Cancel = cancel;
        report = FitMeasuredData(run, data, withCancel);
    });
    py::dict result = FromJson(FitReportJson(report));
    // The start values when the fit did not converge: its last position may be no number.
    result["inputs"] = Inputs{inputs.Material, report.Fitted};
    // What makes a converged fit doubtful is said as a run's warnings are, and kept in the dict.
    IssueWarnings(report.Warnings);
    return result;
}

void BindFit(py::module_ &m) {
    m.def(
        "fit",
        [](const Inputs &inputs, const std::vector<double> &temperature,
           const std::vector<double> &density, const std::optional<std::vector<double>> &sigma,
           const std::vector<std::string> &free, const std::optional<std::string> &carrier,
           double hallFactor, std::optional<double> tmin, std::optional<double> tmax,
           const std::optional<std::string> &statistics) {
            veltrane::FitOptions options;
            options.Free = free;
            if (carrier) {
                if (*carrier == "electron")
                    options.Carrier = veltrane::FitCarrier::Electron;
                else if (*carrier == "hole")
                    options.Carrier = veltrane::FitCarrier::Hole;
                else
                    throw Refused("carrier takes electron or hole, not '" + *carrier + "'");
            }
            options.HallFactor = hallFactor;
            options.MinTemperature = tmin;
            options.MaxTemperature = tmax;
            Inputs start = inputs;
            if (statistics)
                start.Run.Statistics = StatisticsNamed(*statistics);
            return Fit(start, MeasuredFrom(temperature, density, sigma), options);
        },
        "inputs"_a, "temperature"_a, "density"_a, "sigma"_a = py::none(), py::kw_only(), "free"_a,
        "carrier"_a = py::none(), "hall_factor"_a = 1.0, "tmin"_a = py::none(),
        "tmax"_a = py::none(), "statistics"_a = py::none(),
        "Fits the free dopant parameters (\"Nd1\", \"Ed1\", \"Na1\", ...) of `inputs` to a "
        "measured density against temperature (K, cm^-3, sigma its absolute uncertainty), as "
        "`veltrane-cli fit --json` reports it: a dict of the report's keys plus \"inputs\", the "
        "fitted Inputs. A fit that does not converge returns with \"converged\" False and the "
        "start values as \"inputs\".");
}

} // namespace veltrane::python
