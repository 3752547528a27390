// Transport in the program's outputs: the JSON object of `state --json` and of the Python
// module, the CSV columns that `run`, `doping` and `map` append, and the resistivity command's
// JSON. Written in one place so that the CLI and Python say the same, key for key.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "physics/dopingsweep.h"
#include "transport/resistivity.h"
#include "transport/transport.h"

namespace veltrane::transport {

// The state's "transport" object: model, scattering_density {donors, acceptors},
// electron_mobility, hole_mobility, conductivity, resistivity, hall_coefficient, hall_mobility,
// hall_density; a number that is not finite (n_H where R_H = 0) is null.
nlohmann::ordered_json TransportJson(const TransportSetup &setup,
                                     const TransportQuantities &quantities);

// The columns after a table's own, each with its leading comma, and the line end.
inline constexpr std::string_view kTransportCsvColumns =
    ",mu_n[cm^2/Vs],mu_p[cm^2/Vs],sigma[S/cm],rho[Ohm cm],R_H[cm^3/C],mu_H[cm^2/Vs],"
    "n_H[cm^-3]\n";
// Replaces the line end of a CSV line in `out` (a header or a row just appended) by the
// transport columns or cells and a new line end.
void AppendTransportCsvHeader(std::string &out);
void AppendTransportCsvCells(std::string &out, const TransportQuantities &quantities);
// Whole tables with the transport columns, `rows` holding the transport of each record or point
// in order: the results table's CSV (the bytes of `run --csv --transport`) and a one-temperature
// doping sweep's (`doping --csv --transport`), for front ends that write them at once.
std::string ComposeTransportCsv(std::span<const ResultRecord> records,
                                std::span<const TransportQuantities> rows);
std::string ComposeDopingTransportCsv(std::span<const DopingPoint> points,
                                      std::span<const TransportQuantities> rows);
// A transport cell: 10 significant digits as the table's densities, "inf"/"nan" where not
// finite.
std::string TransportCell(double value);

// `resistivity --json`: temperature, species, density, resistivity, n, p, electron_mobility,
// hole_mobility; the inverse's {"roots": [...]} of such objects.
nlohmann::ordered_json ResistivityJson(const ResistivityPoint &point, DopantSelection species);
nlohmann::ordered_json ResistivityRootsJson(const ResistivityRoots &roots, DopantSelection species);

} // namespace veltrane::transport
