#include "state.h"

#include <cmath>
#include <optional>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "inputs.h"
#include "interruptible.h"
#include "io/numtext.h"
#include "io/reportjson.h"
#include "physics/inputcheck.h"
#include "physics/samplestate.h"
#include "transport.h"
#include "transport/transporttext.h"

namespace py = pybind11;
using namespace py::literals;

namespace veltrane::python {

py::dict State(const RunInputs &inputs, double temperature, const std::string &material,
               const std::optional<transport::TransportOptions> &transport) {
    CheckTemperature(temperature);
    nlohmann::ordered_json json;
    std::vector<Warning> plausibility;
    std::vector<Warning> rowWarnings;
    {
        py::gil_scoped_release release;
        // As the CLI: the inputs must make a run before one temperature of it is shown.
        const CheckOutcome outcome = CheckRunInputs(inputs);
        if (!outcome.Passed)
            throw Refused(outcome.Message);
        plausibility = PlausibilityWarnings(inputs);
        CalculationState run;
        ReadRunInputs(run, inputs);
        const SampleState state =
            StateAt(run, DecideType(run), inputs, temperature, inputs.Statistics);
        rowWarnings = state.Warnings;
        json = StateJson(state);
        if (transport) {
            const transport::TransportSetup setup(material, inputs, *transport);
            json["transport"] =
                transport::TransportJson(setup, transport::TransportAt(setup, run, state));
        }
    }
    IssueWarnings(plausibility);
    // As run warns of its rows; the dict keeps them under "warnings".
    IssueWarnings(rowWarnings);
    return FromJson(json);
}

namespace {

class RecordCollector : public SweepPublisher {
  public:
    explicit RecordCollector(std::vector<ResultRecord> &records) : records_(records) {}
    void Classification(SampleType) override {}
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &record) override { records_.push_back(record); }
    void Completion() override {}

  private:
    std::vector<ResultRecord> &records_;
};

py::array_t<double> Column(const std::vector<SampleState> &states, double SampleState::*field) {
    py::array_t<double> array(static_cast<py::ssize_t>(states.size()));
    double *data = array.mutable_data();
    for (std::size_t i = 0; i < states.size(); ++i)
        data[i] = states[i].*field;
    return array;
}

py::list DopantColumns(const std::vector<SampleState> &states,
                       std::vector<DopantState> SampleState::*list) {
    py::list entries;
    if (states.empty())
        return entries;
    const std::size_t count = (states.front().*list).size();
    for (std::size_t k = 0; k < count; ++k) {
        const DopantState &first = (states.front().*list)[k];
        const auto column = [&](double DopantState::*field) {
            py::array_t<double> array(static_cast<py::ssize_t>(states.size()));
            double *data = array.mutable_data();
            for (std::size_t i = 0; i < states.size(); ++i)
                data[i] = (states[i].*list)[k].*field;
            return array;
        };
        py::dict entry;
        entry["name"] = first.Name;
        entry["energy"] = first.Energy;
        entry["density"] = first.Density;
        entry["level"] = column(&DopantState::Level);
        entry["ionised_fraction"] = column(&DopantState::IonisedFraction);
        entry["ionised_density"] = column(&DopantState::IonisedDensity);
        entries.append(entry);
    }
    return entries;
}

} // namespace

