// The doping sweep and map as text: CSV (like the results table's) and a plain table in the data
// file's number formats, both UTF-8 with "\n" line ends. The command line and the window's
// Save As -> CSV write these same bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "physics/dopingsweep.h"

namespace veltrane {

// A map's lines carry their temperature in front.
enum class DopingLayout { Sweep, Map };

std::string_view DopingCsvHeader(DopingLayout layout);
void AppendDopingCsvRow(std::string &out, const DopingPoint &point, DopingLayout layout);

std::string_view DopingTableHeader(DopingLayout layout);
void AppendDopingTableRow(std::string &out, const DopingPoint &point, DopingLayout layout);

// Header and every point, in the order given.
std::string ComposeDopingCsv(std::span<const DopingPoint> points, DopingLayout layout);

} // namespace veltrane
