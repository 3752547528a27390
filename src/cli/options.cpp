#include "options.h"

#include <utility>

#include "io/datafile.h"
#include "io/fileio.h"
#include "io/numtext.h"
#include "materials/materiallibrary.h"
#include "materials/samplemodel.h"

namespace cli {

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
    const auto found = Single.find(name);
    if (found == Single.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> ParsedArguments::Values(std::string_view name) const {
    const auto found = Repeated.find(name);
    return found == Repeated.end() ? std::vector<std::string>() : found->second;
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

namespace {

constexpr std::size_t kWidth = 79; // help lines stay within 80 columns
constexpr std::size_t kOptionColumn = 26;

const Option *FindOption(const CommandSyntax &syntax, std::string_view name) {
    for (const Option &option : syntax.Options) {
        if (option.Name == name)
            return &option;
    }
    return nullptr;
}

std::size_t LineStart(const std::string &text) {
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? 0 : newline + 1;
}

std::string OptionTag(const Option &option) {
    return option.Value.empty() ? std::string(option.Name)
                                : std::string(option.Name) + " " + std::string(option.Value);
}

} // namespace

// Appends `words` to the last line of `out`, breaking at blanks before kWidth; a new line
// starts with `indent` blanks.
void AppendWrapped(std::string &out, std::string_view words, std::size_t indent) {
    std::size_t lineStart = LineStart(out);
    bool first = true;
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        const std::string_view word = words.substr(0, blank);
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
        if (word.empty())
            continue;
        const std::size_t column = out.size() - lineStart;
        if (!first && column + 1 + word.size() > kWidth) {
            out += '\n';
            lineStart = out.size();
            out.append(indent, ' ');
        } else if (!first) {
            out += ' ';
        }
        out += word;
        first = false;
    }
}

std::string Synopsis(const CommandSyntax &syntax, std::string_view prefix) {
    std::string out = std::string(prefix) + "veltrane-cli " + std::string(syntax.Command);
    // Wrapped lines start under the first argument.
    const std::size_t indent = out.size() + 1;
    for (const PositionalArgument &argument : syntax.Arguments)
        out += " " + std::string(argument.Name);
    for (std::size_t i = 0; i < syntax.Options.size(); ++i) {
        // An option and its value stay on one line.
        const Option &option = syntax.Options[i];
        std::string item = OptionTag(option);
        if (option.OrNext && i + 1 < syntax.Options.size())
            item = "(" + item + " | " + OptionTag(syntax.Options[++i]) + ")";
        else if (!option.Required)
            item = "[" + item + "]" + (option.Repeatable ? "..." : "");
        if (out.size() - LineStart(out) + 1 + item.size() > kWidth) {
            out += '\n';
            out.append(indent, ' ');
        } else {
            out += ' ';
        }
        out += item;
    }
    return out;
}

std::string CommandUsage(const CommandSyntax &syntax) {
    return Synopsis(syntax, "Usage: ") + "\n";
}

std::string CommandHelp(const CommandSyntax &syntax) {
    std::string out = CommandUsage(syntax);
    std::string_view description = syntax.Description;
    while (!description.empty()) {
        const std::size_t end = description.find("\n\n");
        out += "\n";
        AppendWrapped(out, description.substr(0, end), 0);
        out += "\n";
        description =
            end == std::string_view::npos ? std::string_view() : description.substr(end + 2);
    }
    out += "\nOptions:\n";
    const auto entry = [&out](const std::string &tag, std::string_view help) {
        const std::size_t lineStart = out.size();
        out += "  " + tag;
        if (tag.size() + 2 + 2 > kOptionColumn) {
            out += '\n';
            out.append(kOptionColumn, ' ');
        } else {
            out.append(kOptionColumn - (out.size() - lineStart), ' ');
        }
        AppendWrapped(out, help, kOptionColumn);
        out += '\n';
    };
    for (const Option &option : syntax.Options)
        entry(OptionTag(option), option.Help);
    entry("-h, --help", "show this help and exit");
    return out;
}

bool AsksForHelp(std::span<const std::string_view> args) {
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

ParsedArguments Parse(const CommandSyntax &syntax, std::span<const std::string_view> args) {
    ParsedArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.starts_with("--") ? arg.substr(0, equals) : arg;
        const Option *option = arg.starts_with("--") ? FindOption(syntax, name) : nullptr;
        if (option && option->Value.empty() && name == arg) {
            if (!parsed.Flags.insert(std::string(arg)).second)
                throw UsageError(std::string(arg) + " given twice");
        } else if (option && !option->Value.empty()) {
            if (!option->Repeatable && parsed.Single.contains(name))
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
            if (option->Repeatable)
                parsed.Repeated[std::string(name)].emplace_back(value);
            else
                parsed.Single.emplace(std::string(name), std::string(value));
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        } else if (parsed.Positionals.size() < syntax.Arguments.size()) {
            parsed.Positionals.emplace_back(arg);
        } else {
            throw UsageError("unexpected argument '" + std::string(arg) + "'");
        }
    }
    if (parsed.Positionals.size() < syntax.Arguments.size())
        throw UsageError(std::string(syntax.Command) + " needs " +
                         std::string(syntax.Arguments[parsed.Positionals.size()].Missing));
    if (const auto statistics = parsed.Value("--statistics"))
        StatisticsNamed(*statistics); // a usage error before anything is read
    return parsed;
}

namespace {

constexpr std::string_view kTransportValued[] = {"--mobility", "--scattering-density",
                                                 "--hall-factors", "--mobility-parameters"};

} // namespace

CommandSyntax WithTransport(CommandSyntax syntax, std::string_view flagHelp) {
    if (!flagHelp.empty())
        syntax.Options.push_back({"--transport", "", flagHelp});
    syntax.Options.insert(syntax.Options.end(), {kMobilityOption, kScatteringDensityOption,
                                                 kHallFactorsOption, kMobilityParametersOption});
    return syntax;
}

veltrane::transport::TransportOptions TransportOptions(const ParsedArguments &options,
                                                       const InputFile *file) {
    namespace vt = veltrane::transport;
    vt::TransportOptions chosen = file != nullptr ? file->Transport : vt::TransportOptions{};
    // The model and its numbers are one choice: either of them given replaces both.
    if (options.Value("--mobility") || options.Value("--mobility-parameters")) {
        chosen.Model.reset();
        chosen.Parameters.reset();
    }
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
RequestedTransport(const ParsedArguments &options, const InputFile *file) {
    if (options.Flag("--transport"))
        return TransportOptions(options, file);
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

CommandSyntax WithModels(CommandSyntax syntax) {
    syntax.Options.insert(syntax.Options.end(), {kIonisationOption, kGapNarrowingOption});
    return syntax;
}

const veltrane::Material *DefinitionOf(const InputFile &input) {
    return veltrane::SampleMaterial(input, veltrane::Materials());
}

void ApplyModelOptions(const ParsedArguments &options, InputFile &input) {
    input.Inputs.Model = veltrane::SampleModel(DefinitionOf(input), input.Inputs);
    ReadModelOptions(options, input.Inputs.Model);
}

void ReadModelOptions(const ParsedArguments &options, veltrane::BandStructure &model) {
    if (const auto name = options.Value("--ionisation")) {
        const auto ionisation = veltrane::ParseIonisationModelName(*name);
        if (!ionisation)
            throw UsageError("--ionisation takes constant, pearson-bardeen or altermatt, not '" +
                             *name + "'");
        model.Ionisation = *ionisation;
    }
    if (const auto value = options.Value("--band-gap-narrowing")) {
        if (*value != "on" && *value != "off")
            throw UsageError("--band-gap-narrowing takes on or off, not '" + *value + "'");
        model.GapNarrowing = *value == "on";
    }
}

InputFile ReadInputFile(const std::string &path) {
    const std::string bytes = veltrane::ReadWholeFile(path);
    try {
        return veltrane::ParseDataFile(bytes);
    } catch (const veltrane::ParseError &error) {
        throw Refused(path + ": " + error.what());
    }
}

} // namespace cli
