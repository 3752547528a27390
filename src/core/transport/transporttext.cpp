#include "transport/transporttext.h"

#include <algorithm>
#include <cmath>

#include "io/csvfile.h"
#include "io/dopingtable.h"
#include "io/numtext.h"

namespace veltrane::transport {

namespace {

nlohmann::ordered_json Number(double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

void DropLineEnd(std::string &out) {
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
}

} // namespace

nlohmann::ordered_json TransportJson(const TransportSetup &setup, const TransportQuantities &q) {
    return {
        {"model", MobilityModelName(setup.Model())},
        {"scattering_density",
         {{"donors", q.Scattering.Donors}, {"acceptors", q.Scattering.Acceptors}}},
        {"electron_mobility", Number(q.ElectronMobility)},
        {"hole_mobility", Number(q.HoleMobility)},
        {"conductivity", Number(q.Conduction.Conductivity)},
        {"resistivity", Number(q.Conduction.Resistivity)},
        {"hall_coefficient", Number(q.Conduction.HallCoefficient)},
        {"hall_mobility", Number(q.Conduction.HallMobility)},
        {"hall_density", Number(q.Conduction.HallDensity)},
    };
}

std::string TransportCell(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    return FormatScientific10(value);
}

void AppendTransportCsvHeader(std::string &out) {
    DropLineEnd(out);
    out.append(kTransportCsvColumns);
}

void AppendTransportCsvCells(std::string &out, const TransportQuantities &q) {
    DropLineEnd(out);
    for (const double value :
         {q.ElectronMobility, q.HoleMobility, q.Conduction.Conductivity, q.Conduction.Resistivity,
          q.Conduction.HallCoefficient, q.Conduction.HallMobility, q.Conduction.HallDensity}) {
        out.push_back(',');
        out.append(TransportCell(value));
    }
    out.push_back('\n');
}

std::string ComposeTransportCsv(std::span<const ResultRecord> records,
                                std::span<const TransportQuantities> rows) {
    std::string out(kCsvHeader);
    AppendTransportCsvHeader(out);
    const std::size_t count = std::min(records.size(), rows.size());
    for (std::size_t i = 0; i < count; ++i) {
        AppendCsvRow(out, records[i]);
        AppendTransportCsvCells(out, rows[i]);
    }
    return out;
}

std::string ComposeDopingTransportCsv(std::span<const DopingPoint> points,
                                      std::span<const TransportQuantities> rows) {
    std::string out(DopingCsvHeader(DopingLayout::Sweep));
    AppendTransportCsvHeader(out);
    const std::size_t count = std::min(points.size(), rows.size());
    for (std::size_t i = 0; i < count; ++i) {
        AppendDopingCsvRow(out, points[i], DopingLayout::Sweep);
        AppendTransportCsvCells(out, rows[i]);
    }
    return out;
}

nlohmann::ordered_json ResistivityJson(const ResistivityPoint &point, DopantSelection species) {
    return {
        {"temperature", point.Temperature},
        {"species", DopantSelectionText(species)},
        {"density", point.Density},
        {"resistivity", Number(point.Resistivity)},
        {"n", point.ElectronDensity},
        {"p", point.HoleDensity},
        {"electron_mobility", point.ElectronMobility},
        {"hole_mobility", point.HoleMobility},
    };
}

nlohmann::ordered_json ResistivityRootsJson(const ResistivityRoots &roots,
                                            DopantSelection species) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ResistivityPoint &point : roots.Roots) {
        list.push_back(ResistivityJson(point, species));
    }
    return {{"roots", std::move(list)}};
}

} // namespace veltrane::transport
