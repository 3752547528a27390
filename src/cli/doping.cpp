// doping and map: one dopant entry's density swept over decades at one temperature, or over a
// range of temperatures, written as a table or as CSV. The two share everything but the
// temperatures and the T column in front of a map's lines.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "io/dopingtable.h"
#include "io/numtext.h"
#include "options.h"
#include "output.h"
#include "physics/dopingsweep.h"
#include "physics/inputcheck.h"
#include "transport/transporttext.h"

namespace cli {

namespace {

std::string Required(const ParsedArguments &options, std::string_view name) {
    std::optional<std::string> value = options.Value(name);
    if (!value)
        throw UsageError("missing " + std::string(name));
    return *value;
}

double RequiredNumber(const ParsedArguments &options, std::string_view name) {
    Required(options, name);
    return *options.Number(name);
}

veltrane::DopantSelection Species(const ParsedArguments &options) {
    const std::string text = Required(options, "--species");
    const std::optional<veltrane::DopantSelection> species = veltrane::ParseDopantSelection(text);
    if (!species)
        throw Refused("Unknown species '" + text + "': give donor:K or acceptor:K (K from 1)");
    return *species;
}

veltrane::DopingGrid Grid(const ParsedArguments &options) {
    return {RequiredNumber(options, "--from"), RequiredNumber(options, "--to"),
            RequiredNumber(options, "--per-decade")};
}

// START:END:STEP, each in the data file's number syntax.
veltrane::TemperatureGrid Temperatures(const ParsedArguments &options) {
    const std::string text = Required(options, "--temperatures");
    double values[3] = {};
    std::size_t begin = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t colon = i < 2 ? text.find(':', begin) : text.size();
        if (colon == std::string::npos || (i == 2 && text.find(':', begin) != std::string::npos))
            throw Refused("--temperatures: '" + text + "' is not START:END:STEP");
        try {
            values[i] = veltrane::ParseNumber(std::string_view(text).substr(begin, colon - begin));
        } catch (const veltrane::ConversionError &) {
            throw Refused("--temperatures: '" + text + "' is not START:END:STEP");
        }
        begin = colon + 1;
    }
    return {values[0], values[1], values[2]};
}

// Reads, checks, computes every point on all cores, then writes; a refusal comes before
// anything is written and an interrupted sweep writes nothing.
int Produce(const ParsedArguments &options, veltrane::DopingLayout layout) {
    if (RequestedTransport(options) && !options.Flag("--csv"))
        throw UsageError("--transport needs --csv: the transport columns are written as CSV");
    const veltrane::DopantSelection species = Species(options);
    const veltrane::DopingGrid grid = Grid(options);
    const bool map = layout == veltrane::DopingLayout::Map;
    const veltrane::TemperatureGrid temperatures =
        map ? Temperatures(options) : veltrane::TemperatureGrid{};
    const double temperature = map ? 0 : RequiredNumber(options, "--temperature");
    InputFile input = ReadInputFile(options.Positional(0));
    ApplyModelOptions(options, input);
    const auto transport = RequestedTransport(options, &input);
    if (const auto statistics = options.Statistics())
        input.Inputs.Statistics = *statistics;
    try {
        const veltrane::DopingSweep sweep =
            map ? veltrane::DopingSweep(input.Inputs, species, grid, temperatures)
                : veltrane::DopingSweep(input.Inputs, species, grid, temperature);
        PrintWarnings(veltrane::PlausibilityWarnings(input.Inputs));
        std::optional<veltrane::transport::TransportSetup> setup;
        if (transport) {
            try {
                setup.emplace(input.Material, input.Inputs, *transport, DefinitionOf(input));
            } catch (const veltrane::transport::TransportError &error) {
                throw Refused(error.what());
            }
        }
        std::vector<veltrane::DopingPoint> points(sweep.PointCount());
        if (!sweep.ComputeAll(points, &Interrupted) || Interrupted)
            throw InterruptedRun();

        const bool csv = options.Flag("--csv");
        Sink sink(options.Value("--output"));
        constexpr std::size_t kBlockBytes = 1 << 18;
        std::string buffer(csv ? veltrane::DopingCsvHeader(layout)
                               : veltrane::DopingTableHeader(layout));
        if (setup)
            veltrane::transport::AppendTransportCsvHeader(buffer);
        buffer.reserve(kBlockBytes + 256);
        for (const veltrane::DopingPoint &point : points) {
            if (csv) {
                veltrane::AppendDopingCsvRow(buffer, point, layout);
                if (setup)
                    veltrane::transport::AppendTransportCsvCells(
                        buffer, veltrane::transport::TransportAt(
                                    *setup, sweep.StateAt(point.Density), point.Record));
            } else
                veltrane::AppendDopingTableRow(buffer, point, layout);
            if (buffer.size() >= kBlockBytes) {
                if (Interrupted)
                    throw InterruptedRun();
                sink.Write(buffer);
                buffer.clear();
            }
        }
        sink.Write(buffer);
        if (Interrupted)
            throw InterruptedRun();
        sink.Finish();
        if (const auto note = veltrane::BoltzmannValidityNote(sweep, points))
            std::fprintf(stderr, "%s\n", note->Message.c_str());
        if (setup) {
            const std::vector<double> &t = sweep.Temperatures();
            if (const auto range = setup->RangeNote(t.front(), t.back()))
                PrintWarnings({*range});
        }
    } catch (const veltrane::DopingSweepError &error) {
        throw Refused(error.what());
    }
    return kExitSuccess;
}

constexpr Option kSpeciesOption{
    "--species", "donor:K|acceptor:K",
    "the swept entry: the K-th donor or acceptor entry of INPUT, counted from 1", true};
constexpr Option kFromOption{"--from", "N", "the first density, cm^-3 (positive)", true};
constexpr Option kToOption{"--to", "N",
                           "the last density, cm^-3 (at least N of --from; an end within "
                           "rounding is included)",
                           true};
constexpr Option kPerDecadeOption{"--per-decade", "P",
                                  "densities per decade: N = from x 10^(k/P), k = 0, 1, ...", true};
constexpr std::string_view kTransportHelp =
    "with --csv: append the columns mu_n[cm^2/Vs], mu_p[cm^2/Vs], sigma[S/cm], rho[Ohm cm], "
    "R_H[cm^3/C], mu_H[cm^2/Vs] and n_H[cm^-3] of every point";

} // namespace

