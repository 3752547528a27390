// fit: the dopant parameters of a data file fitted to a measured carrier density against
// temperature; prints the report (text or JSON) and can write the run of the fitted values.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "fit/fit.h"
#include "interrupt.h"
#include "io/measured.h"
#include "io/reportjson.h"
#include "options.h"
#include "output.h"
#include "physics/inputcheck.h"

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
    PrintWarnings(veltrane::PlausibilityWarnings(input.Inputs));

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
    const std::string text = options.Flag("--json")
                                 ? veltrane::JsonText(veltrane::FitReportJson(report), 1) + "\n"
                                 : FormatFitReport(report);
    WriteOutput(std::nullopt, text);
    return report.Converged() ? kExitSuccess : kExitNotConverged;
}

} // namespace cli
