// The Python module `veltrane`: the calculation of the window and the CLI, over the same core,
// with results as NumPy arrays. The bindings only convert; the core computes.
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "dopantlist.h"
#include "doping.h"
#include "inputs.h"
#include "io/datafile.h"
#include "io/numtext.h"
#include "measuredfit.h"
#include "physics/calculation.h"
#include "result.h"
#include "state.h"
#include "transport.h"

namespace py = pybind11;
using namespace py::literals;
namespace vp = veltrane::python;

namespace {

// A column of the result as a read-only array over the result's own storage: no copy, and
// the array keeps the result alive through its base.
py::array Column(const py::object &owner, const std::vector<double> vp::Result::*column) {
    const std::vector<double> &values = owner.cast<const vp::Result &>().*column;
    py::array array(py::dtype::of<double>(), {values.size()}, {sizeof(double)}, values.data(),
                    owner);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

// A transport column, or None for a result swept without transport.
py::object TransportColumn(const py::object &owner, const std::vector<double> vp::Result::*column) {
    if (!owner.cast<const vp::Result &>().HasTransport)
        return py::none();
    return Column(owner, column);
}

// The transport columns in the order of pickles.
constexpr std::vector<double> vp::Result::*TransportColumns[] = {
    &vp::Result::ElectronMobility, &vp::Result::HoleMobility,    &vp::Result::Conductivity,
    &vp::Result::Resistivity,      &vp::Result::HallCoefficient, &vp::Result::HallMobility,
    &vp::Result::HallDensity};

constexpr const char *TransportColumnNames[] = {
    "electron_mobility", "hole_mobility", "conductivity", "resistivity",
    "hall_coefficient",  "hall_mobility", "hall_density"};

// The transport options of a call: nullopt without transport=True, when the other transport
// keywords are refused as the CLI refuses them without --transport.
std::optional<veltrane::transport::TransportOptions> Transport(bool transport,
                                                               const vp::TransportKeywords &k) {
    if (transport)
        return vp::TransportOptionsFrom(k);
    if (k.Mobility || k.ScatteringDensity || k.HallFactors || !k.MobilityParameters.is_none())
        throw vp::Refused("mobility=, scattering_density=, hall_factors= and "
                          "mobility_parameters= go with transport=True");
    return std::nullopt;
}

py::bytes ColumnBytes(const std::vector<double> &values) {
    return {reinterpret_cast<const char *>(values.data()), values.size() * sizeof(double)};
}

std::vector<double> ColumnFromBytes(const py::bytes &bytes, std::size_t size) {
    const std::string_view data = bytes;
    if (data.size() != size * sizeof(double))
        throw std::invalid_argument("Result state: columns of unequal length");
    std::vector<double> values(size);
    std::memcpy(values.data(), data.data(), data.size());
    return values;
}

std::string Repr(const vp::Inputs &inputs) {
    std::string text =
        "veltrane.Inputs(material=" + std::string(py::repr(py::str(inputs.Material)));
    for (const vp::ParameterField &field : vp::ParameterFields) {
        text += std::string(", ") + field.Name + "=";
        text += py::repr(vp::ReprValue(inputs.Run.Parameters.*field.Text));
    }
    text += ", donors=" + std::string(py::repr(vp::ReprDopants(inputs.Run.Donors)));
    text += ", acceptors=" + std::string(py::repr(vp::ReprDopants(inputs.Run.Acceptors)));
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

// Protocols 0 and 1 reduce an object through copyreg._reduce_ex, which builds a bare instance
// of pybind11's base class from it and aborts the process. Every protocol reduces this way
// instead, as protocol 2 does: a new instance of the class, then __setstate__.
template <class Class> void PickleWithEveryProtocol(Class &cls) {
    cls.def("__reduce__", [](const py::object &self) {
        return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                              py::make_tuple(py::type::of(self)), self.attr("__getstate__")());
    });
}

} // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "Veltrane's carrier-statistics calculation: the Fermi level and the densities of "
              "free electrons and holes of a doped semiconductor over a temperature sweep.";
    m.attr("__version__") = VELTRANE_VERSION;

    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const vp::FileError &e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const vp::Refused &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const veltrane::ConversionError &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const veltrane::TooManyStepsError &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const veltrane::OverflowError &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const veltrane::ParseError &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const veltrane::EncodingError &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    vp::BindDopantList(m);