const CommandSyntax kDopingSyntax = WithModels(WithTransport(
    {"doping",
     {{"INPUT", "an INPUT file"}},
     {kSpeciesOption,
      kFromOption,
      kToOption,
      kPerDecadeOption,
      {"--temperature", "T", "the temperature of the sweep in K", true},
      kOutputOption,
      {"--csv", "",
       "CSV: a header line, then one line per point in the order of N, instead of the text "
       "table in the data file's number formats"},
      kFileStatisticsOption},
     "sweep the density of the K-th donor or acceptor entry of INPUT at the temperature T: n, "
     "p, Ef, Eg and the type at every density",
     "Sweeps the density of one dopant entry of the data file INPUT over decades at one "
     "temperature, the rest of the inputs as they are, and writes N[cm^-3], n[cm^-3], p[cm^-3], "
     "Ef[eV], Eg[eV] and the type (n-type, p-type, Intrinsic) of every point. Every point is the "
     "one-temperature run of the inputs with that density, classified by its own totals. At "
     "most 1000000 points.\n\n"
     "Points where Boltzmann statistics is not valid (the Fermi level within 3 kT of a band edge) "
     "are named on standard error, with exit status 0."},
    kTransportHelp));

const CommandSyntax kMapSyntax = WithModels(WithTransport(
    {"map",
     {{"INPUT", "an INPUT file"}},
     {kSpeciesOption,
      kFromOption,
      kToOption,
      kPerDecadeOption,
      {"--temperatures", "START:END:STEP",
       "the temperatures START, START+STEP, ... up to END in K (an end within rounding is "
       "included)",
       true},
      kOutputOption,
      {"--csv", "",
       "CSV: a header line, then one line per point in the order of T, then N, instead of the "
       "text table in the data file's number formats"},
      kFileStatisticsOption},
     "the doping sweep at each temperature START, START+STEP, ... up to END",
     "The doping sweep (see veltrane-cli doping --help) at each temperature of --temperatures, "
     "written in long form: one line per (T, N), T the outer loop, with a T[K] column in front. "
     "At most 1000000 points (temperatures x densities).\n\n"
     "Points where Boltzmann statistics is not valid are named on standard error, with exit "
     "status 0."},
    kTransportHelp));

int DopingCommand(Arguments args) {
    return Produce(Parse(kDopingSyntax, args), veltrane::DopingLayout::Sweep);
}

int MapCommand(Arguments args) {
    return Produce(Parse(kMapSyntax, args), veltrane::DopingLayout::Map);
}

} // namespace cli
