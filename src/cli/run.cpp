// run and example: the sweep of a data file's inputs (or of the built-in example), written as
// the data file that Save As -> Data would write right after that run, or as CSV.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "io/csvfile.h"
#include "io/datafile.h"
#include "options.h"
#include "output.h"
#include "physics/calculation.h"
#include "physics/inputcheck.h"
#include "physics/presets.h"
#include "transport/transporttext.h"

namespace cli {

namespace {

// The file is written as the window would save it right after the run.
constexpr std::size_t kTableLines = veltrane::kInitialResultRows - 1;

void Check(const veltrane::CheckOutcome &outcome) {
    if (!outcome.Passed)
        throw Refused(outcome.Message);
}

// Formats the rows as the sweep publishes them and hands them on in blocks, so that the
// formatting and writing overlap the computation and, written to a file, no copy of the whole
// output is kept.
class StreamingPublisher : public veltrane::SweepPublisher {
  public:
    // With `transport`, CSV rows get the transport columns of each state of `run`.
    // `file` names the material, its definition and the transport choices of the data file.
    StreamingPublisher(Sink &sink, const FileSample &file, const veltrane::RunInputs &inputs,
                       bool csv, const veltrane::transport::TransportSetup *transport = nullptr,
                       const veltrane::CalculationState *run = nullptr)
        : sink_(sink), file_(file), inputs_(inputs), csv_(csv), transport_(transport), run_(run) {}

    void Classification(veltrane::SampleType type) override {
        const veltrane::Classification texts = veltrane::ClassificationTexts(type);
        if (csv_) {
            buffer_.assign(veltrane::kCsvHeader);
            if (transport_)
                veltrane::transport::AppendTransportCsvHeader(buffer_);
        } else {
            contents_.Material = file_.Material;
            contents_.Inputs = inputs_;
            contents_.Definition = file_.Definition;
            contents_.Transport = file_.Transport;
            veltrane::DataFileContents &contents = contents_;
            contents.Majority = texts.Majority;
            contents.Minority = texts.Minority;
            contents.Type = texts.Type;
            buffer_ = veltrane::ComposeDataFileHead(contents);
        }
        buffer_.reserve(kBlockBytes + 256);
    }
    void Progress(double, double, double) override {}
    void Row(const veltrane::ResultRecord &record) override {
        if (csv_) {
            veltrane::AppendCsvRow(buffer_, record);
            if (transport_) {
                const veltrane::transport::TransportQuantities q =
                    veltrane::transport::TransportAt(*transport_, *run_, record);
                veltrane::transport::AppendTransportCsvCells(buffer_, q);
                temperatures_.push_back(record.Temperature);
                hallCoefficients_.push_back(q.Conduction.HallCoefficient);
            }
        } else
            veltrane::AppendDataFileRow(buffer_, record);
        ++rows_;
        if (buffer_.size() >= kBlockBytes) {
            sink_.Write(buffer_);
            buffer_.clear();
        }
    }
    void Warnings(const std::vector<veltrane::Warning> &warnings) override { warnings_ = warnings; }
    void Completion() override {
        if (!csv_) {
            veltrane::AppendDataFileBlankRows(buffer_, rows_, kTableLines);
            veltrane::AppendDataFileEnd(buffer_, contents_);
        }
        sink_.Write(buffer_);
        buffer_.clear();
    }

    const std::vector<veltrane::Warning> &Warnings() const { return warnings_; }
    std::vector<double> HallSignChanges() const {
        return veltrane::transport::HallSignChanges(temperatures_, hallCoefficients_);
    }

  private:
    static constexpr std::size_t kBlockBytes = 1 << 18;

    Sink &sink_;
    const FileSample &file_;
    const veltrane::RunInputs &inputs_;
    veltrane::DataFileContents contents_;
    const bool csv_;
    std::string buffer_;
    std::size_t rows_ = 0;
    std::vector<veltrane::Warning> warnings_;
    const veltrane::transport::TransportSetup *transport_;
    const veltrane::CalculationState *run_;
    std::vector<double> temperatures_, hallCoefficients_;
};

constexpr Option kCsvOption{"--csv", "",
                            "write the results table as UTF-8 CSV instead of the data file: a "
                            "header line and one line per temperature"};
constexpr std::string_view kTransportHelp =
    "with --csv: append the columns mu_n[cm^2/Vs], mu_p[cm^2/Vs], sigma[S/cm], rho[Ohm cm], "
    "R_H[cm^3/C], mu_H[cm^2/Vs] and n_H[cm^-3] (the data file has no place for them); the "
    "temperatures where R_H changes sign are named on standard error";

// A temperature for a note: six significant digits.
std::string Kelvin(double temperature) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", temperature);
    return text;
}

} // namespace

