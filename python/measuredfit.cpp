#include "measuredfit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "fit/fit.h"
#include "interruptible.h"
#include "io/fileio.h"
#include "io/measured.h"
#include "io/reportjson.h"
#include "physics/inputcheck.h"
#include "transport.h"

namespace py = pybind11;
using namespace py::literals;

namespace veltrane::python {

namespace {

struct Column {
    const char *Keyword;
    const char *Label;
    const std::optional<std::vector<double>> *Values;
    const std::optional<std::vector<double>> *Sigmas;
    const char *SigmaKeyword;
    std::optional<MeasuredQuantity> Quantity; // nullopt: the density
};

py::array Array(const std::vector<double> &values) {
    return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

} // namespace

MeasuredData MeasuredFrom(const MeasuredArrays &arrays) {
    const std::size_t count = arrays.Temperature.size();
    const Column columns[] = {
        {"density", "density", &arrays.Density, &arrays.Sigma, "sigma", std::nullopt},
        {"rho", "resistivity", &arrays.Resistivity, &arrays.SigmaResistivity, "sigma_rho",
         MeasuredQuantity::Resistivity},
        {"hall_coefficient", "Hall coefficient", &arrays.HallCoefficient,
         &arrays.SigmaHallCoefficient, "sigma_hall_coefficient", MeasuredQuantity::HallCoefficient},
        {"hall_density", "Hall density", &arrays.HallDensity, &arrays.SigmaHallDensity,
         "sigma_hall_density", MeasuredQuantity::HallDensity},
        {"hall_mobility", "Hall mobility", &arrays.HallMobility, &arrays.SigmaHallMobility,
         "sigma_hall_mobility", MeasuredQuantity::HallMobility},
    };
    bool any = false;
    for (const Column &column : columns) {
        if (!*column.Values && *column.Sigmas)
            throw Refused(std::string(column.SigmaKeyword) + " without " + column.Keyword);
        if ((*column.Values && (*column.Values)->size() != count) ||
            (*column.Sigmas && (*column.Sigmas)->size() != count))
            throw Refused(std::string("temperature, ") + column.Keyword + " and " +
                          column.SigmaKeyword + " must have the same length");
        any = any || column.Values->has_value();
    }
    if (!any)
        throw Refused("no measured quantity: give density, rho, hall_coefficient, hall_density "
                      "or hall_mobility");
    if (count == 0)
        throw Refused("no measured points");
    const auto refuse = [](std::size_t i, const std::string &what, const char *kind) {
        throw Refused("point " + std::to_string(i + 1) + ": the " + what + " is not a " + kind +
                      " number");
    };
    MeasuredData data;
    data.HasDensity = arrays.Density.has_value();
    data.HasSigma = data.HasDensity && arrays.Sigma.has_value();
    for (std::size_t i = 0; i < count; ++i) {
        const double t = arrays.Temperature[i];
        if (!(t > 0) || !std::isfinite(t))
            refuse(i, "temperature", "positive");
        data.Points.push_back({t, 0, 0});
    }
    for (const Column &column : columns) {
        if (!*column.Values)
            continue;
        const std::vector<double> &values = **column.Values;
        const bool signedValues = column.Quantity == MeasuredQuantity::HallCoefficient;
        for (std::size_t i = 0; i < count; ++i) {
            if (signedValues ? !std::isfinite(values[i])
                             : !(values[i] > 0) || !std::isfinite(values[i]))
                refuse(i, column.Label, signedValues ? "finite" : "positive");
            if (*column.Sigmas &&
                (!((**column.Sigmas)[i] > 0) || !std::isfinite((**column.Sigmas)[i])))
                refuse(i,
                       column.Quantity ? std::string("uncertainty of the ") + column.Label
                                       : std::string("uncertainty"),
                       "positive");
        }
        if (!column.Quantity) {
            for (std::size_t i = 0; i < count; ++i) {
                data.Points[i].Density = values[i];
                data.Points[i].Sigma = *column.Sigmas ? (**column.Sigmas)[i] : 0;
            }
            continue;
        }
        MeasuredColumn measured;
        measured.Quantity = *column.Quantity;
        measured.Values = values;
        if (*column.Sigmas)
            measured.Sigmas = **column.Sigmas;
        data.Columns.push_back(std::move(measured));
    }
    return data;
}

py::tuple Fit(const Inputs &inputs, const MeasuredData &data, const FitOptions &options) {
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
        withCancel.Material = inputs.Material;
        report = FitMeasuredData(run, data, withCancel);
    });
    py::dict json = FromJson(FitReportJson(report));
    // What the JSON leaves out and a FitResult shows: the whole covariance, the weighted
    // residuals, the evaluations, the report's text and what eval() needs.
    const std::size_t free = report.CovarianceNames.size();
    py::array_t<double> covariance({free, free});
    std::copy(report.Covariance.begin(), report.Covariance.end(), covariance.mutable_data());
    std::vector<double> weighted, residual;
    for (const FitPoint &point : report.Points) {
        weighted.push_back(point.Weighted);
        residual.push_back(point.Residual);
    }
    py::dict extras;
    extras["covariance"] = covariance;
    extras["var_names"] = report.CovarianceNames;
    extras["nfev"] = report.FunctionEvaluations;
    extras["weighted"] = Array(weighted);
    extras["residual"] = Array(residual);
    extras["report"] = FormatFitReport(report);
    extras["carrier"] = FitCarrierName(report.Carrier);
    extras["hall_factor"] = report.HallFactor;
    extras["statistics"] = StatisticsName(report.Statistics);
    extras["transport"] = report.Transport;
    std::vector<std::string> quantities;
    for (const FitQuantityUse &use : report.Quantities)
        quantities.emplace_back(FitQuantityName(use.Quantity));
    extras["quantities"] = quantities;
    // The start values when the fit did not converge: its last position may be no number.
    py::object fitted =
        py::cast(Inputs{inputs.Material, report.Fitted, inputs.Definition, inputs.Transport});
    // What makes a converged fit doubtful is said as a run's warnings are, and kept in the dict.
    IssueWarnings(report.Warnings);
    return py::make_tuple(json, fitted, extras);
}

