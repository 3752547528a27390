#include "measuredfit.h"

#include <cmath>
#include <limits>

#include "fit.h"
#include "inputcheck.h"
#include "interruptible.h"

namespace py = pybind11;

namespace veltrane::python {

namespace {

const char *StatusName(FitStatus status) {
    switch (status) {
    case FitStatus::Converged:
        return "converged";
    case FitStatus::NotConverged:
        return "not converged";
    case FitStatus::Unreachable:
        return "unreachable";
    case FitStatus::Cancelled:
        break;
    }
    return "cancelled";
}

py::object Optional(const std::optional<double> &value) {
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// The keys and their order are those of the CLI's JSON report.
py::dict ReportDict(const FitReport &report) {
    py::dict d;
    d["converged"] = report.Converged();
    d["status"] = StatusName(report.Status);
    d["message"] = report.Message;
    d["iterations"] = report.Iterations;
    d["function_evaluations"] = report.FunctionEvaluations;
    d["jacobian_evaluations"] = report.JacobianEvaluations;
    d["points"] = report.Points.size();
    d["free_parameters"] = report.FreeCount;
    d["chi_square"] = report.ChiSquare;
    d["reduced_chi_square"] = report.ReducedChiSquare;
    d["carrier"] = FitCarrierName(report.Carrier);
    d["hall_factor"] = report.HallFactor;
    d["statistics"] = StatisticsName(report.Statistics);
    d["sigma_given"] = report.HasSigma;
    py::list parameters;
    for (const FitParameterResult &parameter : report.Parameters) {
        py::dict entry;
        entry["name"] = parameter.Name;
        entry["value"] = parameter.Value;
        entry["stderr"] = Optional(parameter.StdErr);
        entry["initial"] = parameter.Initial;
        entry["free"] = parameter.Free;
        entry["determined"] = parameter.Determined;
        entry["unit"] = parameter.IsEnergy() ? "meV" : "cm^-3";
        parameters.append(entry);
    }
    d["parameters"] = parameters;
    py::list correlations;
    for (const FitCorrelation &c : report.Correlations) {
        py::dict entry;
        entry["a"] = c.A;
        entry["b"] = c.B;
        entry["value"] = c.Value;
        correlations.append(entry);
    }
    d["correlations"] = correlations;
    py::list points;
    for (const FitPoint &point : report.Points) {
        py::dict entry;
        entry["temperature"] = point.Temperature;
        entry["measured"] = point.Measured;
        entry["sigma"] = report.HasSigma ? py::object(py::float_(point.Sigma)) : py::none();
        entry["model"] = point.Model;
        entry["residual"] = point.Residual;
        points.append(entry);
    }
    d["residuals"] = points;
    return d;
}

} // namespace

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
    py::dict result = ReportDict(report);
    result["inputs"] = Inputs{inputs.Material, report.Fitted};
    return result;
}

} // namespace veltrane::python
