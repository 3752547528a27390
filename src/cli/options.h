// What every veltrane-cli command shares: the one option parser with the help it prints, the
// errors that pick the exit status, and the reading of an input data file.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/datafile.h"
#include "physics/calculation.h"
#include "transport/transport.h"

namespace cli {

enum ExitCode {
    kExitSuccess = 0,
    kExitRefused = 1,
    kExitUsage = 2,
    kExitNotConverged = 3,
};

// A command line that does not read: exit status 2 with the usage.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An input the program refuses; the message goes to the user as it stands (exit status 1).
class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One option of a command: a flag when it takes no value, else "--name VALUE" or
// "--name=VALUE". `Required` options are shown without brackets in the synopsis; the command
// itself says what is missing, in its own words.
struct Option {
    std::string_view Name;  // "--output"
    std::string_view Value; // "FILE"; empty for a flag
    std::string_view Help;  // one paragraph, wrapped when printed
    bool Required = false;
    // This option or the next one is required: "(--this A | --next B)" in the synopsis.
    bool OrNext = false;
    // May be given more than once ("[--donor NAME:DENSITY]..." in the synopsis); read with Values.
    bool Repeatable = false;
};

// A positional argument, all of them required: its name in the synopsis and the words that
// say it is missing ("fit needs a MEASURED file").
struct PositionalArgument {
    std::string_view Name;
    std::string_view Missing;
};

// What a command accepts and the help that `veltrane-cli COMMAND --help` prints: the
// synopsis is made from the arguments and options, in this order.
struct CommandSyntax {
    std::string_view Command;
    std::vector<PositionalArgument> Arguments;
    std::vector<Option> Options;
    std::string_view Summary;     // one line of `veltrane-cli --help`
    std::string_view Description; // paragraphs separated by "\n\n", wrapped when printed
};

// Options that several commands share, in the same words.
inline constexpr Option kOutputOption{
    "--output", "FILE",
    "write to FILE instead of standard output: a file is replaced as a whole once the output is "
    "complete, never left half written; an existing FIFO, device or socket is written into as "
    "the output comes"};
inline constexpr Option kFileStatisticsOption{
    "--statistics", "boltzmann|fermi-dirac",
    "the carrier statistics (fermi-dirac for heavily doped samples); without it the data "
    "file's \"Statistics: Fermi-Dirac\" line decides, else boltzmann"};

// The transport options: the model, the scattering density, the Hall factors and a typed
// material's mobility parameters.
inline constexpr Option kMobilityOption{
    "--mobility", "M",
    "the mobility model: masetti (Si, the default), arora (Si), klaassen (Si), sotoodeh (GaAs, "
    "the default), caughey-thomas (Ge's published numbers, the default for Ge; any material with "
    "--mobility-parameters)"};
inline constexpr Option kScatteringDensityOption{
    "--scattering-density", "ionised|total",
    "the impurities that scatter: those ionised at the state (the default) or all of them"};
inline constexpr Option kHallFactorsOption{"--hall-factors", "RN,RP",
                                           "the Hall factors of electrons and holes (default 1,1)"};
inline constexpr Option kMobilityParametersOption{
    "--mobility-parameters", "ELECTRONS:HOLES",
    "the Caughey-Thomas numbers MUMAX,MUMIN,NREF,ALPHA,GAMMA of electrons, a colon, then those "
    "of holes (cm^2/Vs, cm^2/Vs, cm^-3 and two exponents); a typed material has no mobility "
    "without them"};

// The heavy-doping models of a run (physics/bandstructure.h).
inline constexpr Option kIonisationOption{
    "--ionisation", "MODEL",
    "how the dopants' ionisation energy depends on the doping, MODEL: constant (the typed "
    "energies, the "
    "default), pearson-bardeen (E0 - alpha N^(1/3)) or altermatt (E0 / (1 + (N/Nref)^c) with a "
    "share of always-ionised dopants), with the parameters of the material's catalogue"};
inline constexpr Option kGapNarrowingOption{
    "--band-gap-narrowing", "on|off",
    "Slotboom-de Graaff band-gap narrowing of the total doping, lowering the conduction band "
    "edge (off by default)"};

// `syntax` with --ionisation and --band-gap-narrowing.
CommandSyntax WithModels(CommandSyntax syntax);

// `syntax` with the transport options and, unless `flagHelp` is empty, the --transport flag
// that asks for them, with that help.
CommandSyntax WithTransport(CommandSyntax syntax, std::string_view flagHelp);

// `prefix` and "veltrane-cli COMMAND ARGS [OPTIONS]", broken before 80 columns; the lines
// after the first start under the first argument.
std::string Synopsis(const CommandSyntax &syntax, std::string_view prefix);
// "Usage: " and the synopsis, for a usage error of the command.
std::string CommandUsage(const CommandSyntax &syntax);
// The whole help of one command.
std::string CommandHelp(const CommandSyntax &syntax);
// Appends `words` to the last line of `out`, breaking at blanks before column 80; a new line
// starts with `indent` blanks.
void AppendWrapped(std::string &out, std::string_view words, std::size_t indent);
// True when the arguments ask for help (--help or -h anywhere).
bool AsksForHelp(std::span<const std::string_view> args);

class ParsedArguments {
  public:
    bool Flag(std::string_view name) const { return Flags.contains(std::string(name)); }
    std::optional<std::string> Value(std::string_view name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> Values(std::string_view name) const;
    const std::string &Positional(std::size_t index) const { return Positionals.at(index); }

    // --statistics as given, or nullopt when absent; a name it does not know is a usage error.
    std::optional<veltrane::CarrierStatistics> Statistics() const;
    // A number option (the data file's number syntax); a text that is no number is refused.
    std::optional<double> Number(std::string_view name) const;

  private:
    friend ParsedArguments Parse(const CommandSyntax &, std::span<const std::string_view>);
    std::set<std::string> Flags;
    std::map<std::string, std::string, std::less<>> Single;
    std::map<std::string, std::vector<std::string>, std::less<>> Repeated;
    std::vector<std::string> Positionals;
};

// Parses the arguments after the command name. Every option may be given once; an unknown
// option, a missing value or a missing or surplus positional argument is a UsageError.
ParsedArguments Parse(const CommandSyntax &syntax, std::span<const std::string_view> args);

veltrane::CarrierStatistics StatisticsNamed(std::string_view name);

// The inputs of a data file as File -> Open reads them, with its section of models and options;
// a file that does not parse is refused with its name in front of the reason.
using InputFile = veltrane::ParsedDataFile;
InputFile ReadInputFile(const std::string &path);
// The definition of the file's material the sample reads (veltrane::SampleMaterial: the file's
// own, else the library's; nullptr for a typed material).
const veltrane::Material *DefinitionOf(const InputFile &input);
// The material's models (SampleModel: the definition's band models, its catalogue's
// heavy-doping parameters) into `input`, with the file's heavy-doping options unless
// --ionisation or --band-gap-narrowing say otherwise.
void ApplyModelOptions(const ParsedArguments &options, InputFile &input);
// --ionisation and --band-gap-narrowing, where given, into `model`.
void ReadModelOptions(const ParsedArguments &options, veltrane::BandStructure &model);

// What the transport options say, over the choices of `file` (its section's; the defaults for
// none): each option given replaces the file's, --mobility and --mobility-parameters the file's
// model and numbers together. Names the parser does not know are usage errors, texts that are
// no numbers are refused.
veltrane::transport::TransportOptions TransportOptions(const ParsedArguments &options,
                                                       const InputFile *file = nullptr);
// For the commands where transport is asked for with --transport: nullopt without it, when
// the other transport options are a usage error too.
std::optional<veltrane::transport::TransportOptions>
RequestedTransport(const ParsedArguments &options, const InputFile *file = nullptr);
// Makes sure the transport options given read (usage errors come before a file is read).
inline void CheckTransportOptions(const ParsedArguments &options) {
    (void)RequestedTransport(options);
}
using veltrane::StatisticsName;

} // namespace cli