const CommandSyntax kRunSyntax = WithModels(WithTransport(
    {"run",
     {{"INPUT", "an INPUT file"}},
     {kOutputOption, kCsvOption, kFileStatisticsOption},
     "read the inputs of the data file INPUT (Shift-JIS), check them and run the calculation",
     "Reads the inputs of the data file INPUT (Shift-JIS, as File -> Open reads them), checks "
     "them as the Run command does, sweeps the temperature and writes the whole data file as "
     "Save As -> Data would right after that run. The file written ends with the line "
     "\"Statistics: Fermi-Dirac\" exactly when the run used Fermi-Dirac statistics.\n\n"
     "Inputs that look like a unit mix-up are computed as given and named on standard error. "
     "Where Boltzmann statistics is not valid (the Fermi level within 3 kT of a band edge) or the "
     "band gap falls below zero, every row is still written and the temperature ranges are named "
     "on standard error, with exit status 0."},
    kTransportHelp));

const CommandSyntax kExampleSyntax = WithTransport(
    {"example",
     {},
     {kOutputOption,
      kCsvOption,
      {"--statistics", "boltzmann|fermi-dirac",
       "the carrier statistics (fermi-dirac for heavily doped samples); boltzmann without it"}},
     "run the built-in silicon example (Sb 1E16, B 10000000000, 10..1000 K)",
     "Runs the built-in silicon example (Sb 1E16, B 10000000000, 10..1000 K), the \"defult\" "
     "command of the window's Run menu, and writes it as run does."},
    kTransportHelp);

void WriteRun(const FileSample &file, const veltrane::RunInputs &inputs,
              const std::optional<std::string> &output, bool csv,
              const std::optional<veltrane::transport::TransportOptions> &transport) {
    Check(veltrane::CheckRunInputs(inputs));
    const veltrane::CarrierRun run(inputs);
    std::optional<veltrane::transport::TransportSetup> setup;
    if (transport) {
        try {
            setup.emplace(file.Material, inputs, *transport, file.Definition);
        } catch (const veltrane::transport::TransportError &error) {
            throw Refused(error.what());
        }
    }
    Sink sink(output);
    StreamingPublisher publisher(sink, file, inputs, csv, setup ? &*setup : nullptr, &run.Inputs());
    // An interrupted run leaves the temporary file to the writer, which removes it.
    if (!run.Publish(publisher, &Interrupted) || Interrupted)
        throw InterruptedRun();
    sink.Finish();
    // The rows stand as computed; where they are not to be trusted is said beside them.
    PrintWarnings(publisher.Warnings());
    if (setup) {
        const std::vector<double> &temperatures = run.TemperatureList();
        if (!temperatures.empty()) {
            if (const auto note = setup->RangeNote(temperatures.front(), temperatures.back()))
                PrintWarnings({*note});
        }
        for (const double temperature : publisher.HallSignChanges())
            std::fprintf(stderr, "veltrane-cli: the Hall coefficient changes sign at %s K\n",
                         Kelvin(temperature).c_str());
    }
}

namespace {

// Checks and runs the inputs and writes what the user asked for; throws on refusal. A
// refusal comes before anything is written, and a file is only put in place once complete.
int Produce(const FileSample &file, veltrane::RunInputs inputs, const ParsedArguments &options,
            const std::optional<veltrane::transport::TransportOptions> &transport) {
    if (const auto statistics = options.Statistics())
        inputs.Statistics = *statistics;
    // Values a unit mix-up gives are said before the run, which computes them as given.
    Check(veltrane::CheckRunInputs(inputs));
    PrintWarnings(veltrane::PlausibilityWarnings(inputs));
    WriteRun(file, inputs, options.Value("--output"), options.Flag("--csv"), transport);
    return kExitSuccess;
}

// The transport options, read before anything else is.
std::optional<veltrane::transport::TransportOptions> Transport(const ParsedArguments &options) {
    auto transport = RequestedTransport(options);
    if (transport && !options.Flag("--csv"))
        throw UsageError("--transport needs --csv: the data file has no place for the transport "
                         "columns");
    return transport;
}

} // namespace

int RunCommand(Arguments args) {
    const ParsedArguments options = Parse(kRunSyntax, args);
    (void)Transport(options);
    InputFile input = ReadInputFile(options.Positional(0));
    ApplyModelOptions(options, input);
    // The file written keeps the input's own transport choices; with --transport, the columns
    // follow them where the options do not say otherwise.
    const auto transport = RequestedTransport(options, &input);
    const FileSample file{input.Material, DefinitionOf(input), input.Transport};
    return Produce(file, std::move(input.Inputs), options, transport);
}

int ExampleCommand(Arguments args) {
    const ParsedArguments options = Parse(kExampleSyntax, args);
    const auto transport = Transport(options);
    const FileSample file{std::string(veltrane::kExampleMaterial), nullptr, {}};
    return Produce(file, veltrane::ExampleInputs(), options, transport);
}

} // namespace cli
