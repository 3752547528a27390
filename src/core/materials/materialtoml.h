// A material as a TOML table, both ways, for the core's own files that hold one inside a larger
// document (the data file's section of models and options). Private to the core: it brings in
// toml++, which no front end sees.
#pragma once

#include <string>

#include <toml++/toml.h>

#include "materials/materialfile.h"

namespace veltrane::detail {

// Reads a material from the table a material file's text parses to; errors are
// MaterialFileError with `path` and the line toml++ gives the offending node.
Material ReadMaterialTable(const toml::table &root, const std::string &path);

// The table a material file holds for `material`: every value with its source (Sources, or
// "built in" for a value without one), number texts kept as texts, so that ReadMaterialTable
// gives back the same material.
toml::table MaterialTable(const Material &material);

// The formatter flags of a TOML text the core embeds in a document of another code page: one
// value per line, no indentation, and every character beyond ASCII as a \u escape, so that the
// text passes through CP932 unchanged.
inline constexpr toml::format_flags kAsciiTomlFlags = toml::format_flags::allow_literal_strings;

} // namespace veltrane::detail