py::dict ReadMeasured(const std::string &path) {
    MeasuredData data;
    {
        py::gil_scoped_release release;
        const std::string bytes = ReadFileBytes(path);
        try {
            data = ParseMeasuredData(bytes, path);
        } catch (const MeasuredDataError &error) {
            throw Refused(error.what());
        }
    }
    py::dict result;
    std::vector<double> column;
    for (const MeasuredPoint &point : data.Points)
        column.push_back(point.Temperature);
    result["T"] = Array(column);
    if (data.HasDensity) {
        const std::string name = data.DensityName.empty() ? "density" : data.DensityName;
        column.clear();
        for (const MeasuredPoint &point : data.Points)
            column.push_back(point.Density);
        result[py::str(name)] = Array(column);
        if (data.HasSigma) {
            column.clear();
            for (const MeasuredPoint &point : data.Points)
                column.push_back(point.Sigma);
            result[py::str("sigma_" + name)] = Array(column);
        }
    }
    for (const MeasuredColumn &measured : data.Columns) {
        const std::string name = MeasuredQuantityName(measured.Quantity);
        result[py::str(name)] = Array(measured.Values);
        if (!measured.Sigmas.empty())
            result[py::str("sigma_" + name)] = Array(measured.Sigmas);
        if (!measured.RawName.empty()) {
            result[py::str(measured.RawName)] = Array(measured.RawValues);
            if (!measured.RawSigmas.empty())
                result[py::str("sigma_" + measured.RawName)] = Array(measured.RawSigmas);
        }
    }
    if (const std::string note = ColumnsByPositionNote(data); !note.empty())
        IssueWarnings({{WarningKind::MeasuredColumnsByPosition, note}});
    return result;
}

namespace {

std::optional<FitQuantity> QuantityNamed(const std::string &name) {
    for (const FitQuantity quantity :
         {FitQuantity::Density, FitQuantity::Resistivity, FitQuantity::HallCoefficient,
          FitQuantity::HallDensity, FitQuantity::HallMobility}) {
        if (name == FitQuantityName(quantity))
            return quantity;
    }
    return std::nullopt;
}

// The core's model of a fit from what a FitResult keeps (all of it picklable): the fitted
// inputs, the compared carrier and Hall factor, the transport and measurement parameters'
// values, and the fit's transport keywords.
py::array_t<double> FitModel(const Inputs &fitted, const std::string &carrier, double hallFactor,
                             const std::map<std::string, double> &parameters,
                             const TransportKeywords &keywords, const std::string &quantity,
                             const std::vector<double> &temperatures) {
    const std::optional<FitQuantity> chosen = QuantityNamed(quantity);
    if (!chosen)
        throw Refused("quantity takes density, rho, R_H, n_H or mu_H, not '" + quantity + "'");
    for (const double t : temperatures)
        CheckTemperature(t);
    FitReport report;
    report.Status = FitStatus::Converged;
    report.Fitted = fitted.Run;
    report.Statistics = fitted.Run.Statistics;
    report.Carrier = carrier == "hole" ? FitCarrier::Hole : FitCarrier::Electron;
    report.HallFactor = hallFactor;
    for (const auto &[name, value] : parameters) {
        FitParameterResult parameter;
        parameter.Name = name;
        parameter.Value = parameter.Initial = value;
        report.Parameters.push_back(parameter);
    }
    FitOptions options;
    options.Material = fitted.Material;
    options.Transport = TransportOptionsFrom(keywords);
    std::vector<double> values;
    {
        py::gil_scoped_release release;
        values = FitModelValues(report, options, *chosen, temperatures);
    }
    return Array(values);
}

} // namespace