py::dict States(const RunInputs &inputs, std::vector<double> temperatures,
                const std::string &material,
                const std::optional<transport::TransportOptions> &transport) {
    for (const double t : temperatures)
        CheckTemperature(t);
    std::optional<CarrierRun> run;
    std::vector<Warning> plausibility;
    {
        py::gil_scoped_release release;
        const CheckOutcome outcome = CheckRunInputs(inputs);
        if (!outcome.Passed)
            throw Refused(outcome.Message);
        plausibility = PlausibilityWarnings(inputs);
        run.emplace(inputs, temperatures);
    }
    IssueWarnings(plausibility);
    // The run's rows, in parallel as a sweep computes them (each that temperature's StateAt
    // record), then what a state adds around each.
    std::vector<ResultRecord> records;
    records.reserve(temperatures.size());
    RecordCollector collector(records);
    RunInterruptible(temperatures.size() * (run->SpeciesCount() + 1),
                     [&](const std::atomic<bool> *cancel) { run->Publish(collector, cancel); });
    std::vector<SampleState> states;
    nlohmann::ordered_json transportRows = nlohmann::ordered_json::array();
    {
        py::gil_scoped_release release;
        states = StatesFromRecords(run->Inputs(), run->Kind(), inputs, records, run->Model());
        if (transport) {
            const transport::TransportSetup setup(material, inputs, *transport);
            for (const SampleState &state : states)
                transportRows.push_back(transport::TransportJson(
                    setup, transport::TransportAt(setup, run->Inputs(), state)));
        }
    }
    py::dict result;
    py::list warnings;
    std::vector<Warning> rowWarnings;
    for (const SampleState &state : states) {
        for (const Warning &warning : state.Warnings) {
            warnings.append(py::make_tuple(state.Temperature, warning.Message));
            rowWarnings.push_back(warning);
        }
    }
    py::array_t<bool> intrinsic(static_cast<py::ssize_t>(states.size()));
    for (std::size_t i = 0; i < states.size(); ++i)
        intrinsic.mutable_data()[i] = states[i].TreatedAsIntrinsic;
    // The keys of StateJson, in its order.
    result["temperature"] = Column(states, &SampleState::Temperature);
    result["statistics"] = StatisticsName(run->Model());
    result["band_gap"] = Column(states, &SampleState::BandGap);
    result["fermi_level"] = Column(states, &SampleState::FermiLevel);
    result["intrinsic_level"] = Column(states, &SampleState::IntrinsicLevel);
    result["n"] = Column(states, &SampleState::ElectronDensity);
    result["p"] = Column(states, &SampleState::HoleDensity);
    result["nc"] = Column(states, &SampleState::ConductionDos);
    result["nv"] = Column(states, &SampleState::ValenceDos);
    result["intrinsic_density"] = Column(states, &SampleState::IntrinsicDensity);
    result["treated_as_intrinsic"] = intrinsic;
    result["donors"] = DopantColumns(states, &SampleState::Donors);
    result["acceptors"] = DopantColumns(states, &SampleState::Acceptors);
    result["warnings"] = warnings;
    if (transport)
        result["transport"] = FromJson(transportRows); // a row each: arranged in Python
    IssueWarnings(rowWarnings);
    return result;
}

void BindState(py::module_ &m) {
    m.def(
        "_states",
        [](const Inputs &inputs,
           const py::array_t<double, py::array::c_style | py::array::forcecast> &temperatures,
           const std::optional<std::string> &statistics, bool transport,
           std::optional<std::string> mobility, std::optional<std::string> scattering,
           std::optional<std::pair<double, double>> factors, py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = StatisticsNamed(*statistics);
            return States(
                run,
                std::vector<double>(temperatures.data(), temperatures.data() + temperatures.size()),
                inputs.Material,
                OptionalTransport(transport, {std::move(mobility), std::move(scattering), factors,
                                              std::move(parameters)}));
        },
        "inputs"_a, "temperatures"_a, "statistics"_a = py::none(), py::kw_only(),
        "transport"_a = false, "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none());
    m.def(
        "_state",
        [](const Inputs &inputs, double temperature, const std::optional<std::string> &statistics,
           bool transport, std::optional<std::string> mobility,
           std::optional<std::string> scattering, std::optional<std::pair<double, double>> factors,
           py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = StatisticsNamed(*statistics);
            return State(run, temperature, inputs.Material,
                         OptionalTransport(transport, {std::move(mobility), std::move(scattering),
                                                       factors, std::move(parameters)}));
        },
        "inputs"_a, "temperature"_a, "statistics"_a = py::none(), py::kw_only(),
        "transport"_a = false, "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none(),
        "The state of the sample at one temperature (K), as `veltrane-cli state --json` gives "
        "it: a dict of the band gap, Fermi and intrinsic levels (eV above Ev), n, p, Nc, Nv, "
        "n_i (cm^-3) and each dopant entry's level and ionised fraction; with transport=True "
        "also the \"transport\" dict.");
}

} // namespace veltrane::python
