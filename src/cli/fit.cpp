// fit: the dopant parameters of a data file (and the transport's) fitted to what a Hall setup
// measured against temperature, a carrier density or rho, R_H, n_H, mu_H; prints the report
// (text or JSON) and can write the run of the fitted values.
#include <cstdio>
#include <string>
#include <string_view>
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

// "Nd1,Ed1" or "Nd1, Ed1": blanks around the names are no part of them.
std::vector<std::string> SplitNames(const std::string &list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        std::string_view name = std::string_view(list).substr(start, comma - start);
        const std::size_t first = name.find_first_not_of(" \t");
        name = first == std::string_view::npos
                   ? std::string_view()
                   : name.substr(first, name.find_last_not_of(" \t") - first + 1);
        names.emplace_back(name);
        if (comma == std::string::npos)
            return names;
        start = comma + 1;
    }
}

// The input file, or a refusal that names the likely mix-up when it does not read but the
// measured file does read as a data file: the two were given the other way round.
InputFile ReadFitInput(const std::string &input, const std::string &measured) {
    try {
        return ReadInputFile(input);
    } catch (const Refused &error) {
        try {
            ReadInputFile(measured);
        } catch (const std::exception &) {
            throw error;
        }
        throw Refused(std::string(error.what()) + " (" + measured +
                      " is a data file: were INPUT and MEASURED swapped? fit takes the data "
                      "file first, then the measured data)");
    }
}

} // namespace

const CommandSyntax kFitSyntax = WithModels(WithTransport(
    CommandSyntax{
        "fit",
        {{"INPUT", "an INPUT file"}, {"MEASURED", "a MEASURED file"}},
        {{"--free", "LIST",
          "the parameters to fit, separated by commas: Nd1, Ed1, Nd2, ... for the donors' "
          "densities "
          "(cm^-3) and ionisation energies (meV), Na1, Ea1, ... for the acceptors'; MuN, MuP "
          "(factors on the electron and hole mobilities, start 1), GammaN, GammaP (the lattice "
          "mobility times (T/300)^Gamma, start 0), RHn, RHp (the Hall factors, start those of "
          "--hall-factors), dT (K added to every measured temperature, start 0), Geom (a factor on "
          "rho and R_H together, start 1); the others keep the input's values",
          true},
         {"--carrier", "electron|hole",
          "the measured carrier of a density column (default: the majority carrier of the start "
          "values)"},
         {"--hall-factor", "R",
          "the Hall factor of a density column: measured density = true density / R (default 1); "
          "rho, R_H, n_H and mu_H take --hall-factors"},
         {"--tmin", "T", "leave out the points below T kelvin"},
         {"--tmax", "T", "leave out the points above T kelvin"},
         kFileStatisticsOption,
         {"--json", "", "print the report as one JSON object"},
         {"--output", "FILE",
          "write the data file of a run of the fitted values to FILE, only when the fit converged; "
          "the report still goes to standard output"}},
        "fit the free parameters of INPUT to what a Hall setup measured against temperature in "
        "MEASURED and print the report",
        "Fits the free parameters of the data file INPUT, starting from its values, to what a Hall "
        "setup measured against temperature in MEASURED, and prints the report. At every measured "
        "temperature the model is the run's calculation: its density of the carrier of --carrier, "
        "and its resistivity rho, Hall coefficient R_H, Hall density n_H and Hall mobility mu_H "
        "through the mobility model the transport options choose. The fit minimises one sum of "
        "squares over all the columns given: "
        "(ln(model / R) - ln(measured)) / w for a density, w = sigma / measured when the file "
        "gives "
        "sigma, else 1; ln rho, ln n_H and ln mu_H likewise, else w = 0.02; (R_H,model - "
        "R_H,measured) / sigma for R_H, which changes sign, with sigma from the file, else 5 % of "
        "|R_H| but at least 1 % of the largest |R_H|. GSL's trust-region Levenberg-Marquardt "
        "solver "
        "minimises it; the errors are scaled by the reduced chi-square unless every column has its "
        "sigma.\n\n"
        "MEASURED is UTF-8 text, one point per line, fields separated by commas, tabs or spaces; "
        "blank lines and lines starting with # are skipped. Without a header line the fields are T "
        "[K], the density [cm^-3] and optionally its absolute standard uncertainty sigma [cm^-3] "
        "(on every line or on none). A header line names the columns (case-insensitive, units in "
        "brackets checked): T, n or p [cm^-3], rho [Ohm cm], R_H [cm^3/C], n_H [cm^-3], mu_H "
        "[cm^2/Vs], each optionally followed by sigma (or sigma_NAME anywhere); or the raw "
        "voltages "
        "U_H and U [V] with the lines '# thickness_cm = D', '# current_A = I', '# field_T = B' "
        "(R_H = 1e4 U_H D / (I B)) and '# length_cm = L', '# width_cm = W' (rho = (U / I) W D / "
        "L). A header with a name of none of these is read past, and the columns by position.\n\n"
        "Exit status 3 when the fit does not converge: the report is printed, nothing is written."},
    ""));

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
    (void)TransportOptions(options); // a usage error comes before any file is read
    fit.Cancel = &Interrupted;

    InputFile input = ReadFitInput(options.Positional(0), options.Positional(1));
    ApplyModelOptions(options, input);
    fit.Material = input.Material;
    fit.Definition = DefinitionOf(input);
    fit.Transport = TransportOptions(options, &input);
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
        WriteRun({input.Material, fit.Definition, fit.Transport}, report.Fitted,
                 options.Value("--output"), false);
    const std::string text = options.Flag("--json")
                                 ? veltrane::JsonText(veltrane::FitReportJson(report), 1) + "\n"
                                 : FormatFitReport(report);
    WriteOutput(std::nullopt, text);
    return report.Converged() ? kExitSuccess : kExitNotConverged;
}

} // namespace cli
