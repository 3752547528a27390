#include "result.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "interruptible.h"
#include "io/datafile.h"
#include "io/fileio.h"
#include "physics/inputcheck.h"
#include "transport.h"

namespace py = pybind11;
using namespace py::literals;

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
             const std::optional<transport::TransportOptions> &transport,
             std::optional<std::vector<double>> temperatures,
             const veltrane::Material *definition) {
    if (temperatures)
        for (const double t : *temperatures)
            CheckTemperature(t);
    std::optional<CarrierRun> run;
    std::optional<transport::TransportSetup> setup;
    std::vector<Warning> plausibility;
    {
        py::gil_scoped_release release;
        const CheckOutcome outcome = CheckRunInputs(inputs);
        if (!outcome.Passed)
            throw Refused(outcome.Message);
        if (temperatures)
            run.emplace(inputs, std::move(*temperatures));
        else
            run.emplace(inputs);
        if (transport)
            setup.emplace(material, inputs, *transport, definition);
        plausibility = PlausibilityWarnings(inputs);
    }
    IssueWarnings(plausibility);
    Result result;
    result.GivenTemperatures = temperatures.has_value();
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
            const auto [lowest, highest] = std::minmax_element(
                records.begin(), records.end(),
                [](const auto &a, const auto &b) { return a.Temperature < b.Temperature; });
            if (const std::optional<Warning> note =
                    setup->RangeNote(lowest->Temperature, highest->Temperature)) {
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
    if (result.GivenTemperatures)
        throw Refused("this result was computed at given temperatures; a data file holds a "
                      "sweep of the inputs' start, end and step: sweep without temperatures= to "
                      "write one");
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
    contents.Definition = inputs.SampleDefinition();
    contents.Transport = inputs.Transport;
    const std::string bytes = ComposeDataFile(contents);
    try {
        WriteFileAtomically(path, bytes);
    } catch (const std::runtime_error &error) {
        throw FileError(error.what());
    }
}

namespace {

// A column of the result as a read-only array over the result's own storage: no copy, and
// the array keeps the result alive through its base.
py::array Column(const py::object &owner, const std::vector<double> Result::*column) {
    const std::vector<double> &values = owner.cast<const Result &>().*column;
    py::array array(py::dtype::of<double>(), {values.size()}, {sizeof(double)}, values.data(),
                    owner);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

// A transport column, or None for a result swept without transport.
py::object TransportColumn(const py::object &owner, const std::vector<double> Result::*column) {
    if (!owner.cast<const Result &>().HasTransport)
        return py::none();
    return Column(owner, column);
}

// The transport columns in the order of pickles.
constexpr std::vector<double> Result::*kTransportColumns[] = {
    &Result::ElectronMobility, &Result::HoleMobility, &Result::Conductivity, &Result::Resistivity,
    &Result::HallCoefficient,  &Result::HallMobility, &Result::HallDensity};

constexpr const char *kTransportColumnNames[] = {
    "electron_mobility", "hole_mobility", "conductivity", "resistivity",
    "hall_coefficient",  "hall_mobility", "hall_density"};

py::bytes ColumnBytes(const std::vector<double> &values) {
    return {reinterpret_cast<const char *>(values.data()), values.size() * sizeof(double)};
}

std::vector<double> ColumnFromBytes(const py::bytes &bytes, std::size_t size) {
    const std::string_view data = bytes;
    if (data.size() != size * sizeof(double))
        throw std::invalid_argument("Result state: columns of unequal length");
    std::vector<double> values(size);
    std::memcpy(values.data(), data.data(), data.size());
    return values;
}

} // namespace

void BindResult(py::module_ &m) {
    py::class_<Result> resultClass(m, "Result", R"(What a sweep published.

temperature (K), n and p (cm^-3), fermi_level and band_gap (eV) are read-only float64 arrays
over the result's own storage (their base is the result); majority, minority and type are the
classification texts, statistics the statistics the sweep used.)");
    resultClass.def_property_readonly(
        "temperature", [](const py::object &self) { return Column(self, &Result::Temperature); });
    resultClass.def_property_readonly(
        "n", [](const py::object &self) { return Column(self, &Result::Electrons); });
    resultClass.def_property_readonly(
        "p", [](const py::object &self) { return Column(self, &Result::Holes); });
    resultClass.def_property_readonly(
        "fermi_level", [](const py::object &self) { return Column(self, &Result::FermiLevel); });
    resultClass.def_property_readonly(
        "band_gap", [](const py::object &self) { return Column(self, &Result::BandGap); });
    resultClass.def_readonly("majority", &Result::Majority);
    resultClass.def_readonly("minority", &Result::Minority);
    resultClass.def_readonly("type", &Result::Type);
    resultClass.def_property_readonly(
        "statistics", [](const Result &self) { return veltrane::StatisticsName(self.Statistics); });
    resultClass.def_readonly("warnings", &Result::Warnings,
                             "Where the rows are not to be trusted, as the sweep warned.");
    for (std::size_t i = 0; i < std::size(kTransportColumns); ++i) {
        const auto column = kTransportColumns[i];
        resultClass.def_property_readonly(
            kTransportColumnNames[i],
            [column](const py::object &self) { return TransportColumn(self, column); });
    }
    resultClass.def_property_readonly(
        "hall_sign_changes",
        [](const Result &self) -> py::object {
            if (!self.HasTransport)
                return py::none();
            return py::cast(self.HallSignChanges);
        },
        "The temperatures (K) where R_H changes sign, in sweep order (None without transport).");
    resultClass.def_property_readonly(
        "transport_model",
        [](const Result &self) -> py::object {
            if (!self.HasTransport)
                return py::none();
            return py::str(self.TransportModel);
        },
        "The mobility model of the transport columns (None without transport).");
    resultClass.def("__len__", &Result::Size);
    resultClass.def("__repr__", [](const Result &self) {
        return "<veltrane.Result " + self.Type + ", " + std::to_string(self.Size()) +
               " temperatures, " + veltrane::StatisticsName(self.Statistics) + ">";
    });
    resultClass.def(py::pickle(
        [](const Result &self) {
            py::object transport = py::none();
            if (self.HasTransport) {
                py::list columns;
                for (const auto column : kTransportColumns)
                    columns.append(ColumnBytes(self.*column));
                transport =
                    py::make_tuple(self.TransportModel, py::tuple(columns), self.HallSignChanges);
            }
            return py::make_tuple(
                self.Majority, self.Minority, self.Type, veltrane::StatisticsName(self.Statistics),
                self.Size(), ColumnBytes(self.Temperature), ColumnBytes(self.Electrons),
                ColumnBytes(self.Holes), ColumnBytes(self.FermiLevel), ColumnBytes(self.BandGap),
                self.Warnings, transport, self.GivenTemperatures);
        },
        [](const py::tuple &state) {
            // 11 items: a result pickled before transport existed; 12, before given temperatures.
            if (state.size() < 11 || state.size() > 13)
                throw std::invalid_argument("Result state: expected 13 items");
            Result made;
            made.Majority = state[0].cast<std::string>();
            made.Minority = state[1].cast<std::string>();
            made.Type = state[2].cast<std::string>();
            made.Statistics = StatisticsNamed(state[3].cast<std::string>());
            const auto size = state[4].cast<std::size_t>();
            made.Temperature = ColumnFromBytes(state[5], size);
            made.Electrons = ColumnFromBytes(state[6], size);
            made.Holes = ColumnFromBytes(state[7], size);
            made.FermiLevel = ColumnFromBytes(state[8], size);
            made.BandGap = ColumnFromBytes(state[9], size);
            made.Warnings = state[10].cast<std::vector<std::string>>();
            if (state.size() == 13)
                made.GivenTemperatures = state[12].cast<bool>();
            if (state.size() >= 12 && !state[11].is_none()) {
                const auto transport = state[11].cast<py::tuple>();
                made.TransportModel = transport[0].cast<std::string>();
                const auto columns = transport[1].cast<py::tuple>();
                if (columns.size() != std::size(kTransportColumns))
                    throw std::invalid_argument("Result state: expected 7 transport columns");
                for (std::size_t i = 0; i < std::size(kTransportColumns); ++i)
                    made.*kTransportColumns[i] = ColumnFromBytes(columns[i], size);
                made.HallSignChanges = transport[2].cast<std::vector<double>>();
                made.HasTransport = true;
            }
            return made;
        }));
    PickleWithEveryProtocol(resultClass);

    // veltrane.Result is the mapping over this (python/veltrane/_tables.py); this class pickles
    // under its own module.
    resultClass.attr("__module__") = "veltrane._core";

    m.def(
        "write_data_file",
        [](const std::filesystem::path &path, const Inputs &inputs, const Result &result) {
            WriteDataFile(path.string(), inputs, result);
        },
        "path"_a, "inputs"_a, "result"_a,
        "Writes the data file that Save As -> Data writes right after the run of `result`.");
    m.def(
        "_sweep",
        [](const Inputs &inputs, const std::optional<std::string> &statistics,
           const std::optional<py::array_t<double, py::array::c_style | py::array::forcecast>>
               &given,
           bool transport, std::optional<std::string> mobility,
           std::optional<std::string> scattering, std::optional<std::pair<double, double>> factors,
           py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = StatisticsNamed(*statistics);
            std::optional<std::vector<double>> temperatures;
            if (given)
                temperatures.emplace(given->data(), given->data() + given->size());
            return Sweep(std::move(run), inputs.Material,
                         OptionalTransport(transport, {std::move(mobility), std::move(scattering),
                                                       factors, std::move(parameters)}),
                         std::move(temperatures), inputs.SampleDefinition());
        },
        "inputs"_a, "statistics"_a = py::none(), "temperatures"_a = py::none(), py::kw_only(),
        "transport"_a = false, "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none());
    resultClass.def_readonly("given_temperatures", &Result::GivenTemperatures,
                             "True when the result was computed at temperatures given to sweep().");
}

} // namespace veltrane::python
