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

CommandSyntax Syntax() {
    CommandSyntax syntax = WithTransport(
        {"resistivity",
         {"--json"},
         {"--species", "--resistivity", "--density", "--temperature", "--statistics", "--output"},
         {"an INPUT file"}});
    syntax.Flags.erase("--transport"); // transport is what this command computes
    return syntax;
}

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

int ResistivityCommand(Arguments args) {
    const ParsedArguments options = Parse(Syntax(), args);
    const vt::TransportOptions transport = TransportOptions(options);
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
    if (const auto statistics = options.Statistics())
        input.Inputs.Statistics = *statistics;
    try {
        const vt::ResistivitySolver solver(input.Material, input.Inputs, *species, temperature,
                                           transport);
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
