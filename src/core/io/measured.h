// What a Hall setup measured against temperature, read from a plain UTF-8 text file: one point
// per line. Without a header (or under a header of a carrier density only) the fields are read
// by position, T [K], density [cm^-3] and optionally its absolute standard uncertainty sigma
// [cm^-3]. A header line that names its columns (case-insensitive, units in brackets checked)
// may give any of: T, n or p (a carrier density), rho (Ohm cm), R_H (cm^3/C), n_H (cm^-3),
// mu_H (cm^2/Vs), and the raw Hall voltage U_H or the voltage U along the sample (V) with the
// sample's geometry in "# key = value" lines; "sigma" (or "\u03c3") right after a column, or
// "sigma_<name>" anywhere, is that column's absolute standard uncertainty.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "inputerror.h"

namespace veltrane {

struct MeasuredPoint {
    double Temperature; // K
    double Density;     // cm^-3; 0 when the file gives no density column
    double Sigma;       // cm^-3; 0 when the file gives none
};

// The quantities beside a carrier density.
enum class MeasuredQuantity {
    Resistivity,     // rho, Ohm cm
    HallCoefficient, // R_H, cm^3/C (negative for electrons)
    HallDensity,     // n_H = 1 / (q |R_H|), cm^-3
    HallMobility,    // mu_H = |R_H| / rho, cm^2/(V s)
};
// "rho", "R_H", "n_H", "mu_H": the column names as written in the files, and the keys of the
// Python module's dicts.
const char *MeasuredQuantityName(MeasuredQuantity quantity);

struct MeasuredColumn {
    MeasuredQuantity Quantity = MeasuredQuantity::Resistivity;
    std::vector<double> Values; // one per point, in the quantity's unit
    std::vector<double> Sigmas; // absolute standard uncertainties, one per point; empty: none
    // A column converted from a raw voltage: "U_H" (R_H = 1e4 U_H d / (I B)) or "U"
    // (rho = (U / I) w d / L), with the volts as read; empty otherwise.
    std::string RawName;
    std::vector<double> RawValues;
    std::vector<double> RawSigmas;
};

struct MeasuredData {
    std::vector<MeasuredPoint> Points;   // one per line, in the file's order
    bool HasSigma = false;               // the density has its sigma on every point, or on none
    bool HasDensity = true;              // false when a header names other quantities and no n or p
    std::string DensityName;             // "n" or "p" when a header names the density column
    std::vector<MeasuredColumn> Columns; // the other quantities, in the header's order
    // A header name that is none of the known ones: the header was read past and the columns
    // by position (T, density, sigma), as files without a header are. Empty otherwise.
    std::string UnknownName;

    // The column of `quantity`, or nullptr.
    const MeasuredColumn *Find(MeasuredQuantity quantity) const;
};

// What a report says of a file whose header was read past for a name of no column, or "".
std::string ColumnsByPositionNote(const MeasuredData &data);

// A file that does not read; what() names the file and, where there is one, the line:
// "measured.txt line 7: the density is not a positive number".
class MeasuredDataError : public InputError {
  public:
    using InputError::InputError;
};

// Parses the text of a measured-data file. `name` is how messages call the file. Blank lines
// and lines starting with '#' are skipped (a '#' line "key = value" gives the geometry the raw
// voltages need: thickness_cm, current_A, field_T, length_cm, width_cm); the first other line
// is a header when none of its fields reads as a number and one holds letters ("T[K]", "n",
// "\u03c3"); any other line that does not read is an error. Either everything is returned or
// MeasuredDataError is thrown.
MeasuredData ParseMeasuredData(std::string_view text, std::string_view name);

// Reads and parses a file; messages call it by `path` as given. A file that cannot be read
// throws MeasuredDataError too.
MeasuredData ReadMeasuredData(const std::string &path);

} // namespace veltrane
