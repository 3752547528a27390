#include "state.h"

#include <algorithm>
#include <cmath>
#include <mutex>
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

namespace {

// As the CLI: the inputs must make a run before any temperature of it is shown. Returns the
// warnings of values that look like a unit mix-up. Called without the GIL.
std::vector<Warning> CheckRun(const RunInputs &inputs) {
    const CheckOutcome outcome = CheckRunInputs(inputs);
    if (!outcome.Passed)
        throw Refused(outcome.Message);
    return PlausibilityWarnings(inputs);
}

} // namespace

py::dict State(const RunInputs &inputs, double temperature, const std::string &material,
               const std::optional<transport::TransportOptions> &transport,
               const veltrane::Material *definition) {
    CheckTemperature(temperature);
    nlohmann::ordered_json json;
    std::vector<Warning> plausibility;
    std::vector<Warning> rowWarnings;
    {
        py::gil_scoped_release release;
        plausibility = CheckRun(inputs);
        CalculationState run;
        ReadRunInputs(run, inputs);
        const SampleState state =
            StateAt(run, DecideType(run), inputs, temperature, inputs.Statistics);
        rowWarnings = state.Warnings;
        json = StateJson(state);
        if (transport) {
            const transport::TransportSetup setup(material, inputs, *transport, definition);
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

// A float64 column of `size` and where its data is, made with the GIL held and filled without.
struct Filled {
    py::array_t<double> Array;
    double *Data;
};

// All the float64 columns of the states in one block, a row of it each, handed out as views of
// it: one allocation instead of one per column, which the allocator also keeps mapped from one
// call to the next where a dozen separate columns would be given back and faulted in again.
class ColumnBlock {
  public:
    ColumnBlock(std::size_t columns, std::size_t size)
        : block_({static_cast<py::ssize_t>(columns), static_cast<py::ssize_t>(size)}),
          data_(block_.mutable_data()), size_(size) {}

    // Row `c` of the block, a contiguous 1-D array that keeps the block alive.
    Filled Column(std::size_t c) const {
        double *data = data_ + c * size_;
        return {
            py::array_t<double>({static_cast<py::ssize_t>(size_)}, {sizeof(double)}, data, block_),
            data};
    }

  private:
    py::array_t<double> block_;
    double *data_;
    std::size_t size_;
};

// The columns of one dopant list: each entry's level, ionised fraction and ionised density,
// from row `first` of the block on.
struct DopantFilled {
    std::vector<Filled> Level, Fraction, Density;
    DopantFilled(const ColumnBlock &block, std::size_t first, std::size_t entries) {
        for (std::size_t k = 0; k < entries; ++k) {
            Level.push_back(block.Column(first + 3 * k));
            Fraction.push_back(block.Column(first + 3 * k + 1));
            Density.push_back(block.Column(first + 3 * k + 2));
        }
    }
    void Fill(std::size_t i, const std::vector<DopantState> &states) {
        for (std::size_t k = 0; k < states.size() && k < Level.size(); ++k) {
            Level[k].Data[i] = states[k].Level;
            Fraction[k].Data[i] = states[k].IonisedFraction;
            Density[k].Data[i] = states[k].IonisedDensity;
        }
    }
    py::list Entries(const std::vector<DopantState> &first) const {
        py::list entries;
        for (std::size_t k = 0; k < Level.size() && k < first.size(); ++k) {
            py::dict entry;
            entry["name"] = first[k].Name;
            entry["energy"] = first[k].Energy;
            entry["density"] = first[k].Density;
            entry["level"] = Level[k].Array;
            entry["ionised_fraction"] = Fraction[k].Array;
            entry["ionised_density"] = Density[k].Array;
            entries.append(entry);
        }
        return entries;
    }
};

} // namespace

py::dict States(const RunInputs &inputs, std::vector<double> temperatures,
                const std::string &material,
                const std::optional<transport::TransportOptions> &transport,
                const veltrane::Material *definition) {
    for (const double t : temperatures)
        CheckTemperature(t);
    std::optional<CarrierRun> run;
    std::vector<Warning> plausibility;
    {
        py::gil_scoped_release release;
        plausibility = CheckRun(inputs);
        run.emplace(inputs, temperatures);
    }
    IssueWarnings(plausibility);
    // The keys of StateJson, in its order; the columns made here and filled as the states come,
    // from several threads, each at its own index.
    const std::size_t size = temperatures.size();
    constexpr std::size_t kColumns = 9;
    double SampleState::*const fields[kColumns] = {
        &SampleState::Temperature,     &SampleState::BandGap,
        &SampleState::FermiLevel,      &SampleState::IntrinsicLevel,
        &SampleState::ElectronDensity, &SampleState::HoleDensity,
        &SampleState::ConductionDos,   &SampleState::ValenceDos,
        &SampleState::IntrinsicDensity};
    const char *const names[kColumns] = {
        "temperature", "band_gap", "fermi_level", "intrinsic_level",  "n",
        "p",           "nc",       "nv",          "intrinsic_density"};
    py::array_t<bool> intrinsic(static_cast<py::ssize_t>(size));
    bool *intrinsicData = intrinsic.mutable_data();
    const CalculationState &read = run->Inputs();
    const std::size_t donorEntries = std::min(inputs.Donors.size(), read.DonorDensity.size());
    const std::size_t acceptorEntries =
        std::min(inputs.Acceptors.size(), read.AcceptorDensity.size());
    const ColumnBlock block(kColumns + 3 * (donorEntries + acceptorEntries), size);
    std::vector<Filled> columns;
    for (std::size_t c = 0; c < kColumns; ++c)
        columns.push_back(block.Column(c));
    DopantFilled donors(block, kColumns, donorEntries);
    DopantFilled acceptors(block, kColumns + 3 * donorEntries, acceptorEntries);
    SampleState first;
    std::mutex warned;
    std::vector<std::pair<std::size_t, Warning>> rowWarnings;
    std::vector<SampleState> kept; // for the transport only
    if (transport)
        kept.resize(size);
    // Each temperature's record as the sweep computes it and its state at once, in parallel.
    RunInterruptible(size * (run->SpeciesCount() + 1), [&](const std::atomic<bool> *cancel) {
        VisitRunStates(
            *run, inputs,
            [&](std::size_t i, const SampleState &state) {
                for (std::size_t c = 0; c < kColumns; ++c)
                    columns[c].Data[i] = state.*fields[c];
                intrinsicData[i] = state.TreatedAsIntrinsic;
                donors.Fill(i, state.Donors);
                acceptors.Fill(i, state.Acceptors);
                if (i == 0)
                    first = state;
                if (!state.Warnings.empty()) {
                    const std::lock_guard<std::mutex> lock(warned);
                    for (const Warning &warning : state.Warnings)
                        rowWarnings.emplace_back(i, warning);
                }
                if (transport)
                    kept[i] = state;
            },
            cancel);
    });
    nlohmann::ordered_json transportRows = nlohmann::ordered_json::array();
    {
        py::gil_scoped_release release;
        std::stable_sort(rowWarnings.begin(), rowWarnings.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        if (transport) {
            const transport::TransportSetup setup(material, inputs, *transport, definition);
            for (const SampleState &state : kept)
                transportRows.push_back(
                    transport::TransportJson(setup, transport::TransportAt(setup, read, state)));
        }
    }
    py::dict result;
    for (std::size_t c = 0; c < kColumns; ++c) {
        result[names[c]] = columns[c].Array;
        if (c == 0)
            result["statistics"] = StatisticsName(run->Model());
    }
    result["treated_as_intrinsic"] = intrinsic;
    result["donors"] = donors.Entries(first.Donors);
    result["acceptors"] = acceptors.Entries(first.Acceptors);
    py::list warnings;
    std::vector<Warning> issued;
    for (const auto &[i, warning] : rowWarnings) {
        warnings.append(py::make_tuple(temperatures[i], warning.Message));
        issued.push_back(warning);
    }
    result["warnings"] = warnings;
    if (transport)
        result["transport"] = FromJson(transportRows); // a row each: arranged in Python
    IssueWarnings(issued);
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
                                              std::move(parameters)}),
                inputs.SampleDefinition());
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
                                                       factors, std::move(parameters)}),
                         inputs.SampleDefinition());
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
