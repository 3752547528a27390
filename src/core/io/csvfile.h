// The results table as CSV: UTF-8, one header line and one line per temperature, the cells in
// the table's own number formats, every line ended by "\n". The window's Save As -> CSV and
// veltrane-cli --csv both write exactly these bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "physics/calculation.h"

namespace veltrane {

inline constexpr std::string_view kCsvHeader =
    "Temperature[K],Density of free electrons[cm^-3],Density of free holes[cm^-3],"
    "Fermi energy level[eV],Energy bandgap[eV]\n";

std::string ComposeCsv(std::span<const ResultRecord> records);

// Appends one record's line, for writers that stream the table as it is computed.
void AppendCsvRow(std::string &out, const ResultRecord &record);

} // namespace veltrane
