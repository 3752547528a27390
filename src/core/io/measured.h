// Measured carrier densities against temperature (a Hall measurement), read from a plain UTF-8
// text file: one point per line, T [K], density [cm^-3] and optionally its absolute standard
// uncertainty sigma [cm^-3].
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "inputerror.h"

namespace veltrane {

struct MeasuredPoint {
    double Temperature; // K
    double Density;     // cm^-3
    double Sigma;       // cm^-3; 0 when the file gives none
};

struct MeasuredData {
    std::vector<MeasuredPoint> Points; // in the file's order
    bool HasSigma = false;             // every point has its sigma, or none has
};

// A file that does not read; what() names the file and, where there is one, the line:
// "measured.txt line 7: the density is not a positive number".
class MeasuredDataError : public InputError {
  public:
    using InputError::InputError;
};

// Parses the text of a measured-data file. `name` is how messages call the file. Blank lines
// and lines starting with '#' are skipped; the first other line is a header when none of its
// fields reads as a number and one holds letters ("T[K]", "n", "\u03c3"); any other line that
// does not read is an error. Either everything is returned or MeasuredDataError is thrown.
MeasuredData ParseMeasuredData(std::string_view text, std::string_view name);

// Reads and parses a file; messages call it by `path` as given. A file that cannot be read
// throws MeasuredDataError too.
MeasuredData ReadMeasuredData(const std::string &path);

} // namespace veltrane
