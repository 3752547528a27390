#include "inputs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <utility>

#include <pybind11/operators.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "dopantlist.h"
#include "io/datafile.h"
#include "io/fileio.h"
#include "io/numtext.h"
#include "io/reportjson.h"
#include "materials/materiallibrary.h"
#include "materials/samplemodel.h"
#include "physics/presets.h"

namespace py = pybind11;
using namespace py::literals;

namespace veltrane::python {

const std::array<ParameterField, 9> kParameterFields = {{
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

void CheckTemperature(double temperature) {
    if (!(temperature > 0) || !std::isfinite(temperature))
        throw Refused("temperature: '" +
                      (std::isfinite(temperature) ? FormatShortest(temperature)
                                                  : FormatGeneral(temperature)) +
                      "' is not a positive number of kelvins");
}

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
    // As Python users write it: any case, '_' for '-', "fd" and "mb" for short.
    std::string spelled(name);
    for (char &c : spelled)
        c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (spelled == "fd")
        spelled = "fermi-dirac";
    else if (spelled == "mb" || spelled == "maxwell-boltzmann")
        spelled = "boltzmann";
    if (const auto statistics = ParseStatisticsName(spelled))
        return *statistics;
    throw Refused("statistics takes boltzmann or fermi-dirac, not '" + std::string(name) + "'");
}

Inputs Preset(std::string_view material) {
    const MaterialPreset *preset = FindMaterial(material);
    // Any case: "si", "GAAS".
    for (const char *name : {"Si", "Ge", "GaAs"}) {
        const std::string_view known(name);
        if (!preset && known.size() == material.size() &&
            std::equal(known.begin(), known.end(), material.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            preset = FindMaterial(known);
    }
    if (!preset) {
        // A material of the library, by its name in any case.
        const Material *found = nullptr;
        for (const Material &candidate : Materials().Materials) {
            if (candidate.Name.size() == material.size() &&
                std::equal(candidate.Name.begin(), candidate.Name.end(), material.begin(),
                           [](char a, char b) {
                               return std::tolower(static_cast<unsigned char>(a)) ==
                                      std::tolower(static_cast<unsigned char>(b));
                           }))
                found = &candidate;
        }
        if (!found) {
            std::string names;
            for (const Material &candidate : Materials().Materials)
                names += (names.empty() ? "" : ", ") + candidate.Name;
            throw Refused("no preset for '" + std::string(material) + "': " + names);
        }
        Inputs inputs;
        inputs.Material = found->Name;
        inputs.Run.Parameters.Start = "10";
        inputs.Run.Parameters.End = "1000";
        inputs.Run.Parameters.Step = "10";
        ApplyMaterial(*found, inputs.Run);
        return inputs;
    }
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
    return {std::string(kExampleMaterial), ExampleInputs(), std::nullopt, {}};
}

const veltrane::Material *Inputs::SampleDefinition() const {
    if (Definition && Definition->Name == Material)
        return &*Definition;
    return Materials().Find(Material);
}

std::string ReadFileBytes(const std::string &path) {
    try {
        return ReadWholeFile(path);
    } catch (const std::runtime_error &error) {
        throw FileError(error.what());
    }
}

Inputs ReadInputs(const std::string &path) {
    const std::string bytes = ReadFileBytes(path);
    try {
        ParsedDataFile parsed = ParseDataFile(bytes);
        parsed.Inputs.Model = SampleModel(SampleMaterial(parsed, Materials()), parsed.Inputs);
        return {std::move(parsed.Material), std::move(parsed.Inputs), std::move(parsed.Definition),
                parsed.Transport};
    } catch (const ParseError &error) {
        throw Refused(path + ": " + error.what());
    }
}

pybind11::object FromJson(const nlohmann::ordered_json &json) {
    // Through the text: json.loads reads back every double exactly and keeps the keys' order.
    return pybind11::module_::import("json").attr("loads")(JsonText(json, -1));
}

void IssueWarnings(const std::vector<Warning> &warnings) {
    // Every binding that warns is called through one function of the package (__init__.py):
    // the warning points at the line that called that.
    for (const Warning &warning : warnings) {
        PyObject *category =
            IsPlausibility(warning.Kind) ? PyExc_UserWarning : PyExc_RuntimeWarning;
        if (PyErr_WarnEx(category, warning.Message.c_str(), 2) != 0)
            throw pybind11::error_already_set(); // warnings turned into errors
    }
}

namespace {

std::string Repr(const Inputs &inputs) {
    std::string text =
        "veltrane.Inputs(material=" + std::string(py::repr(py::str(inputs.Material)));
    for (const ParameterField &field : kParameterFields) {
        text += std::string(", ") + field.Name + "=";
        text += py::repr(ReprValue(inputs.Run.Parameters.*field.Text));
    }
    text += ", donors=" + std::string(py::repr(ReprDopants(inputs.Run.Donors)));
    text += ", acceptors=" + std::string(py::repr(ReprDopants(inputs.Run.Acceptors)));
    text += ", statistics='" + std::string(veltrane::StatisticsName(inputs.Run.Statistics)) + "')";
    return text;
}

py::tuple DopantState(const std::vector<veltrane::DopantEntry> &entries) {
    py::list list;
    for (const veltrane::DopantEntry &entry : entries)
        list.append(py::make_tuple(entry.Species, entry.Energy, entry.Density));
    return py::tuple(list);
}

std::vector<veltrane::DopantEntry> DopantsFromState(const py::tuple &state) {
    std::vector<veltrane::DopantEntry> entries;
    for (const py::handle item : state) {
        const auto texts = item.cast<std::tuple<std::string, std::string, std::string>>();
        entries.push_back({std::get<0>(texts), std::get<1>(texts), std::get<2>(texts)});
    }
    return entries;
}

} // namespace

void BindInputs(py::module_ &m) {
    py::class_<Inputs> inputsClass(m, "Inputs",
                                   R"(The inputs of a run, as the window holds them.

Numbers are in the window's units: temperatures in K, eg0 in eV, alpha is the "α*1e-4" field
(4.73 for Si), beta in K, mc the number of conduction-band minima, mde and mdh the effective
masses over m0; donors and acceptors are lists of (name, energy in meV, density in cm^-3),
live: editing them edits these inputs (veltrane.DopantList).
An empty field reads as None and is refused by a sweep, as the window refuses it.

Every input is kept as a text: inputs read from a data file write back the same bytes, and a
number set from Python is kept as the shortest text that reads back to it.)");
    inputsClass.def(
        py::init([](std::string material, std::optional<double> start, std::optional<double> end,
                    std::optional<double> step, std::optional<double> eg0,
                    std::optional<double> alpha, std::optional<double> beta,
                    std::optional<double> mc, std::optional<double> mde, std::optional<double> mdh,
                    const py::object &donors, const py::object &acceptors,
                    const std::string &statistics) {
            Inputs made;
            made.Material = std::move(material);
            const std::optional<double> values[] = {start, end, step, eg0, alpha,
                                                    beta,  mc,  mde,  mdh};
            for (std::size_t i = 0; i < kParameterFields.size(); ++i)
                made.Run.Parameters.*kParameterFields[i].Text =
                    FieldText(kParameterFields[i].Name, values[i]);
            made.Run.Donors = DopantsAssigned("donor", donors);
            made.Run.Acceptors = DopantsAssigned("acceptor", acceptors);
            made.Run.Statistics = StatisticsNamed(statistics);
            return made;
        }),
        py::kw_only(), "material"_a = "Original", "start"_a = py::none(), "end"_a = py::none(),
        "step"_a = py::none(), "eg0"_a = py::none(), "alpha"_a = py::none(), "beta"_a = py::none(),
        "mc"_a = py::none(), "mde"_a = py::none(), "mdh"_a = py::none(), "donors"_a = py::tuple(),
        "acceptors"_a = py::tuple(), "statistics"_a = "boltzmann");
    inputsClass.def_static("preset", &Preset, "material"_a,
                           "The preset of a material of the library (\"Si\", \"Ge\", \"GaAs\", "
                           "then veltrane.materials()): 10 K to 1000 K in steps of 10 K, no "
                           "dopants.");
    inputsClass.def_readwrite("material", &Inputs::Material);
    inputsClass.def_property(
        "ionisation",
        [](const Inputs &self) {
            return std::string(IonisationModelName(self.Run.Model.Ionisation));
        },
        [](Inputs &self, const std::string &name) {
            const auto model = ParseIonisationModelName(name);
            if (!model)
                throw Refused("ionisation takes constant, pearson-bardeen or altermatt, not '" +
                              name + "'");
            self.Run.Model.Ionisation = *model;
        },
        "How the ionisation energies depend on the doping: 'constant', 'pearson-bardeen' or "
        "'altermatt' (the material catalogue's parameters).");
    inputsClass.def_property(
        "band_gap_narrowing", [](const Inputs &self) { return self.Run.Model.GapNarrowing; },
        [](Inputs &self, bool on) { self.Run.Model.GapNarrowing = on; },
        "Whether Slotboom-de Graaff band-gap narrowing lowers the conduction band edge.");
    for (const ParameterField &field : kParameterFields) {
        const auto text = field.Text;
        const std::string name = field.Name;
        inputsClass.def_property(
            field.Name,
            [text](const Inputs &self) { return FieldValue(self.Run.Parameters.*text); },
            [text, name](Inputs &self, std::optional<double> value) {
                self.Run.Parameters.*text = FieldText(name, value);
            });
    }
    // Live lists: editing one edits the inputs, each new entry checked as assignment checks it.
    inputsClass.def_property(
        "donors",
        [](const py::object &self) {
            return DopantList{self, &veltrane::RunInputs::Donors, "donor"};
        },
        [](Inputs &self, const py::object &donors) {
            self.Run.Donors = DopantsAssigned("donor", donors);
        });
    inputsClass.def_property(
        "acceptors",
        [](const py::object &self) {
            return DopantList{self, &veltrane::RunInputs::Acceptors, "acceptor"};
        },
        [](Inputs &self, const py::object &acceptors) {
            self.Run.Acceptors = DopantsAssigned("acceptor", acceptors);
        });
    inputsClass.def_property(
        "statistics",
        [](const Inputs &self) { return veltrane::StatisticsName(self.Run.Statistics); },
        [](Inputs &self, const std::string &name) { self.Run.Statistics = StatisticsNamed(name); });
    inputsClass.def_property_readonly(
        "texts",
        [](const Inputs &self) {
            py::dict texts;
            for (const ParameterField &field : kParameterFields)
                texts[field.Name] = self.Run.Parameters.*field.Text;
            return texts;
        },
        "The nine parameters as the texts a data file holds for them.");
    inputsClass.def(
        "to_dict",
        [](const Inputs &self) {
            py::dict texts;
            texts["material"] = self.Material;
            for (const ParameterField &field : kParameterFields)
                texts[field.Name] = self.Run.Parameters.*field.Text;
            const auto dopants = [](const std::vector<veltrane::DopantEntry> &entries) {
                py::list list;
                for (const veltrane::DopantEntry &entry : entries) {
                    py::list fields;
                    for (const std::string *field : {&entry.Species, &entry.Energy, &entry.Density})
                        fields.append(*field);
                    list.append(fields);
                }
                return list;
            };
            texts["donors"] = dopants(self.Run.Donors);
            texts["acceptors"] = dopants(self.Run.Acceptors);
            texts["statistics"] = veltrane::StatisticsName(self.Run.Statistics);
            return texts;
        },
        "The inputs as the texts a data file holds for them: a dict of plain strings (JSON-safe), "
        "donors and acceptors as lists of [name, energy, density] texts.");
    inputsClass.def("__repr__", &Repr);
    inputsClass.def(py::self == py::self); // same texts
    inputsClass.def("__copy__", [](const Inputs &self) { return self; });
    inputsClass.def("__deepcopy__", [](const Inputs &self, const py::dict &) { return self; });
    inputsClass.def(py::pickle(
        [](const Inputs &self) {
            py::list parameters;
            for (const ParameterField &field : kParameterFields)
                parameters.append(self.Run.Parameters.*field.Text);
            return py::make_tuple(self.Material, py::tuple(parameters),
                                  DopantState(self.Run.Donors), DopantState(self.Run.Acceptors),
                                  veltrane::StatisticsName(self.Run.Statistics),
                                  veltrane::IonisationModelName(self.Run.Model.Ionisation),
                                  self.Run.Model.GapNarrowing);
        },
        [](const py::tuple &state) {
            if (state.size() != 5 && state.size() != 7)
                throw std::invalid_argument("Inputs state: expected 5 or 7 items");
            Inputs made;
            made.Material = state[0].cast<std::string>();
            const auto parameters = state[1].cast<std::vector<std::string>>();
            if (parameters.size() != kParameterFields.size())
                throw std::invalid_argument("Inputs state: expected 9 parameters");
            for (std::size_t i = 0; i < parameters.size(); ++i)
                made.Run.Parameters.*kParameterFields[i].Text = parameters[i];
            made.Run.Donors = DopantsFromState(state[2].cast<py::tuple>());
            made.Run.Acceptors = DopantsFromState(state[3].cast<py::tuple>());
            made.Run.Statistics = StatisticsNamed(state[4].cast<std::string>());
            ApplyLibraryModels(made.Material, made.Run);
            if (state.size() == 7) {
                made.Run.Model.Ionisation = ParseIonisationModelName(state[5].cast<std::string>())
                                                .value_or(IonisationModel::Constant);
                made.Run.Model.GapNarrowing = state[6].cast<bool>();
            }
            return made;
        }));
    PickleWithEveryProtocol(inputsClass);

    // Pickles and reprs name the class where users import it from.
    inputsClass.attr("__module__") = "veltrane";

    m.def(
        "_materials_json",
        [] {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const Material &material : Materials().Materials)
                list.push_back(MaterialJson(material));
            return JsonText(list, -1);
        },
        "The material library as the JSON text of veltrane-cli materials --json.");
    m.def("example", &Example, "The built-in silicon example of the \"defult\" command.");
    m.def(
        "read_inputs",
        [](const std::filesystem::path &path) {
            py::gil_scoped_release release;
            return ReadInputs(path.string());
        },
        "path"_a, "The inputs of a data file, as File -> Open reads them.");
}

} // namespace veltrane::python