void BindFit(py::module_ &m) {
    m.def(
        "_fit_model",
        [](const Inputs &fitted, const std::string &carrier, double hallFactor,
           const std::map<std::string, double> &parameters, std::optional<std::string> mobility,
           std::optional<std::string> scattering, std::optional<std::pair<double, double>> factors,
           py::object mobilityParameters, const std::string &quantity,
           const std::vector<double> &temperatures) {
            return FitModel(fitted, carrier, hallFactor, parameters,
                            {std::move(mobility), std::move(scattering), factors,
                             std::move(mobilityParameters)},
                            quantity, temperatures);
        },
        "fitted"_a, "carrier"_a, "hall_factor"_a, "parameters"_a, "mobility"_a,
        "scattering_density"_a, "hall_factors"_a, "mobility_parameters"_a, "quantity"_a,
        "temperatures"_a,
        "A fit's model at the temperatures (K, measured): `quantity` (density, rho, R_H, n_H, "
        "mu_H) for the fitted inputs and the transport and measurement parameters' values.");
    m.def(
        "_fit",
        [](const Inputs &inputs, const std::vector<double> &temperature,
           std::optional<std::vector<double>> density, std::optional<std::vector<double>> sigma,
           const std::vector<std::string> &free, const std::optional<std::string> &carrier,
           double hallFactor, std::optional<double> tmin, std::optional<double> tmax,
           const std::optional<std::string> &statistics, std::optional<std::vector<double>> rho,
           std::optional<std::vector<double>> sigmaRho,
           std::optional<std::vector<double>> hallCoefficient,
           std::optional<std::vector<double>> sigmaHallCoefficient,
           std::optional<std::vector<double>> hallDensity,
           std::optional<std::vector<double>> sigmaHallDensity,
           std::optional<std::vector<double>> hallMobility,
           std::optional<std::vector<double>> sigmaHallMobility,
           std::optional<std::string> mobility, std::optional<std::string> scattering,
           std::optional<std::pair<double, double>> factors, py::object parameters,
           const std::optional<std::map<std::string, double>> &start) {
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
            options.Transport = TransportOptionsFrom(
                {std::move(mobility), std::move(scattering), factors, std::move(parameters)});
            if (start)
                options.Start.assign(start->begin(), start->end());
            Inputs startInputs = inputs;
            if (statistics)
                startInputs.Run.Statistics = StatisticsNamed(*statistics);
            const veltrane::MeasuredData data = MeasuredFrom(
                {temperature, std::move(density), std::move(sigma), std::move(rho),
                 std::move(sigmaRho), std::move(hallCoefficient), std::move(sigmaHallCoefficient),
                 std::move(hallDensity), std::move(sigmaHallDensity), std::move(hallMobility),
                 std::move(sigmaHallMobility)});
            return Fit(startInputs, data, options);
        },
        "inputs"_a, "temperature"_a, "density"_a = py::none(), "sigma"_a = py::none(),
        py::kw_only(), "free"_a, "carrier"_a = py::none(), "hall_factor"_a = 1.0,
        "tmin"_a = py::none(), "tmax"_a = py::none(), "statistics"_a = py::none(),
        "rho"_a = py::none(), "sigma_rho"_a = py::none(), "hall_coefficient"_a = py::none(),
        "sigma_hall_coefficient"_a = py::none(), "hall_density"_a = py::none(),
        "sigma_hall_density"_a = py::none(), "hall_mobility"_a = py::none(),
        "sigma_hall_mobility"_a = py::none(), "mobility"_a = py::none(),
        "scattering_density"_a = py::none(), "hall_factors"_a = py::none(),
        "mobility_parameters"_a = py::none(), "start"_a = py::none(),
        "Fits the free parameters (\"Nd1\", \"Ed1\", \"Na1\", ...; \"MuN\", \"MuP\", "
        "\"GammaN\", \"GammaP\", \"RHn\", \"RHp\", \"dT\", \"Geom\") of `inputs` to what a Hall "
        "setup measured against temperature (K): a density (cm^-3, sigma its absolute "
        "uncertainty), rho (Ohm cm), hall_coefficient (cm^3/C), hall_density (cm^-3), "
        "hall_mobility (cm^2/Vs), each with its sigma_ keyword, as `veltrane-cli fit --json` "
        "reports it: a dict of the report's keys plus \"inputs\", the fitted Inputs. A fit that "
        "does not converge returns with \"converged\" False and the start values as "
        "\"inputs\".");
    m.def(
        "read_measured",
        [](const std::filesystem::path &path) { return ReadMeasured(path.string()); }, "path"_a,
        "The columns of a measured file as float64 arrays keyed by their names: \"T\", the "
        "density as \"n\" or \"p\" (\"density\" when read by position), \"rho\", \"R_H\", "
        "\"n_H\", \"mu_H\", the raw \"U_H\" and \"U\" (with R_H and rho converted from them), "
        "and \"sigma_\" with a name for each sigma column.");
}

} // namespace veltrane::python
