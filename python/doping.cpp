#include "doping.h"

#include <optional>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "inputs.h"
#include "interruptible.h"
#include "physics/dopingsweep.h"
#include "physics/inputcheck.h"
#include "transport.h"

namespace py = pybind11;
using namespace py::literals;

namespace veltrane::python {

py::dict DopingSweep(const RunInputs &inputs, const std::string &species, double from, double to,
                     double perDecade, double temperature, const std::string &material,
                     const std::optional<transport::TransportOptions> &transport,
                     const veltrane::Material *definition) {
    const std::optional<DopantSelection> selection = ParseDopantSelection(species);
    if (!selection)
        throw Refused("Unknown species '" + species + "': give donor:K or acceptor:K (K from 1)");
    std::optional<veltrane::DopingSweep> sweep;
    std::optional<transport::TransportSetup> setup;
    {
        py::gil_scoped_release release;
        sweep.emplace(inputs, *selection, DopingGrid{from, to, perDecade}, temperature);
        if (transport)
            setup.emplace(material, inputs, *transport, definition);
    }
    IssueWarnings(PlausibilityWarnings(inputs));
    std::vector<DopingPoint> points(sweep->PointCount());
    RunInterruptible(points.size() * (inputs.Donors.size() + inputs.Acceptors.size() + 1),
                     [&](const std::atomic<bool> *cancel) { sweep->ComputeAll(points, cancel); });

    const auto column = [&](auto field) {
        py::array_t<double> array(static_cast<py::ssize_t>(points.size()));
        double *data = array.mutable_data();
        for (std::size_t i = 0; i < points.size(); ++i)
            data[i] = field(points[i]);
        return array;
    };
    py::list types;
    for (const DopingPoint &point : points)
        types.append(ClassificationTexts(point.Type).Type);
    py::dict result;
    result["density"] = column([](const DopingPoint &p) { return p.Density; });
    result["n"] = column([](const DopingPoint &p) { return p.Record.ElectronDensity; });
    result["p"] = column([](const DopingPoint &p) { return p.Record.HoleDensity; });
    result["fermi_level"] = column([](const DopingPoint &p) { return p.Record.FermiLevel; });
    result["band_gap"] = column([](const DopingPoint &p) { return p.Record.BandGap; });
    result["type"] = types;
    if (setup) {
        std::vector<transport::TransportQuantities> rows(points.size());
        {
            py::gil_scoped_release release;
            for (std::size_t i = 0; i < points.size(); ++i)
                rows[i] = transport::TransportAt(*setup, sweep->StateAt(points[i].Density),
                                                 points[i].Record);
        }
        const auto transportColumn = [&](auto field) {
            py::array_t<double> array(static_cast<py::ssize_t>(rows.size()));
            double *data = array.mutable_data();
            for (std::size_t i = 0; i < rows.size(); ++i)
                data[i] = field(rows[i]);
            return array;
        };
        using Q = transport::TransportQuantities;
        result["electron_mobility"] =
            transportColumn([](const Q &q) { return q.ElectronMobility; });
        result["hole_mobility"] = transportColumn([](const Q &q) { return q.HoleMobility; });
        result["conductivity"] =
            transportColumn([](const Q &q) { return q.Conduction.Conductivity; });
        result["resistivity"] =
            transportColumn([](const Q &q) { return q.Conduction.Resistivity; });
        result["hall_coefficient"] =
            transportColumn([](const Q &q) { return q.Conduction.HallCoefficient; });
        result["hall_mobility"] =
            transportColumn([](const Q &q) { return q.Conduction.HallMobility; });
        result["hall_density"] =
            transportColumn([](const Q &q) { return q.Conduction.HallDensity; });
    }
    py::list warnings;
    if (const std::optional<Warning> note = BoltzmannValidityNote(*sweep, points)) {
        warnings.append(note->Message);
        IssueWarnings({*note});
    }
    if (setup) {
        if (const std::optional<Warning> range = setup->RangeNote(temperature, temperature)) {
            warnings.append(range->Message);
            IssueWarnings({*range});
        }
    }
    result["warnings"] = warnings;
    return result;
}

py::dict DopingMap(const RunInputs &inputs, const std::string &species, double from, double to,
                   double perDecade, const TemperatureGrid &temperatures) {
    const std::optional<DopantSelection> selection = ParseDopantSelection(species);
    if (!selection)
        throw Refused("Unknown species '" + species + "': give donor:K or acceptor:K (K from 1)");
    std::optional<veltrane::DopingSweep> sweep;
    {
        py::gil_scoped_release release;
        sweep.emplace(inputs, *selection, DopingGrid{from, to, perDecade}, temperatures);
    }
    IssueWarnings(PlausibilityWarnings(inputs));
    std::vector<DopingPoint> points(sweep->PointCount());
    RunInterruptible(points.size() * (inputs.Donors.size() + inputs.Acceptors.size() + 1),
                     [&](const std::atomic<bool> *cancel) { sweep->ComputeAll(points, cancel); });
    // Temperatures are the outer loop of the points: rows of the 2-D arrays.
    const auto rows = static_cast<py::ssize_t>(sweep->Temperatures().size());
    const auto columns = static_cast<py::ssize_t>(sweep->Densities().size());
    const auto grid = [&](auto field) {
        py::array_t<double> array({rows, columns});
        double *data = array.mutable_data();
        for (std::size_t i = 0; i < points.size(); ++i)
            data[i] = field(points[i]);
        return array;
    };
    py::list types;
    for (py::ssize_t r = 0; r < rows; ++r) {
        py::list row;
        for (py::ssize_t c = 0; c < columns; ++c)
            row.append(
                ClassificationTexts(points[static_cast<std::size_t>(r * columns + c)].Type).Type);
        types.append(row);
    }
    py::dict result;
    result["temperature"] = py::array_t<double>(rows, sweep->Temperatures().data());
    result["density"] = py::array_t<double>(columns, sweep->Densities().data());
    result["n"] = grid([](const DopingPoint &p) { return p.Record.ElectronDensity; });
    result["p"] = grid([](const DopingPoint &p) { return p.Record.HoleDensity; });
    result["fermi_level"] = grid([](const DopingPoint &p) { return p.Record.FermiLevel; });
    result["band_gap"] = grid([](const DopingPoint &p) { return p.Record.BandGap; });
    result["type"] = types;
    py::list warnings;
    if (const std::optional<Warning> note = BoltzmannValidityNote(*sweep, points)) {
        warnings.append(note->Message);
        IssueWarnings({*note});
    }
    result["warnings"] = warnings;
    result["statistics"] = StatisticsName(sweep->Model());
    return result;
}

void BindDopingSweep(py::module_ &m) {
    m.def(
        "_doping_map",
        [](const Inputs &inputs, const std::string &species, double start, double stop,
           double perDecade, double tStart, double tEnd, double tStep,
           const std::optional<std::string> &statistics) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = StatisticsNamed(*statistics);
            return DopingMap(run, species, start, stop, perDecade, {tStart, tEnd, tStep});
        },
        "inputs"_a, "species"_a, "start"_a, "stop"_a, "per_decade"_a, "temperature_start"_a,
        "temperature_end"_a, "temperature_step"_a, "statistics"_a = py::none());
    m.def(
        "doping_sweep",
        [](const Inputs &inputs, const std::string &species, double start, double stop,
           double perDecade, double temperature, const std::optional<std::string> &statistics,
           bool transport, std::optional<std::string> mobility,
           std::optional<std::string> scattering, std::optional<std::pair<double, double>> factors,
           py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = StatisticsNamed(*statistics);
            return DopingSweep(
                run, species, start, stop, perDecade, temperature, inputs.Material,
                OptionalTransport(transport, {std::move(mobility), std::move(scattering), factors,
                                              std::move(parameters)}),
                inputs.SampleDefinition());
        },
        "inputs"_a, "species"_a, "start"_a, "stop"_a, "per_decade"_a, "temperature"_a,
        "statistics"_a = py::none(), py::kw_only(), "transport"_a = false,
        "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none(),
        "One dopant entry's density (\"donor:1\", \"acceptor:2\") swept from start to stop "
        "(cm^-3) at per_decade points per decade, at one temperature (K), as veltrane-cli "
        "doping sweeps it: a dict of arrays density, n, p (cm^-3), fermi_level, band_gap (eV), "
        "the type texts and the Boltzmann validity warnings; with transport=True also the "
        "transport arrays (electron_mobility, ..., hall_density).");
}

} // namespace veltrane::python
