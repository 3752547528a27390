// resistivity: the resistivity of a data file's sample against the density of one dopant
// entry at one temperature, forward (--density) or inverse (--resistivity: every density that
// gives it), as a table or as JSON.
#include <cmath>
#include <optional>
#include <string>

#include "commands.h"
#include "io/numtext.h"
#include "io/reportjson.h"
#include "options.h"
#include "output.h"
#include "physics/dopingsweep.h"
#include "transport/resistivity.h"
#include "transport/transporttext.h"

namespace cli {

namespace {

namespace vt = veltrane::transport;

// A number option that must be a positive finite number; `what` names it for the message.
std::optional<double> Positive(const ParsedArguments &options, std::string_view name,
                               const char *what) {
    const std::optional<std::string> text = options.Value(name);
    if (!text)
        return std::nullopt;
    double value = NAN;
    try {
        value = veltrane::ParseNumber(*text);
    } catch (const veltrane::ConversionError &) {
    }
    if (!(value > 0) || !std::isfinite(value))
        throw Refused(std::string(name) + ": '" + *text + "' is not a positive number of " + what);
    return value;
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string Table(const vt::ResistivitySolver &solver, const std::string &material,
                  const std::vector<vt::ResistivityPoint> &points) {
    using veltrane::FormatScientific10;
    std::string out = veltrane::DopantSelectionText(solver.Species()) + " of " + material + " at " +
                      veltrane::FormatGeneral(solver.Temperature()) + " K, " +
                      vt::MobilityModelTitle(solver.Setup().Model()) + ", " +
                      vt::ScatteringDensityName(solver.Setup().Scattering()) +
                      " scattering density\n\n";
    out += Padded("N[cm^-3]", 18) + Padded("rho[Ohm cm]", 18) + Padded("n[cm^-3]", 18) +
           Padded("p[cm^-3]", 18) + Padded("mu_n[cm^2/Vs]", 18) + "mu_p[cm^2/Vs]\n";
    for (const vt::ResistivityPoint &point : points) {
        out += Padded(FormatScientific10(point.Density), 18) +
               Padded(vt::TransportCell(point.Resistivity), 18) +
               Padded(FormatScientific10(point.ElectronDensity), 18) +
               Padded(FormatScientific10(point.HoleDensity), 18) +
               Padded(FormatScientific10(point.ElectronMobility), 18) +
               FormatScientific10(point.HoleMobility) + "\n";
    }
    return out;
}

} // namespace

// Transport is what this command computes: its options without the --transport flag.
const CommandSyntax kResistivitySyntax = WithModels(WithTransport(
    {"resistivity",
     {{"INPUT", "an INPUT file"}},
     {{"--species", "donor:K|acceptor:K",
       "the entry whose density is set or sought: the K-th donor or acceptor entry of INPUT, "
       "counted from 1",
       true},
      {"--resistivity", "RHO",
       "the resistivity in Ohm cm: every density of the entry from 1E10 to 1E21 cm^-3 that gives "
       "it (none is exit status 1)",
       false, true},
      {"--density", "N", "the density of the entry in cm^-3: the resistivity it gives"},
      {"--temperature", "T", "the temperature in K", true},
      {"--json", "",
       "one JSON object instead of the table: temperature, species, density, resistivity, n, p, "
       "electron_mobility and hole_mobility, or for --resistivity roots, an array of such "
       "objects"},
      kOutputOption,
      kFileStatisticsOption},
     "the resistivity of INPUT's sample with the K-th donor or acceptor entry at the density N "
     "(cm^-3) at T (K), or every density of that entry that gives the resistivity RHO (Ohm cm)",
     "The resistivity of the sample of the data file INPUT with the entry of --species at the "
     "density N at the temperature T, the rest of the sample as it is; or, with --resistivity, "
     "every density of that entry from 1E10 to 1E21 cm^-3 that gives RHO, in increasing order. "
     "Each point is the one-temperature run of doping with its transport. Columns: N[cm^-3], "
     "rho[Ohm cm], n[cm^-3], p[cm^-3], mu_n[cm^2/Vs], mu_p[cm^2/Vs]."},
    {}));

int ResistivityCommand(Arguments args) {
    const ParsedArguments options = Parse(kResistivitySyntax, args);
    (void)TransportOptions(options); // a usage error comes before any file is read
    const std::optional<std::string> speciesText = options.Value("--species");
    if (!speciesText)
        throw UsageError("resistivity needs --species donor:K|acceptor:K");
    if (options.Value("--resistivity").has_value() == options.Value("--density").has_value())
        throw UsageError("resistivity needs one of --resistivity RHO and --density N");
    if (!options.Value("--temperature"))
        throw UsageError("resistivity needs --temperature T");
    const std::optional<veltrane::DopantSelection> species =
        veltrane::ParseDopantSelection(*speciesText);
    if (!species)
        throw Refused("Unknown species '" + *speciesText +
                      "': give donor:K or acceptor:K (K from 1)");
    const double temperature = *Positive(options, "--temperature", "kelvins");
    const std::optional<double> resistivity = Positive(options, "--resistivity", "Ohm cm");
    const std::optional<double> density = Positive(options, "--density", "cm^-3");

    InputFile input = ReadInputFile(options.Positional(0));
    ApplyModelOptions(options, input);
    const vt::TransportOptions transport = TransportOptions(options, &input);
    if (const auto statistics = options.Statistics())
        input.Inputs.Statistics = *statistics;
    try {
        const vt::ResistivitySolver solver(input.Material, input.Inputs, *species, temperature,
                                           transport, DefinitionOf(input));
        std::string text;
        if (density) {
            const vt::ResistivityPoint point = solver.At(*density);
            text = options.Flag("--json")
                       ? veltrane::JsonText(vt::ResistivityJson(point, *species), 2) + "\n"
                       : Table(solver, input.Material, {point});
        } else {
            const vt::ResistivityRoots roots = solver.DensitiesFor(*resistivity);
            text = options.Flag("--json")
                       ? veltrane::JsonText(vt::ResistivityRootsJson(roots, *species), 2) + "\n"
                       : Table(solver, input.Material, roots.Roots);
        }
        WriteOutput(options.Value("--output"), text);
    } catch (const veltrane::DopingSweepError &error) {
        throw Refused(error.what());
    } catch (const vt::TransportError &error) {
        throw Refused(error.what());
    } catch (const vt::ResistivityError &error) {
        throw Refused(error.what());
    }
    return kExitSuccess;
}

} // namespace cli
