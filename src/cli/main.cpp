// veltrane-cli: runs a calculation from a data file (or the built-in example) and writes the
// data file that Save As -> Data would write right after that run, or the table as CSV.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calculation.h"
#include "datafile.h"
#include "fileio.h"
#include "inputcheck.h"
#include "numtext.h"
#include "presets.h"

namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  veltrane-cli run INPUT [--output FILE] [--csv] [--statistics boltzmann|fermi-dirac]\n"
    "  veltrane-cli example [--output FILE] [--csv] [--statistics boltzmann|fermi-dirac]\n"
    "  veltrane-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  run INPUT   read the inputs of the data file INPUT (Shift-JIS), check them and run\n"
    "              the calculation\n"
    "  example     run the built-in silicon example (Sb 1E16, B 10000000000, 10..1000 K)\n"
    "\n"
    "Options:\n"
    "  --output FILE  write to FILE (replaced as a whole) instead of standard output\n"
    "  --csv          write the results table as UTF-8 CSV instead of the data file\n"
    "  --statistics S carrier statistics of the run: boltzmann or fermi-dirac (for heavily\n"
    "                 doped samples); without it a data file's \"Statistics: Fermi-Dirac\"\n"
    "                 line decides, else boltzmann. The data file written ends with that line\n"
    "                 exactly when the run used fermi-dirac\n"
    "\n"
    "Exit status: 0 success, 1 input refused or file error, 2 usage error.\n";

constexpr std::string_view kCsvHeader =
    "Temperature[K],Density of free electrons[cm^-3],Density of free holes[cm^-3],"
    "Fermi energy level[eV],Energy bandgap[eV]\n";

// The file is written as the window would save it right after the run.
constexpr std::size_t kTableLines = veltrane::InitialResultRows - 1;

enum ExitCode { kExitSuccess = 0, kExitRefused = 1, kExitUsage = 2 };

struct Options {
    enum class Command { Run, Example, Help, Version } What = Command::Help;
    std::string Input;
    std::optional<std::string> Output;
    bool Csv = false;
    std::optional<veltrane::CarrierStatistics> Statistics; // unset: the input decides
};

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

veltrane::CarrierStatistics StatisticsNamed(std::string_view name) {
    if (name == "boltzmann")
        return veltrane::CarrierStatistics::Boltzmann;
    if (name == "fermi-dirac")
        return veltrane::CarrierStatistics::FermiDirac;
    throw UsageError("--statistics takes boltzmann or fermi-dirac, not '" + std::string(name) +
                     "'");
}

Options ParseArguments(const std::vector<std::string_view> &args) {
    Options options;
    if (args.empty())
        throw UsageError("missing command");
    for (std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            options.What = Options::Command::Help;
            return options;
        }
    }
    if (args[0] == "--version") {
        if (args.size() != 1)
            throw UsageError("--version takes no arguments");
        options.What = Options::Command::Version;
        return options;
    }
    if (args[0] == "run")
        options.What = Options::Command::Run;
    else if (args[0] == "example")
        options.What = Options::Command::Example;
    else
        throw UsageError("unknown command '" + std::string(args[0]) + "'");

    bool haveInput = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--csv") {
            options.Csv = true;
        } else if (arg == "--output" || arg.starts_with("--output=")) {
            if (options.Output)
                throw UsageError("--output given twice");
            if (arg == "--output") {
                if (i + 1 >= args.size())
                    throw UsageError("--output needs a file name");
                options.Output = std::string(args[++i]);
            } else {
                options.Output = std::string(arg.substr(std::string_view("--output=").size()));
            }
            if (options.Output->empty())
                throw UsageError("--output needs a file name");
        } else if (arg == "--statistics" || arg.starts_with("--statistics=")) {
            if (options.Statistics)
                throw UsageError("--statistics given twice");
            if (arg == "--statistics") {
                if (i + 1 >= args.size())
                    throw UsageError("--statistics needs boltzmann or fermi-dirac");
                options.Statistics = StatisticsNamed(args[++i]);
            } else {
                options.Statistics =
                    StatisticsNamed(arg.substr(std::string_view("--statistics=").size()));
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        } else if (options.What == Options::Command::Run && !haveInput) {
            options.Input = std::string(arg);
            haveInput = true;
        } else {
            throw UsageError("unexpected argument '" + std::string(arg) + "'");
        }
    }
    if (options.What == Options::Command::Run && !haveInput)
        throw UsageError("run needs an INPUT file");
    return options;
}