    py::class_<vp::Inputs> inputsClass(m, "Inputs",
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
            vp::Inputs made;
            made.Material = std::move(material);
            const std::optional<double> values[] = {start, end, step, eg0, alpha,
                                                    beta,  mc,  mde,  mdh};
            for (std::size_t i = 0; i < vp::ParameterFields.size(); ++i)
                made.Run.Parameters.*vp::ParameterFields[i].Text =
                    vp::FieldText(vp::ParameterFields[i].Name, values[i]);
            made.Run.Donors = vp::DopantsAssigned("donor", donors);
            made.Run.Acceptors = vp::DopantsAssigned("acceptor", acceptors);
            made.Run.Statistics = vp::StatisticsNamed(statistics);
            return made;
        }),
        py::kw_only(), "material"_a = "Original", "start"_a = py::none(), "end"_a = py::none(),
        "step"_a = py::none(), "eg0"_a = py::none(), "alpha"_a = py::none(), "beta"_a = py::none(),
        "mc"_a = py::none(), "mde"_a = py::none(), "mdh"_a = py::none(), "donors"_a = py::tuple(),
        "acceptors"_a = py::tuple(), "statistics"_a = "boltzmann");
    inputsClass.def_static("preset", &vp::Preset, "material"_a,
                           "The window's preset for \"Si\", \"Ge\" or \"GaAs\": 10 K to 1000 K in "
                           "steps of 10 K, no dopants.");
    inputsClass.def_readwrite("material", &vp::Inputs::Material);
    for (const vp::ParameterField &field : vp::ParameterFields) {
        const auto text = field.Text;
        const std::string name = field.Name;
        inputsClass.def_property(
            field.Name,
            [text](const vp::Inputs &self) { return vp::FieldValue(self.Run.Parameters.*text); },
            [text, name](vp::Inputs &self, std::optional<double> value) {
                self.Run.Parameters.*text = vp::FieldText(name, value);
            });
    }
    // Live lists: editing one edits the inputs, each new entry checked as assignment checks it.
    inputsClass.def_property(
        "donors",
        [](const py::object &self) {
            return vp::DopantList{self, &veltrane::RunInputs::Donors, "donor"};
        },
        [](vp::Inputs &self, const py::object &donors) {
            self.Run.Donors = vp::DopantsAssigned("donor", donors);
        });
    inputsClass.def_property(
        "acceptors",
        [](const py::object &self) {
            return vp::DopantList{self, &veltrane::RunInputs::Acceptors, "acceptor"};
        },
        [](vp::Inputs &self, const py::object &acceptors) {
            self.Run.Acceptors = vp::DopantsAssigned("acceptor", acceptors);
        });
    inputsClass.def_property(
        "statistics",
        [](const vp::Inputs &self) { return veltrane::StatisticsName(self.Run.Statistics); },
        [](vp::Inputs &self, const std::string &name) {
            self.Run.Statistics = vp::StatisticsNamed(name);
        });
    inputsClass.def_property_readonly(
        "texts",
        [](const vp::Inputs &self) {
            py::dict texts;
            for (const vp::ParameterField &field : vp::ParameterFields)
                texts[field.Name] = self.Run.Parameters.*field.Text;
            return texts;
        },
        "The nine parameters as the texts a data file holds for them.");
    inputsClass.def("__repr__", &Repr);
    inputsClass.def(py::self == py::self); // same texts
    inputsClass.def("__copy__", [](const vp::Inputs &self) { return self; });
    inputsClass.def("__deepcopy__", [](const vp::Inputs &self, const py::dict &) { return self; });
    inputsClass.def(py::pickle(
        [](const vp::Inputs &self) {
            py::list parameters;
            for (const vp::ParameterField &field : vp::ParameterFields)
                parameters.append(self.Run.Parameters.*field.Text);
            return py::make_tuple(self.Material, py::tuple(parameters),
                                  DopantState(self.Run.Donors), DopantState(self.Run.Acceptors),
                                  veltrane::StatisticsName(self.Run.Statistics));
        },
        [](const py::tuple &state) {
            if (state.size() != 5)
                throw std::invalid_argument("Inputs state: expected 5 items");
            vp::Inputs made;
            made.Material = state[0].cast<std::string>();
            const auto parameters = state[1].cast<std::vector<std::string>>();
            if (parameters.size() != vp::ParameterFields.size())
                throw std::invalid_argument("Inputs state: expected 9 parameters");
            for (std::size_t i = 0; i < parameters.size(); ++i)
                made.Run.Parameters.*vp::ParameterFields[i].Text = parameters[i];
            made.Run.Donors = DopantsFromState(state[2].cast<py::tuple>());
            made.Run.Acceptors = DopantsFromState(state[3].cast<py::tuple>());
            made.Run.Statistics = vp::StatisticsNamed(state[4].cast<std::string>());
            return made;
        }));
    PickleWithEveryProtocol(inputsClass);

    py::class_<vp::Result> resultClass(m, "Result", R"(What a sweep published.

temperature (K), n and p (cm^-3), fermi_level and band_gap (eV) are read-only float64 arrays
over the result's own storage (their base is the result); majority, minority and type are the
classification texts, statistics the statistics the sweep used.)");
    resultClass.def_property_readonly("temperature", [](const py::object &self) {
        return Column(self, &vp::Result::Temperature);
    });
    resultClass.def_property_readonly(
        "n", [](const py::object &self) { return Column(self, &vp::Result::Electrons); });
    resultClass.def_property_readonly(
        "p", [](const py::object &self) { return Column(self, &vp::Result::Holes); });
    resultClass.def_property_readonly("fermi_level", [](const py::object &self) {
        return Column(self, &vp::Result::FermiLevel);
    });
    resultClass.def_property_readonly(
        "band_gap", [](const py::object &self) { return Column(self, &vp::Result::BandGap); });
    resultClass.def_readonly("majority", &vp::Result::Majority);
    resultClass.def_readonly("minority", &vp::Result::Minority);
    resultClass.def_readonly("type", &vp::Result::Type);
    resultClass.def_property_readonly("statistics", [](const vp::Result &self) {
        return veltrane::StatisticsName(self.Statistics);
    });
    resultClass.def_readonly("warnings", &vp::Result::Warnings,
                             "Where the rows are not to be trusted, as the sweep warned.");
    for (std::size_t i = 0; i < std::size(TransportColumns); ++i) {
        const auto column = TransportColumns[i];
        resultClass.def_property_readonly(
            TransportColumnNames[i],
            [column](const py::object &self) { return TransportColumn(self, column); });
    }
    resultClass.def_property_readonly(
        "hall_sign_changes",
        [](const vp::Result &self) -> py::object {
            if (!self.HasTransport)
                return py::none();
            return py::cast(self.HallSignChanges);
        },
        "The temperatures (K) where R_H changes sign, in sweep order (None without transport).");
    resultClass.def_property_readonly(
        "transport_model",
        [](const vp::Result &self) -> py::object {
            if (!self.HasTransport)
                return py::none();
            return py::str(self.TransportModel);
        },
        "The mobility model of the transport columns (None without transport).");
    resultClass.def("__len__", &vp::Result::Size);
    resultClass.def("__repr__", [](const vp::Result &self) {
        return "<veltrane.Result " + self.Type + ", " + std::to_string(self.Size()) +
               " temperatures, " + veltrane::StatisticsName(self.Statistics) + ">";
    });
    resultClass.def(py::pickle(
        [](const vp::Result &self) {
            py::object transport = py::none();
            if (self.HasTransport) {
                py::list columns;
                for (const auto column : TransportColumns)
                    columns.append(ColumnBytes(self.*column));
                transport =
                    py::make_tuple(self.TransportModel, py::tuple(columns), self.HallSignChanges);
            }
            return py::make_tuple(self.Majority, self.Minority, self.Type,
                                  veltrane::StatisticsName(self.Statistics), self.Size(),
                                  ColumnBytes(self.Temperature), ColumnBytes(self.Electrons),
                                  ColumnBytes(self.Holes), ColumnBytes(self.FermiLevel),
                                  ColumnBytes(self.BandGap), self.Warnings, transport);
        },
        [](const py::tuple &state) {
            // 11 items: a result pickled before transport existed.
            if (state.size() != 11 && state.size() != 12)
                throw std::invalid_argument("Result state: expected 12 items");
            vp::Result made;
            made.Majority = state[0].cast<std::string>();
            made.Minority = state[1].cast<std::string>();
            made.Type = state[2].cast<std::string>();
            made.Statistics = vp::StatisticsNamed(state[3].cast<std::string>());
            const auto size = state[4].cast<std::size_t>();
            made.Temperature = ColumnFromBytes(state[5], size);
            made.Electrons = ColumnFromBytes(state[6], size);
            made.Holes = ColumnFromBytes(state[7], size);
            made.FermiLevel = ColumnFromBytes(state[8], size);
            made.BandGap = ColumnFromBytes(state[9], size);
            made.Warnings = state[10].cast<std::vector<std::string>>();
            if (state.size() == 12 && !state[11].is_none()) {
                const auto transport = state[11].cast<py::tuple>();
                made.TransportModel = transport[0].cast<std::string>();
                const auto columns = transport[1].cast<py::tuple>();
                if (columns.size() != std::size(TransportColumns))
                    throw std::invalid_argument("Result state: expected 7 transport columns");
                for (std::size_t i = 0; i < std::size(TransportColumns); ++i)
                    made.*TransportColumns[i] = ColumnFromBytes(columns[i], size);
                made.HallSignChanges = transport[2].cast<std::vector<double>>();
                made.HasTransport = true;
            }
            return made;
        }));
    PickleWithEveryProtocol(resultClass);

    // Pickles and reprs name the classes where users import them from.
    inputsClass.attr("__module__") = "veltrane";
    resultClass.attr("__module__") = "veltrane";

    m.def("example", &vp::Example, "The built-in silicon example of the \"defult\" command.");
    m.def(
        "read_inputs",
        [](const std::filesystem::path &path) {
            py::gil_scoped_release release;
            return vp::ReadInputs(path.string());
        },
        "path"_a, "The inputs of a data file, as File -> Open reads them.");
    m.def(
        "write_data_file",
        [](const std::filesystem::path &path, const vp::Inputs &inputs, const vp::Result &result) {
            vp::WriteDataFile(path.string(), inputs, result);
        },
        "path"_a, "inputs"_a, "result"_a,
        "Writes the data file that Save As -> Data writes right after the run of `result`.");
    m.def(
        "sweep",
        [](const vp::Inputs &inputs, const std::optional<std::string> &statistics, bool transport,
           std::optional<std::string> mobility, std::optional<std::string> scattering,
           std::optional<std::pair<double, double>> factors, py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = vp::StatisticsNamed(*statistics);
            return vp::Sweep(std::move(run), inputs.Material,
                             Transport(transport, {std::move(mobility), std::move(scattering),
                                                   factors, std::move(parameters)}));
        },
        "inputs"_a, "statistics"_a = py::none(), py::kw_only(), "transport"_a = false,
        "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none(),
        "Checks the inputs as the Run command does and sweeps the temperature; with "
        "transport=True the result also has the transport columns (electron_mobility, ..., "
        "hall_density) and hall_sign_changes.");
    m.def(
        "doping_sweep",
        [](const vp::Inputs &inputs, const std::string &species, double start, double stop,
           double perDecade, double temperature, const std::optional<std::string> &statistics,
           bool transport, std::optional<std::string> mobility,
           std::optional<std::string> scattering, std::optional<std::pair<double, double>> factors,
           py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = vp::StatisticsNamed(*statistics);
            return vp::DopingSweep(run, species, start, stop, perDecade, temperature,
                                   inputs.Material,
                                   Transport(transport, {std::move(mobility), std::move(scattering),
                                                         factors, std::move(parameters)}));
        },
        "inputs"_a, "species"_a, "start"_a, "stop"_a, "per_decade"_a, "temperature"_a,
        "statistics"_a = py::none(), py::kw_only(), "transport"_a = false,
        "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none(),
        "One dopant entry's density (\"donor:1\", \"acceptor:2\") swept from start to stop "
        "(cm^-3) at per_decade points per decade, at one temperature (K), as veltrane-cli "
        "doping sweeps it: a dict of arrays density, n, p (cm^-3), fermi_level, band_gap (eV), "
        "the type texts and the Boltzmann validity warnings; with transport=True also the "
        "transport arrays (electron_mobility, ..., hall_density).");
    m.def(
        "state",
        [](const vp::Inputs &inputs, double temperature,
           const std::optional<std::string> &statistics, bool transport,
           std::optional<std::string> mobility, std::optional<std::string> scattering,
           std::optional<std::pair<double, double>> factors, py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = vp::StatisticsNamed(*statistics);
            return vp::State(run, temperature, inputs.Material,
                             Transport(transport, {std::move(mobility), std::move(scattering),
                                                   factors, std::move(parameters)}));
        },
        "inputs"_a, "temperature"_a, "statistics"_a = py::none(), py::kw_only(),
        "transport"_a = false, "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none(),
        "The state of the sample at one temperature (K), as `veltrane-cli state --json` gives "
        "it: a dict of the band gap, Fermi and intrinsic levels (eV above Ev), n, p, Nc, Nv, "
        "n_i (cm^-3) and each dopant entry's level and ionised fraction; with transport=True "
        "also the \"transport\" dict.");
    m.def(
        "resistivity",
        [](const vp::Inputs &inputs, const std::string &species, std::optional<double> resistivity,
           std::optional<double> density, double temperature,
           const std::optional<std::string> &statistics, std::optional<std::string> mobility,
           std::optional<std::string> scattering, std::optional<std::pair<double, double>> factors,
           py::object parameters) {
            veltrane::RunInputs run = inputs.Run;
            if (statistics)
                run.Statistics = vp::StatisticsNamed(*statistics);
            return vp::Resistivity(
                inputs.Material, run, species, resistivity, density, temperature,
                vp::TransportOptionsFrom(
                    {std::move(mobility), std::move(scattering), factors, std::move(parameters)}));
        },
        "inputs"_a, "species"_a, py::kw_only(), "resistivity"_a = py::none(),
        "density"_a = py::none(), "temperature"_a, "statistics"_a = py::none(),
        "mobility"_a = py::none(), "scattering_density"_a = py::none(),
        "hall_factors"_a = py::none(), "mobility_parameters"_a = py::none(),
        "The resistivity (Ohm cm) of the sample with one dopant entry (\"donor:1\", "
        "\"acceptor:2\") at `density` (cm^-3), or every density of that entry from 1e10 to "
        "1e21 cm^-3 that gives `resistivity`, at `temperature` (K), as `veltrane-cli "
        "resistivity --json` gives it: a dict (temperature, species, density, resistivity, n, "
        "p, electron_mobility, hole_mobility) or {\"roots\": [such dicts]}. No root raises "
        "ValueError.");
    m.def(
        "fit",
        [](const vp::Inputs &inputs, const std::vector<double> &temperature,
           std::optional<std::vector<double>> density, std::optional<std::vector<double>> sigma,
           const std::vector<std::string> &free, const std::optional<std::string> &carrier,
           double hallFactor, std::optional<double> tmin, std::optional<double> tmax,
           const std::optional<std::string> &statistics, std::optional<std::vector<double>> rho,
           std::optional<std::vector<double>> sigmaRho,
           std::optional<std::vector<double>> hallCoefficient,
           std::optional<std::vector<double>> sigmaHallCoefficient,
           std::optional<std::vector<double>> hallDensity,
           std::optional<std::vector<double>> sigmaHallDensity,
           std::optional<std::vector<double>> hallMobility,
           std::optional<std::vector<double>> sigmaHallMobility,
           std::optional<std::string> mobility, std::optional<std::string> scattering,
           std::optional<std::pair<double, double>> factors, py::object parameters,
           const std::optional<std::map<std::string, double>> &start) {
            veltrane::FitOptions options;
            options.Free = free;
            if (carrier) {
                if (*carrier == "electron")
                    options.Carrier = veltrane::FitCarrier::Electron;
                else if (*carrier == "hole")
                    options.Carrier = veltrane::FitCarrier::Hole;
                else
                    throw vp::Refused("carrier takes electron or hole, not '" + *carrier + "'");
            }
            options.HallFactor = hallFactor;
            options.MinTemperature = tmin;
            options.MaxTemperature = tmax;
            options.Transport = vp::TransportOptionsFrom(
                {std::move(mobility), std::move(scattering), factors, std::move(parameters)});
            if (start)
                options.Start.assign(start->begin(), start->end());
            vp::Inputs startInputs = inputs;
            if (statistics)
                startInputs.Run.Statistics = vp::StatisticsNamed(*statistics);
            const veltrane::MeasuredData data = vp::MeasuredFrom(
                {temperature, std::move(density), std::move(sigma), std::move(rho),
                 std::move(sigmaRho), std::move(hallCoefficient), std::move(sigmaHallCoefficient),
                 std::move(hallDensity), std::move(sigmaHallDensity), std::move(hallMobility),
                 std::move(sigmaHallMobility)});
            return vp::Fit(startInputs, data, options);
        },
        "inputs"_a, "temperature"_a, "density"_a = py::none(), "sigma"_a = py::none(),
        py::kw_only(), "free"_a, "carrier"_a = py::none(), "hall_factor"_a = 1.0,
        "tmin"_a = py::none(), "tmax"_a = py::none(), "statistics"_a = py::none(),
        "rho"_a = py::none(), "sigma_rho"_a = py::none(), "hall_coefficient"_a = py::none(),
        "sigma_hall_coefficient"_a = py::none(), "hall_density"_a = py::none(),
        "sigma_hall_density"_a = py::none(), "hall_mobility"_a = py::none(),
        "sigma_hall_mobility"_a = py::none(), "mobility"_a = py::none(),
        "scattering_density"_a = py::none(), "hall_factors"_a = py::none(),
        "mobility_parameters"_a = py::none(), "start"_a = py::none(),
        "Fits the free parameters (\"Nd1\", \"Ed1\", \"Na1\", ...; \"MuN\", \"MuP\", "
        "\"GammaN\", \"GammaP\", \"RHn\", \"RHp\", \"dT\", \"Geom\") of `inputs` to what a Hall "
        "setup measured against temperature (K): a density (cm^-3, sigma its absolute "
        "uncertainty), rho (Ohm cm), hall_coefficient (cm^3/C), hall_density (cm^-3), "
        "hall_mobility (cm^2/Vs), each with its sigma_ keyword, as `veltrane-cli fit --json` "
        "reports it: a dict of the report's keys plus \"inputs\", the fitted Inputs. A fit that "
        "does not converge returns with \"converged\" False and the start values as "
        "\"inputs\".");
    m.def(
        "read_measured",
        [](const std::filesystem::path &path) { return vp::ReadMeasured(path.string()); }, "path"_a,
        "The columns of a measured file as float64 arrays keyed by their names: \"T\", the "
        "density as \"n\" or \"p\" (\"density\" when read by position), \"rho\", \"R_H\", "
        "\"n_H\", \"mu_H\", the raw \"U_H\" and \"U\" (with R_H and rho converted from them), "
        "and \"sigma_\" with a name for each sigma column.");
}
