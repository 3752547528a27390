#include "options.h"

#include <utility>

#include "io/datafile.h"
#include "io/fileio.h"
#include "io/numtext.h"

namespace cli {

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
    const auto found = Values.find(name);
    if (found == Values.end())
        return std::nullopt;
    return found->second;
}

std::optional<veltrane::CarrierStatistics> ParsedArguments::Statistics() const {
    const std::optional<std::string> name = Value("--statistics");
    if (!name)
        return std::nullopt;
    return StatisticsNamed(*name);
}

std::optional<double> ParsedArguments::Number(std::string_view name) const {
    const std::optional<std::string> text = Value(name);
    if (!text)
        return std::nullopt;
    try {
        return veltrane::ParseNumber(*text);
    } catch (const std::exception &) {
        throw Refused(std::string(name) + ": '" + *text + "' is not a number");
    }
}

ParsedArguments Parse(const CommandSyntax &syntax, std::span<const std::string_view> args) {
    ParsedArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.starts_with("--") ? arg.substr(0, equals) : arg;
        if (syntax.Flags.contains(arg)) {
            if (!parsed.Flags.insert(std::string(arg)).second)
                throw UsageError(std::string(arg) + " given twice");
        } else if (syntax.Valued.contains(name)) {
            if (parsed.Values.contains(name))
                throw UsageError(std::string(name) + " given twice");
            std::string_view value;
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                throw UsageError(std::string(name) + " needs a value");
            }
            if (value.empty())
                throw UsageError(std::string(name) + " needs a value");
            parsed.Values.emplace(std::string(name), std::string(value));
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        } else if (parsed.Positionals.size() < syntax.Positional.size()) {
            parsed.Positionals.emplace_back(arg);
        } else {
            throw UsageError("unexpected argument '" + std::string(arg) + "'");
        }
    }
    if (parsed.Positionals.size() < syntax.Positional.size())
        throw UsageError(std::string(syntax.Command) + " needs " +
                         std::string(syntax.Positional[parsed.Positionals.size()]));
    if (const auto statistics = parsed.Value("--statistics"))
        StatisticsNamed(*statistics); // a usage error before anything is read
    return parsed;
}

namespace {

constexpr std::string_view kTransportValued[] = {"--mobility", "--scattering-density",
                                                 "--hall-factors", "--mobility-parameters"};

} // namespace

CommandSyntax WithTransport(CommandSyntax syntax) {
    syntax.Flags.insert("--transport");
    for (const std::string_view name : kTransportValued)
        syntax.Valued.insert(name);
    return syntax;
}

veltrane::transport::TransportOptions TransportOptions(const ParsedArguments &options) {
    namespace vt = veltrane::transport;
    vt::TransportOptions chosen;
    if (const auto name = options.Value("--mobility")) {
        chosen.Model = vt::ParseMobilityModelName(*name);
        if (!chosen.Model)
            throw UsageError(
                "--mobility takes masetti, arora, klaassen, sotoodeh or caughey-thomas, not '" +
                *name + "'");
    }
    if (const auto name = options.Value("--scattering-density")) {
        const auto density = vt::ParseScatteringDensityName(*name);
        if (!density)
            throw UsageError("--scattering-density takes ionised or total, not '" + *name + "'");
        chosen.Scattering = *density;
    }
    if (const auto text = options.Value("--hall-factors")) {
        const std::size_t comma = text->find(',');
        try {
            if (comma == std::string::npos || text->find(',', comma + 1) != std::string::npos)
                throw veltrane::ConversionError(*text);
            chosen.Factors = {veltrane::ParseNumber(std::string_view(*text).substr(0, comma)),
                              veltrane::ParseNumber(std::string_view(*text).substr(comma + 1))};
        } catch (const veltrane::ConversionError &) {
            throw Refused("--hall-factors: '" + *text + "' is not RN,RP (two numbers)");
        }
    }
    if (const auto text = options.Value("--mobility-parameters")) {
        try {
            chosen.Parameters = vt::ParseCaugheyThomasPair(*text);
        } catch (const vt::TransportError &error) {
            throw Refused(error.what());
        }
    }
    return chosen;
}

std::optional<veltrane::transport::TransportOptions>
RequestedTransport(const ParsedArguments &options) {
    if (options.Flag("--transport"))
        return TransportOptions(options);
    for (const std::string_view name : kTransportValued)
        if (options.Value(name))
            throw UsageError(std::string(name) + " goes with --transport");
    return std::nullopt;
}

veltrane::CarrierStatistics StatisticsNamed(std::string_view name) {
    if (const auto statistics = veltrane::ParseStatisticsName(name))
        return *statistics;
    throw UsageError("--statistics takes boltzmann or fermi-dirac, not '" + std::string(name) +
                     "'");
}

InputFile ReadInputFile(const std::string &path) {
    const std::string bytes = veltrane::ReadWholeFile(path);
    try {
        veltrane::ParsedDataFile parsed = veltrane::ParseDataFile(bytes);
        return {std::move(parsed.Material), std::move(parsed.Inputs)};
    } catch (const veltrane::ParseError &error) {
        throw Refused(path + ": " + error.what());
    }
}

} // namespace cli
