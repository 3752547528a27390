// What every veltrane-cli command shares: the one option parser, the errors that pick the exit
// status, and the reading of an input data file.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// What a command accepts: flags without a value, options with one ("--name VALUE" or
// "--name=VALUE"), and its positional arguments by name, all of them required.
struct CommandSyntax {
    std::string_view Command;
    std::set<std::string_view> Flags;
    std::set<std::string_view> Valued;
    std::vector<std::string_view> Positional;
};

class ParsedArguments {
  public:
    bool Flag(std::string_view name) const { return Flags.contains(std::string(name)); }
    std::optional<std::string> Value(std::string_view name) const;
    const std::string &Positional(std::size_t index) const { return Positionals.at(index); }

    // --statistics as given, or nullopt when absent; a name it does not know is a usage error.
    std::optional<veltrane::CarrierStatistics> Statistics() const;
    // A number option (the data file's number syntax); a text that is no number is refused.
    std::optional<double> Number(std::string_view name) const;

  private:
    friend ParsedArguments Parse(const CommandSyntax &, std::span<const std::string_view>);
    std::set<std::string> Flags;
    std::map<std::string, std::string, std::less<>> Values;
    std::vector<std::string> Positionals;
};

// Parses the arguments after the command name. Every option may be given once; an unknown
// option, a missing value or a missing or surplus positional argument is a UsageError.
ParsedArguments Parse(const CommandSyntax &syntax, std::span<const std::string_view> args);

veltrane::CarrierStatistics StatisticsNamed(std::string_view name);

// The transport options: the model, the scattering density, the Hall factors and a typed
// material's mobility parameters. WithTransport adds them and the --transport flag to a
// command's syntax.
CommandSyntax WithTransport(CommandSyntax syntax);
// What they say: names the parser does not know are usage errors, texts that are no numbers
// are refused.
veltrane::transport::TransportOptions TransportOptions(const ParsedArguments &options);
// For the commands where transport is asked for with --transport: nullopt without it, when
// the other transport options are a usage error too.
std::optional<veltrane::transport::TransportOptions>
RequestedTransport(const ParsedArguments &options);
using veltrane::StatisticsName;

// The inputs of a data file as File -> Open reads them; a file that does not parse is refused
// with its name in front of the reason.
struct InputFile {
    std::string Material;
    veltrane::RunInputs Inputs;
};
InputFile ReadInputFile(const std::string &path);

} // namespace cli
