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

namespace veltrane::python {

py::dict DopingSweep(const RunInputs &inputs, const std::string &species, double from, double to,
                     double perDecade, double temperature, const std::string &material,
                     const std::optional<transport::TransportOptions> &transport) {
    const std::optional<DopantSelection> selection = ParseDopantSelection(species);
    if (!selection)
        throw Refused("Unknown species '" + species + "': give donor:K or acceptor:K (K from 1)");
    std::optional<veltrane::DopingSweep> sweep;
    std::optional<transport::TransportSetup> setup;
    try {
        py::gil_scoped_release release;
        sweep.emplace(inputs, *selection, DopingGrid{from, to, perDecade}, temperature);
        if (transport)
            setup.emplace(MakeTransportSetup(material, inputs, *transport));
    } catch (const DopingSweepError &error) {
        throw Refused(error.what());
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

} // namespace veltrane::python
