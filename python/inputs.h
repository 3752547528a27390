// veltrane.Inputs: the inputs of a run as the window and the data file hold them, as texts.
// Numbers set from Python become the shortest text that reads back to them; texts read from
// a file stay as they were, so a file read and written again keeps its bytes.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>
#include <pybind11/pybind11.h>

#include "inputerror.h"
#include "materials/materialfile.h"
#include "physics/calculation.h"
#include "transport/transport.h"

namespace veltrane::python {

// An input refused as the CLI refuses it; Python sees a ValueError with the message, as for
// the core's own input errors.
class Refused : public InputError {
  public:
    using InputError::InputError;
};

// A file that cannot be read or written; Python sees an OSError with the message.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole of a file's bytes; a file that cannot be read throws FileError (an OSError).
std::string ReadFileBytes(const std::string &path);

struct Inputs {
    std::string Material = "Original"; // the material box's item for parameters typed in
    RunInputs Run;
    // A data file's section of models and options: its own definition of the material (which
    // the library may no longer hold) and its transport choices, written back with the inputs.
    std::optional<veltrane::Material> Definition;
    transport::TransportOptions Transport;
    bool operator==(const Inputs &) const = default;

    // The definition the sample reads: the file's own where it names the material, else the
    // library's (nullptr: a typed material).
    const veltrane::Material *SampleDefinition() const;
};

// The nine parameters by their Python names, in the data file's order.
struct ParameterField {
    const char *Name;
    std::string ParameterTexts::*Text;
};
extern const std::array<ParameterField, 9> kParameterFields;

// A temperature (K) to compute at: one that is not a positive finite number is refused as the
// CLI refuses it ("temperature: '-1' is not a positive number of kelvins").
void CheckTemperature(double temperature);

// A parameter's value: nullopt for an empty field; a text that is no number throws
// ConversionError (its message is the window's).
std::optional<double> FieldValue(const std::string &text);
// The text a number set from Python is kept as; nullopt empties the field. A value that is
// not finite is refused (Refused, naming `name`).
std::string FieldText(std::string_view name, std::optional<double> value);

// A dopant entry as Python sees it, (name, energy in meV, density in cm^-3). Reading a text that
// is no number throws ConversionError.
using Dopant = std::tuple<std::string, double, double>;
Dopant DopantValue(const DopantEntry &entry);
std::vector<DopantEntry> DopantTexts(std::string_view list, const std::vector<Dopant> &dopants);

// A field as a repr shows it: its number, None when empty, else the text as it stands; a dopant
// list as a list of such (name, energy, density) tuples.
pybind11::object ReprValue(const std::string &text);
pybind11::list ReprDopants(const std::vector<DopantEntry> &entries);

CarrierStatistics StatisticsNamed(std::string_view name);
// A JSON value of the core's reports (reportjson.h) as the Python objects json.loads makes of it,
// so that a dict from the module equals the CLI's --json output parsed.
pybind11::object FromJson(const nlohmann::ordered_json &json);

// Issues each warning of the core, chosen by its kind: one of the inputs' plausibility as a
// UserWarning, one of the computed values (validity.h) as a RuntimeWarning, as the CLI prints
// them on standard error. A warnings filter that makes them errors raises the error here. Call
// with the GIL held.
void IssueWarnings(const std::vector<Warning> &warnings);

// Inputs.preset("Si" | "Ge" | "GaAs"): the window's preset, 10 K to 1000 K in steps of 10 K,
// no dopants. An unknown name is refused.
Inputs Preset(std::string_view material);
// The "defult" example.
Inputs Example();
// A data file's inputs as File -> Open reads them. A file that cannot be read throws
// FileError; one that does not parse, Refused with the path in front (as the CLI says it).
Inputs ReadInputs(const std::string &path);

// veltrane.Inputs, veltrane.example and veltrane.read_inputs (after BindDopantList).
void BindInputs(pybind11::module_ &m);

// Protocols 0 and 1 reduce an object through copyreg._reduce_ex, which builds a bare instance
// of pybind11's base class from it and aborts the process. Every protocol reduces this way
// instead, as protocol 2 does: a new instance of the class, then __setstate__.
template <class Class> void PickleWithEveryProtocol(Class &cls) {
    cls.def("__reduce__", [](const pybind11::object &self) {
        return pybind11::make_tuple(pybind11::module_::import("copyreg").attr("__newobj__"),
                                    pybind11::make_tuple(pybind11::type::of(self)),
                                    self.attr("__getstate__")());
    });
}

} // namespace veltrane::python
