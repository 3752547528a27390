#include "measuredfit.h"

#include <cmath>
#include <limits>

#include "fit/fit.h"
#include "interruptible.h"
#include "io/reportjson.h"
#include "physics/inputcheck.h"

namespace py = pybind11;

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
        try {
            report = FitMeasuredData(run, data, withCancel);
        } catch (const FitError &error) {
            throw Refused(error.what());
        }
    });
    py::dict result = FromJson(FitReportJson(report));
    // The start values when the fit did not converge: its last position may be no number.
    result["inputs"] = Inputs{inputs.Material, report.Fitted};
    // What makes a converged fit doubtful is said as a run's warnings are, and kept in the dict.
    IssueWarnings(report.Warnings);
    return result;
}

} // namespace veltrane::python