// The run's results, in the order the sweep publishes them.
class Collector : public veltrane::SweepPublisher {
  public:
    void Classification(veltrane::SampleType type) override {
        texts_ = veltrane::ClassificationTexts(type);
    }
    void Progress(double, double, double) override {}
    void Row(const veltrane::ResultRecord &record) override { records_.push_back(record); }
    void Completion() override {}

    const veltrane::Classification &Texts() const { return texts_; }
    const std::vector<veltrane::ResultRecord> &Records() const { return records_; }

  private:
    veltrane::Classification texts_{"", "", ""};
    std::vector<veltrane::ResultRecord> records_;
};

// An input the program refuses; the message goes to the user as it stands.
class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

void Check(const veltrane::CheckOutcome &outcome) {
    if (!outcome.Passed)
        throw Refused(outcome.Message);
}

std::string Csv(const std::vector<veltrane::ResultRecord> &records) {
    std::string out(kCsvHeader);
    out.reserve(out.size() + 64 * records.size());
    for (const veltrane::ResultRecord &record : records) {
        const veltrane::RowTexts row = veltrane::FormatResultRow(record);
        for (std::size_t i = 0; i < 5; ++i)
            out.append(i == 0 ? "" : ",").append(row.Cells[i]);
        out.push_back('\n');
    }
    return out;
}

void WriteStdout(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0)
        throw std::runtime_error(std::string("Cannot write to standard output: ") +
                                 std::strerror(errno));
}

// Checks and runs the inputs and produces what the user asked for; throws on refusal.
std::string Produce(const std::string &material, const veltrane::RunInputs &inputs, bool csv) {
    Check(veltrane::CheckRunParameters(inputs.Parameters));
    Collector collector;
    veltrane::CalculateCarriers(inputs, collector);
    if (csv)
        return Csv(collector.Records());

    veltrane::DataFileContents contents;
    contents.Material = material;
    contents.Inputs = inputs;
    contents.Majority = collector.Texts().Majority;
    contents.Minority = collector.Texts().Minority;
    contents.Type = collector.Texts().Type;
    contents.Results = collector.Records();
    contents.TableLines = kTableLines;
    return veltrane::ComposeDataFile(contents);
}

int Execute(const Options &options) {
    std::string material;
    veltrane::RunInputs inputs;
    if (options.What == Options::Command::Run) {
        const std::string bytes = veltrane::ReadWholeFile(options.Input);
        try {
            veltrane::ParsedDataFile parsed = veltrane::ParseDataFile(bytes);
            material = std::move(parsed.Material);
            inputs = std::move(parsed.Inputs);
        } catch (const veltrane::ParseError &error) {
            throw Refused(options.Input + ": " + error.what());
        }
    } else {
        material = std::string(veltrane::ExampleMaterial);
        inputs = veltrane::ExampleInputs();
    }
    if (options.Statistics)
        inputs.Statistics = *options.Statistics;

    const std::string output = Produce(material, inputs, options.Csv);
    if (options.Output)
        veltrane::WriteFileAtomically(*options.Output, output);
    else
        WriteStdout(output);
    return kExitSuccess;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    Options options;
    try {
        options = ParseArguments(args);
    } catch (const UsageError &error) {
        std::fprintf(stderr, "veltrane-cli: %s\n\n%.*s", error.what(),
                     static_cast<int>(kUsage.size()), kUsage.data());
        return kExitUsage;
    }

    switch (options.What) {
    case Options::Command::Help:
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return kExitSuccess;
    case Options::Command::Version:
        std::puts("veltrane-cli " VELTRANE_VERSION);
        return kExitSuccess;
    default:
        break;
    }

    try {
        return Execute(options);
    } catch (const std::exception &error) {
        // Refused inputs, conversion errors, file errors: the message is the whole report.
        std::fprintf(stderr, "%s\n", error.what());
        return kExitRefused;
    }
}
