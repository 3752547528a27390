#include "inputs.h"

#include <cmath>
#include <utility>

#include "io/datafile.h"
#include "io/fileio.h"
#include "io/numtext.h"
#include "io/reportjson.h"
#include "physics/presets.h"

namespace veltrane::python {

const std::array<ParameterField, 9> ParameterFields = {{
    {"start", &ParameterTexts::Start},
    {"end", &ParameterTexts::End},
    {"step", &ParameterTexts::Step},
    {"eg0", &ParameterTexts::GapAtZero},
    {"alpha", &ParameterTexts::Alpha},
    {"beta", &ParameterTexts::Beta},
    {"mc", &ParameterTexts::ValleyCount},
    {"mde", &ParameterTexts::ElectronMass},
    {"mdh", &ParameterTexts::HoleMass},
}};

std::optional<double> FieldValue(const std::string &text) {
    if (text.empty())
        return std::nullopt;
    return ParseNumber(text);
}

namespace {

std::string NumberText(std::string_view name, double value) {
    if (!std::isfinite(value))
        throw Refused(std::string(name) + " must be a finite number, not " + FormatGeneral(value));
    return FormatShortest(value);
}

} // namespace

std::string FieldText(std::string_view name, std::optional<double> value) {
    return value ? NumberText(name, *value) : std::string();
}

Dopant DopantValue(const DopantEntry &entry) {
    return {entry.Species, ParseNumber(entry.Energy), ParseNumber(entry.Density)};
}

std::vector<DopantEntry> DopantTexts(std::string_view list, const std::vector<Dopant> &dopants) {
    std::vector<DopantEntry> entries;
    entries.reserve(dopants.size());
    for (const auto &[species, energy, density] : dopants) {
        const std::string where = std::string(list) + " '" + species + "'";
        entries.push_back({species, NumberText(where + " energy", energy),
                           NumberText(where + " density", density)});
    }
    return entries;
}

pybind11::object ReprValue(const std::string &text) {
    try {
        const std::optional<double> value = FieldValue(text);
        return value ? pybind11::object(pybind11::float_(*value))
                     : pybind11::object(pybind11::none());
    } catch (const ConversionError &) {
        return pybind11::str(text);
    }
}

pybind11::list ReprDopants(const std::vector<DopantEntry> &entries) {
    pybind11::list list;
    for (const DopantEntry &entry : entries)
        list.append(
            pybind11::make_tuple(entry.Species, ReprValue(entry.Energy), ReprValue(entry.Density)));
    return list;
}

CarrierStatistics StatisticsNamed(std::string_view name) {
    if (const auto statistics = ParseStatisticsName(name))
        return *statistics;
    throw Refused("statistics takes boltzmann or fermi-dirac, not '" + std::string(name) + "'");
}

Inputs Preset(std::string_view material) {
    const MaterialPreset *preset = FindMaterial(material);
    if (!preset)
        throw Refused("no preset for '" + std::string(material) + "': Si, Ge or GaAs");
    Inputs inputs;
    inputs.Material = preset->Name;
    ParameterTexts &p = inputs.Run.Parameters;
    p.Start = "10";
    p.End = "1000";
    p.Step = "10";
    ApplyMaterial(*preset, p);
    return inputs;
}

Inputs Example() {
    return {std::string(ExampleMaterial), ExampleInputs()};
}

Inputs ReadInputs(const std::string &path) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const std::runtime_error &error) {
        throw FileError(error.what());
    }
    try {
        ParsedDataFile parsed = ParseDataFile(bytes);
        return {std::move(parsed.Material), std::move(parsed.Inputs)};
    } catch (const ParseError &error) {
        throw Refused(path + ": " + error.what());
    }
}

pybind11::object FromJson(const nlohmann::ordered_json &json) {
    // Through the text: json.loads reads back every double exactly and keeps the keys' order.
    return pybind11::module_::import("json").attr("loads")(JsonText(json, -1));
}

void IssueWarnings(const std::vector<Warning> &warnings) {
    for (const Warning &warning : warnings) {
        PyObject *category =
            IsPlausibility(warning.Kind) ? PyExc_UserWarning : PyExc_RuntimeWarning;
        if (PyErr_WarnEx(category, warning.Message.c_str(), 1) != 0)
            throw pybind11::error_already_set(); // warnings turned into errors
    }
}

} // namespace veltrane::python
