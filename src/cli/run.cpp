// run and example: the sweep of a data file's inputs (or of the built-in example), written as
// the data file that Save As -> Data would write right after that run, or as CSV.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "calculation.h"
#include "commands.h"
#include "csvfile.h"
#include "datafile.h"
#include "inputcheck.h"
#include "interrupt.h"
#include "options.h"
#include "output.h"
#include "presets.h"

namespace cli {

namespace {

// The file is written as the window would save it right after the run.
constexpr std::size_t kTableLines = veltrane::InitialResultRows - 1;

void Check(const veltrane::CheckOutcome &outcome) {
    if (!outcome.Passed)
        throw Refused(outcome.Message);
}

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
    void Warnings(const std::vector<std::string> &messages) override { warnings_ = messages; }
    void Completion() override {
        if (!csv_) {
            veltrane::AppendDataFileBlankRows(buffer_, rows_, kTableLines);
            veltrane::AppendDataFileEnd(buffer_, inputs_.Statistics);
        }
        sink_.Write(buffer_);
        buffer_.clear();
    }

    const std::vector<std::string> &Warnings() const { return warnings_; }

  private:
    static constexpr std::size_t kBlockBytes = 1 << 18;

    Sink &sink_;
    const std::string &material_;
    const veltrane::RunInputs &inputs_;
    const bool csv_;
    std::string buffer_;
    std::size_t rows_ = 0;
    std::vector<std::string> warnings_;
};

constexpr Option kCsvOption{"--csv", "",
                            "write the results table as UTF-8 CSV instead of the data file: a "
                            "header line and one line per temperature"};

} // namespace

const CommandSyntax kRunSyntax{
    "run",
    {{"INPUT", "an INPUT file"}},
    {kOutputOption, kCsvOption, kFileStatisticsOption},
    "read the inputs of the data file INPUT (Shift-JIS), check them and run the calculation",
    "Reads the inputs of the data file INPUT (Shift-JIS, as File -> Open reads them), checks "
    "them as the Run command does, sweeps the temperature and writes the whole data file as "
    "Save As -> Data would right after that run. The file written ends with the line "
    "\"Statistics: Fermi-Dirac\" exactly when the run used Fermi-Dirac statistics.\n\n"
    "Where Boltzmann statistics is not valid (the Fermi level within 3 kT of a band edge) or the "
    "band gap falls below zero, every row is still written and the temperature ranges are named "
    "on standard error, with exit status 0."};

const CommandSyntax kExampleSyntax{
    "example",
    {},
    {kOutputOption,
     kCsvOption,
     {"--statistics", "boltzmann|fermi-dirac",
      "the carrier statistics (fermi-dirac for heavily doped samples); boltzmann without it"}},
    "run the built-in silicon example (Sb 1E16, B 10000000000, 10..1000 K)",
    "Runs the built-in silicon example (Sb 1E16, B 10000000000, 10..1000 K), the \"defult\" "
    "command of the window's Run menu, and writes it as run does."};

void WriteRun(const std::string &material, const veltrane::RunInputs &inputs,
              const std::optional<std::string> &output, bool csv) {
    Check(veltrane::CheckRunInputs(inputs));
    Sink sink(output);
    StreamingPublisher publisher(sink, material, inputs, csv);
    // An interrupted run leaves the temporary file to the writer, which removes it.
    if (!veltrane::CalculateCarriers(inputs, publisher, &Interrupted) || Interrupted)
        throw InterruptedRun();
    sink.Finish();
    // The rows stand as computed; where they are not to be trusted is said beside them.
    for (const std::string &warning : publisher.Warnings())
        std::fprintf(stderr, "veltrane-cli: warning: %s\n", warning.c_str());
}

namespace {

// Checks and runs the inputs and writes what the user asked for; throws on refusal. A
// refusal comes before anything is written, and a file is only put in place once complete.
int Produce(const std::string &material, veltrane::RunInputs inputs,
            const ParsedArguments &options) {
    if (const auto statistics = options.Statistics())
        inputs.Statistics = *statistics;
    WriteRun(material, inputs, options.Value("--output"), options.Flag("--csv"));
    return kExitSuccess;
}

} // namespace

int RunCommand(Arguments args) {
    const ParsedArguments options = Parse(kRunSyntax, args);
    InputFile input = ReadInputFile(options.Positional(0));
    return Produce(input.Material, std::move(input.Inputs), options);
}

int ExampleCommand(Arguments args) {
    const ParsedArguments options = Parse(kExampleSyntax, args);
    return Produce(std::string(veltrane::ExampleMaterial), veltrane::ExampleInputs(), options);
}

} // namespace cli
