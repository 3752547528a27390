// fit: the dopant parameters of a data file fitted to a measured carrier density against
// temperature; prints the report (text or JSON) and can write the run of the fitted values.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "fit.h"
#include "inputcheck.h"
#include "interrupt.h"
#include "measured.h"
#include "options.h"
#include "output.h"

namespace cli {

namespace {

const CommandSyntax kFitSyntax{
    "fit",
    {"--json"},
    {"--free", "--carrier", "--hall-factor", "--tmin", "--tmax", "--statistics", "--output"},
    {"an INPUT file", "a MEASURED file"}};

std::vector<std::string> SplitNames(const std::string &list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        names.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return names;
        start = comma + 1;
    }
}

const char *StatusName(veltrane::FitStatus status) {
    switch (status) {
    case veltrane::FitStatus::Converged:
        return "converged";
    case veltrane::FitStatus::NotConverged:
        return "not converged";
    case veltrane::FitStatus::Unreachable:
        return "unreachable";
    case veltrane::FitStatus::Cancelled:
        break;
    }
    return "cancelled";
}

nlohmann::ordered_json ReportJson(const veltrane::FitReport &report) {
    nlohmann::ordered_json json;
    json["converged"] = report.Converged();
    json["status"] = StatusName(report.Status);
    json["message"] = report.Message;
    json["iterations"] = report.Iterations;
    json["function_evaluations"] = report.FunctionEvaluations;
    json["jacobian_evaluations"] = report.JacobianEvaluations;
    json["points"] = report.Points.size();
    json["free_parameters"] = report.FreeCount;
    json["chi_square"] = report.ChiSquare;
    json["reduced_chi_square"] = report.ReducedChiSquare;
    json["carrier"] = veltrane::FitCarrierName(report.Carrier);
    json["hall_factor"] = report.HallFactor;
    json["statistics"] = StatisticsName(report.Statistics);
    json["sigma_given"] = report.HasSigma;
    nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
    for (const veltrane::FitParameterResult &parameter : report.Parameters) {
        nlohmann::ordered_json entry;
        entry["name"] = parameter.Name;
        entry["value"] = parameter.Value;
        entry["stderr"] = parameter.StdErr ? nlohmann::ordered_json(*parameter.StdErr)
                                           : nlohmann::ordered_json(nullptr);
        entry["initial"] = parameter.Initial;
        entry["free"] = parameter.Free;
        entry["determined"] = parameter.Determined;
        entry["unit"] = parameter.IsEnergy() ? "meV" : "cm^-3";
        parameters.push_back(std::move(entry));
    }
    json["parameters"] = std::move(parameters);
    nlohmann::ordered_json correlations = nlohmann::ordered_json::array();
    for (const veltrane::FitCorrelation &c : report.Correlations)
        correlations.push_back({{"a", c.A}, {"b", c.B}, {"value", c.Value}});
    json["correlations"] = std::move(correlations);
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (const veltrane::FitPoint &point : report.Points) {
        points.push_back({{"temperature", point.Temperature},
                          {"measured", point.Measured},
                          {"sigma", report.HasSigma ? nlohmann::ordered_json(point.Sigma)
                                                    : nlohmann::ordered_json(nullptr)},
                          {"model", point.Model},
                          {"residual", point.Residual}});
    }
    json["residuals"] = std::move(points);
    return json;
}

} // namespace

int FitCommand(Arguments args) {
    const ParsedArguments options = Parse(kFitSyntax, args);
    const std::optional<std::string> free = options.Value("--free");
    if (!free)
        throw UsageError("fit needs --free with the parameters to fit (for example Nd1,Ed1,Na1)");
    veltrane::FitOptions fit;
    fit.Free = SplitNames(*free);
    if (const auto carrier = options.Value("--carrier")) {
        if (*carrier == "electron")
            fit.Carrier = veltrane::FitCarrier::Electron;
        else if (*carrier == "hole")
            fit.Carrier = veltrane::FitCarrier::Hole;
        else
            throw UsageError("--carrier takes electron or hole, not '" + *carrier + "'");
    }
    fit.HallFactor = options.Number("--hall-factor").value_or(1.0);
    fit.MinTemperature = options.Number("--tmin");
    fit.MaxTemperature = options.Number("--tmax");
    fit.Cancel = &Interrupted;

    InputFile input = ReadInputFile(options.Positional(0));
    if (const auto statistics = options.Statistics())
        input.Inputs.Statistics = *statistics;
    // The run that --output writes must pass; a refusal comes before any fitting.
    const veltrane::CheckOutcome check = veltrane::CheckRunInputs(input.Inputs);
    if (!check.Passed)
        throw Refused(check.Message);
    const veltrane::MeasuredData data = veltrane::ReadMeasuredData(options.Positional(1));

    veltrane::FitReport report;
    try {
        report = veltrane::FitMeasuredData(input.Inputs, data, fit);
    } catch (const veltrane::FitError &error) {
        throw Refused(error.what());
    }
    if (report.Status == veltrane::FitStatus::Cancelled)
        throw InterruptedRun();
    // The fitted run is written before the report, so that a report never announces a file
    // that could not be written.
    if (report.Converged() && options.Value("--output"))
        WriteRun(input.Material, report.Fitted, options.Value("--output"), false);
    const std::string text =
        options.Flag("--json") ? ReportJson(report).dump(1) + "\n" : FormatFitReport(report);
    WriteOutput(std::nullopt, text);
    return report.Converged() ? kExitSuccess : kExitNotConverged;
}

} // namespace cli
