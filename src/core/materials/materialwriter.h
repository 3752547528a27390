// A typed material (the nine fields' six material texts) as a material file of its own, so that
// a user's material joins the library as the shipped ones do.
#pragma once

#include <string>

#include "physics/calculation.h"

namespace veltrane {

struct Material;

// A material's whole definition as the text of a material file, every value beside its source,
// which ParseMaterialFile reads back to the same material (its Path aside): number texts stay
// as read, other numbers are written in their shortest exact form, and every character beyond
// ASCII is a \u escape.
std::string MaterialFileText(const Material &material);

// The TOML text of a material named `name` with the Varshni gap and constant masses of `texts`
// (its six material texts, kept as typed), every value with `source`. ParseMaterialFile reads
// it back with exactly these texts. Throws InputError for an empty name or source, or a text
// that is not a number.
std::string TypedMaterialFile(const std::string &name, const ParameterTexts &texts,
                              const std::string &source);

// A file name for the material in the user's folder: its name in lower case, each run of
// characters other than ASCII letters and digits one "-", then ".toml" ("Si (mine)" ->
// "si-mine.toml"); "material.toml" for a name without any.
std::string MaterialFileName(const std::string &name);

} // namespace veltrane
