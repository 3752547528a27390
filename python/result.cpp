#include "result.h"

#include <pybind11/pybind11.h>

#include "interruptible.h"
#include "io/datafile.h"
#include "io/fileio.h"
#include "physics/inputcheck.h"
#include "transport.h"

namespace py = pybind11;

namespace veltrane::python {

std::vector<ResultRecord> Result::Records() const {
    std::vector<ResultRecord> records(Size());
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i] = {Temperature[i], Electrons[i], Holes[i], FermiLevel[i], BandGap[i]};
    return records;
}

namespace {

class Collector : public SweepPublisher {
  public:
    explicit Collector(Result &result) : result_(result) {}

    void Classification(SampleType type) override {
        const veltrane::Classification texts = ClassificationTexts(type);
        result_.Majority = texts.Majority;
        result_.Minority = texts.Minority;
        result_.Type = texts.Type;
    }
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &record) override {
        result_.Temperature.push_back(record.Temperature);
        result_.Electrons.push_back(record.ElectronDensity);
        result_.Holes.push_back(record.HoleDensity);
        result_.FermiLevel.push_back(record.FermiLevel);
        result_.BandGap.push_back(record.BandGap);
    }
    void Warnings(const std::vector<Warning> &warnings) override {
        collected_ = warnings;
        for (const Warning &warning : warnings)
            result_.Warnings.push_back(warning.Message);
    }
    const std::vector<Warning> &Collected() const { return collected_; }
    void Completion() override {}

  private:
    Result &result_;
    std::vector<Warning> collected_;
};

} // namespace

Result Sweep(RunInputs inputs, const std::string &material,
             const std::optional<transport::TransportOptions> &transport) {
    std::optional<CarrierRun> run;
    std::optional<transport::TransportSetup> setup;
    std::vector<Warning> plausibility;
    {
        py::gil_scoped_release release;
        const CheckOutcome outcome = CheckRunInputs(inputs);
        if (!outcome.Passed)
            throw Refused(outcome.Message);
        run.emplace(inputs);
        if (transport)
            setup.emplace(MakeTransportSetup(material, inputs, *transport));
        plausibility = PlausibilityWarnings(inputs);
    }
    IssueWarnings(plausibility);
    Result result;
    result.Statistics = run->Model();
    for (std::vector<double> *column : {&result.Temperature, &result.Electrons, &result.Holes,
                                        &result.FermiLevel, &result.BandGap})
        column->reserve(run->TemperatureCount());
    Collector collector(result);
    bool completed = false;
    RunInterruptible(
        run->TemperatureCount() * (run->SpeciesCount() + 1),
        [&](const std::atomic<bool> *cancel) { completed = run->Publish(collector, cancel); });
    if (!completed) // only a cancelled sweep stops early, and that raised already
        throw std::logic_error("the sweep stopped before its end");
    std::vector<Warning> warnings = collector.Collected();
    if (setup) {
        py::gil_scoped_release release;
        const std::vector<ResultRecord> records = result.Records();
        const std::vector<transport::TransportQuantities> rows =
            transport::TransportRows(*setup, run->Inputs(), records);
        for (std::vector<double> *column :
             {&result.ElectronMobility, &result.HoleMobility, &result.Conductivity,
              &result.Resistivity, &result.HallCoefficient, &result.HallMobility,
              &result.HallDensity})
            column->reserve(rows.size());
        for (const transport::TransportQuantities &q : rows) {
            result.ElectronMobility.push_back(q.ElectronMobility);
            result.HoleMobility.push_back(q.HoleMobility);
            result.Conductivity.push_back(q.Conduction.Conductivity);
            result.Resistivity.push_back(q.Conduction.Resistivity);
            result.HallCoefficient.push_back(q.Conduction.HallCoefficient);
            result.HallMobility.push_back(q.Conduction.HallMobility);
            result.HallDensity.push_back(q.Conduction.HallDensity);
        }
        result.HallSignChanges = transport::HallSignChanges(records, rows);
        result.TransportModel = transport::MobilityModelName(setup->Model());
        if (!records.empty()) {
            if (const std::optional<Warning> note =
                    setup->RangeNote(records.front().Temperature, records.back().Temperature)) {
                result.Warnings.push_back(note->Message);
                warnings.push_back(*note);
            }
        }
        result.HasTransport = true;
    }
    // The rows stand as computed; where they are not to be trusted is said as the CLI says it
    // on standard error, and kept on the result.
    IssueWarnings(warnings);
    return result;
}

void WriteDataFile(const std::string &path, const Inputs &inputs, const Result &result) {
    py::gil_scoped_release release;
    const std::vector<ResultRecord> records = result.Records();
    DataFileContents contents;
    contents.Material = inputs.Material;
    contents.Inputs = inputs.Run;
    contents.Inputs.Statistics = result.Statistics;
    contents.Majority = result.Majority;
    contents.Minority = result.Minority;
    contents.Type = result.Type;
    contents.Results = records;
    const std::string bytes = ComposeDataFile(contents);
    try {
        WriteFileAtomically(path, bytes);
    } catch (const std::runtime_error &error) {
        throw FileError(error.what());
    }
}

} // namespace veltrane::python
