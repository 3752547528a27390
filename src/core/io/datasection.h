// The data file's section of models and options: what a sample reads beyond the nine parameters
// (its material's definition, the heavy-doping options, the transport choices), written after
// the results table so that a file stands alone, and read back exactly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "materials/materialfile.h"
#include "physics/calculation.h"
#include "transport/transport.h"

namespace veltrane {

// The section's contents. Everything has a default, and a file without a section reads as one
// of defaults (no material).
struct DataSection {
    // The sample's material as it was defined when the file was written.
    std::optional<Material> Definition;
    IonisationModel Ionisation = IonisationModel::Constant;
    bool GapNarrowing = false;
    transport::TransportOptions Transport;
    bool operator==(const DataSection &) const = default;
};

// The section a sample needs, or nullopt where the nine parameters, the material's name and the
// defaults say everything (so that such a file keeps the bytes it always had). `material` names
// the sample's material, `definition` is its definition (the library's, or an opened file's;
// nullptr for a typed material). The definition goes in for a material that is not a seed
// preset, and for a seed preset whose definition gives its samples other models than the
// built-in preset; the options of inputs.Model and the transport choices when they are not the
// defaults.
std::optional<DataSection> SectionFor(std::string_view material, const Material *definition,
                                      const RunInputs &inputs,
                                      const transport::TransportOptions &transport);

// The section's TOML text (UTF-8, every line ended by LF, plain ASCII: any other character of a
// text is a \u escape).
std::string ComposeDataSection(const DataSection &section);

// Reads the section's text (UTF-8, the lines between its markers); `firstLine` is the file's
// line number of its first line, for messages. Throws ParseError naming the file's line: a text
// that is no TOML, a key the section does not know (a section of a newer program is refused
// rather than read in part, which would give other numbers), a value of the wrong kind or out
// of range, a material the material files' rules refuse.
DataSection ParseDataSection(std::string_view text, std::size_t firstLine);

} // namespace veltrane
