// veltrane-cli: runs a calculation from a data file (or the built-in example) and writes the
// data file that Save As -> Data would write right after that run, or the table as CSV.
#include <atomic>
#include <cerrno>
#include <csignal>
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
#include "csvfile.h"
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
    "Exit status: 0 success, 1 input refused or file error, 2 usage error,\n"
    "130 interrupted (Ctrl+C) before anything was written.\n";

// The file is written as the window would save it right after the run.
constexpr std::size_t kTableLines = veltrane::InitialResultRows - 1;

enum ExitCode { kExitSuccess = 0, kExitRefused = 1, kExitUsage = 2, kExitInterrupted = 130 };

// Set by SIGINT and read by the sweep at every temperature, so Ctrl+C ends a long run
// promptly; a lock-free atomic is one of the few things a signal handler may touch.
std::atomic<bool> Interrupted = false;
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) {
    Interrupted.store(true);
}

// Until the output starts, an interrupted run writes nothing: no result and no temporary file.
class InterruptedRun : public std::exception {};

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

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

// The value of option `name` at args[i], given as "NAME VALUE" (i then moves past the value)
// or "NAME=VALUE"; nullopt when args[i] is not this option. `given`: it was given before.
std::optional<std::string_view> OptionValue(const std::vector<std::string_view> &args,
                                            std::size_t &i, std::string_view name, bool given,
                                            const char *needs) {
    const std::string_view arg = args[i];
    const bool joined =
        arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=';
    if (arg != name && !joined)
        return std::nullopt;
    if (given)
        throw UsageError(std::string(name) + " given twice");
    if (joined)
        return arg.substr(name.size() + 1);
    if (i + 1 >= args.size())
        throw UsageError(needs);
    return args[++i];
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
        } else if (const auto output = OptionValue(args, i, "--output", options.Output.has_value(),
                                                   "--output needs a file name")) {
            if (output->empty())
                throw UsageError("--output needs a file name");
            options.Output = std::string(*output);
        } else if (const auto statistics =
                       OptionValue(args, i, "--statistics", options.Statistics.has_value(),
                                   "--statistics needs boltzmann or fermi-dirac")) {
            options.Statistics = StatisticsNamed(*statistics);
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

// An input the program refuses; the message goes to the user as it stands.
class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

void Check(const veltrane::CheckOutcome &outcome) {
    if (!outcome.Passed)
        throw Refused(outcome.Message);
}

// Where the bytes go: a file that replaces FILE as a whole once complete, or standard output,
// which gets everything at the end, so that an interrupted run prints nothing.
class Sink {
  public:
    explicit Sink(const std::optional<std::string> &path) : path_(path) {}

    void Write(std::string_view bytes) {
        if (!path_) {
            held_.append(bytes);
            return;
        }
        if (!file_)
            file_.emplace(*path_); // created with the first bytes, once the head is composed
        file_->Write(bytes);
    }

    void Finish() {
        if (!path_) {
            if (std::fwrite(held_.data(), 1, held_.size(), stdout) != held_.size() ||
                std::fflush(stdout) != 0)
                throw StdoutError();
            return;
        }
        if (!file_)
            file_.emplace(*path_);
        file_->Commit();
    }

  private:
    static std::runtime_error StdoutError() {
        return std::runtime_error(std::string("Cannot write to standard output: ") +
                                  std::strerror(errno));
    }

    const std::optional<std::string> &path_;
    std::optional<veltrane::AtomicFileWriter> file_;
    std::string held_;
};

// Formats the rows as the sweep publishes them and hands them on in blocks, so that the
// formatting and writing overlap the computation and, written to a file, no copy of the whole
// output is kept.
class StreamingPublisher : public veltrane::SweepPublisher {
  public:
    StreamingPublisher(Sink &sink, const std::string &material, const veltrane::RunInputs &inputs,
                       bool csv)
        : sink_(sink), material_(material), inputs_(inputs), csv_(csv) {}

    void Classification(veltrane::SampleType type) override {
        const veltrane::Classification texts = veltrane::ClassificationTexts(type);
        if (csv_) {
            buffer_.assign(veltrane::CsvHeader);
        } else {
            veltrane::DataFileContents contents;
            contents.Material = material_;
            contents.Inputs = inputs_;
            contents.Majority = texts.Majority;
            contents.Minority = texts.Minority;
            contents.Type = texts.Type;
            buffer_ = veltrane::ComposeDataFileHead(contents);
        }
        buffer_.reserve(kBlockBytes + 256);
    }
    void Progress(double, double, double) override {}
    void Row(const veltrane::ResultRecord &record) override {
        if (csv_)
            veltrane::AppendCsvRow(buffer_, record);
        else
            veltrane::AppendDataFileRow(buffer_, record);
        ++rows_;
        if (buffer_.size() >= kBlockBytes) {
            sink_.Write(buffer_);
            buffer_.clear();
        }
    }
    void Completion() override {
        if (!csv_) {
            veltrane::AppendDataFileBlankRows(buffer_, rows_, kTableLines);
            veltrane::AppendDataFileEnd(buffer_, inputs_.Statistics);
        }
        sink_.Write(buffer_);
        buffer_.clear();
    }

  private:
    static constexpr std::size_t kBlockBytes = 1 << 18;

    Sink &sink_;
    const std::string &material_;
    const veltrane::RunInputs &inputs_;
    const bool csv_;
    std::string buffer_;
    std::size_t rows_ = 0;
};

// Checks and runs the inputs and writes what the user asked for; throws on refusal. A
// refusal comes before anything is written, and a file is only put in place once complete.
void Produce(const std::string &material, const veltrane::RunInputs &inputs,
             const Options &options) {
    Check(veltrane::CheckRunParameters(inputs.Parameters));
    Sink sink(options.Output);
    StreamingPublisher publisher(sink, material, inputs, options.Csv);
    // An interrupted run leaves the temporary file to the writer, which removes it.
    if (!veltrane::CalculateCarriers(inputs, publisher, &Interrupted) || Interrupted)
        throw InterruptedRun();
    sink.Finish();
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
    Produce(material, inputs, options);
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

    CatchInterrupt();
    try {
        return Execute(options);
    } catch (const InterruptedRun &) {
        return kExitInterrupted;
    } catch (const std::exception &error) {
        // Refused inputs, conversion errors, file errors: the message is the whole report.
        std::fprintf(stderr, "%s\n", error.what());
        return kExitRefused;
    }
}
