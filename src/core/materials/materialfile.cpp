#include "materials/materialfile.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include <toml++/toml.h>

#include "io/numtext.h"
#include "materials/materialtoml.h"

namespace veltrane {

MaterialFileError::MaterialFileError(const std::string &path, long line, const std::string &message)
    : InputError(path + ":" + std::to_string(line) + ": " + message), Path(path), Line(line) {}

namespace {

// A mass the nine fields show for densities of states they cannot hold: four significant digits
// read as well as a field typed by hand, and the model keeps its own coefficients anyway.
std::string MassText(double mass) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", mass);
    return FormatGeneral(ParseNumber(text));
}

class Reader {
  public:
    Reader(const toml::table &root, std::string path, Material &material)
        : Root(root), Path(std::move(path)), Out(material) {}

    [[noreturn]] void Fail(const toml::node *node, const std::string &message) const {
        const long line = node != nullptr ? static_cast<long>(node->source().begin.line) : 1;
        throw MaterialFileError(Path, line, message);
    }

    const toml::table &Table(const toml::table &parent, const char *key) const {
        const toml::table *table = parent[key].as_table();
        if (table == nullptr) {
            Fail(&parent, std::string("no table [") + key + "]");
        }
        return *table;
    }

    std::string Text(const toml::table &parent, const char *key) const {
        const toml::node *node = parent.get(key);
        if (node == nullptr || !node->is_string()) {
            Fail(node != nullptr ? node : &parent, std::string("\"") + key + "\" must be a text");
        }
        return node->value<std::string>().value_or("");
    }

    // A value with its source: { value = "1.17" or 1.17, source = "..." }. Returns the value's
    // text (a number as its shortest text) and records the source under `name`.
    std::string Sourced(const toml::table &parent, const char *key, const std::string &name) {
        const toml::node *node = parent.get(key);
        if (node == nullptr) {
            Fail(&parent, std::string("missing \"") + key + "\"");
        }
        const toml::table *table = node->as_table();
        if (table == nullptr) {
            Fail(node, std::string("\"") + key + "\" must be { value = ..., source = \"...\" }");
        }
        const toml::node *source = table->get("source");
        if (source == nullptr || !source->is_string() ||
            source->value<std::string>().value_or("").empty()) {
            Fail(node, std::string("\"") + key + "\" has no source");
        }
        Out.Sources[name] = *source->value<std::string>();
        const toml::node *value = table->get("value");
        if (value == nullptr) {
            Fail(node, std::string("\"") + key + "\" has no value");
        }
        if (value->is_string()) {
            std::string text = *value->value<std::string>();
            try {
                (void)ParseNumber(text);
            } catch (const ConversionError &) {
                Fail(value, std::string("\"") + key + "\" is not a number: " + text);
            }
            return text;
        }
        if (value->is_number()) {
            return FormatShortest(*value->value<double>());
        }
        Fail(value, std::string("\"") + key + "\" must be a number");
    }

    double Number(const toml::table &parent, const char *key, const std::string &name) {
        return ParseNumber(Sourced(parent, key, name));
    }

    std::vector<double> Coefficients(const toml::table &parent, const char *key,
                                     const std::string &name) {
        const toml::table *table = parent[key].as_table();
        if (table == nullptr) {
            Fail(&parent, std::string("missing \"") + key + "\"");
        }
        const toml::array *array = (*table)["value"].as_array();
        const toml::node *source = table->get("source");
        if (array == nullptr || array->empty() || source == nullptr || !source->is_string()) {
            Fail(table, std::string("\"") + key +
                            "\" must be { value = [c0, c1, ...], source = \"...\" }");
        }
        std::vector<double> c;
        for (const toml::node &element : *array) {
            if (!element.is_number()) {
                Fail(&element, std::string("\"") + key + "\" holds something not a number");
            }
            c.push_back(*element.value<double>());
        }
        Out.Sources[name] = *source->value<std::string>();
        return c;
    }

    void Read() {
        Out.Name = Text(Root, "name");
        if (Out.Name.empty()) {
            Fail(Root.get("name"), "the name is empty");
        }
        ReadGap(Table(Root, "band_gap"));
        ReadDos(Table(Root, "density_of_states"));
        if (const toml::array *dopants = Root["dopant"].as_array()) {
            for (const toml::node &node : *dopants) {
                const toml::table *table = node.as_table();
                if (table == nullptr) {
                    Fail(&node, "each [[dopant]] must be a table");
                }
                ReadDopant(*table);
            }
        }
        if (const toml::table *transport = Root["transport"].as_table()) {
            Out.Mobility = Text(*transport, "mobility");
            Out.MobilitySource = Text(*transport, "source");
            Out.Sources["transport.mobility"] = Out.MobilitySource;
            if (transport->get("semiconductor") != nullptr) {
                Out.Semiconductor = Text(*transport, "semiconductor");
            }
            if (transport->get("electrons") != nullptr || transport->get("holes") != nullptr) {
                const bool sotoodeh = Out.Mobility == "sotoodeh";
                Out.ElectronMobility = Numbers(*transport, "electrons", sotoodeh);
                Out.HoleMobility = Numbers(*transport, "holes", sotoodeh);
            }
        }
    }

  private:
    void ReadGap(const toml::table &gap) {
        const std::string model = Text(gap, "model");
        if (model == "varshni") {
            Out.GapAtZero = Sourced(gap, "eg0", "band_gap.eg0");
            Out.Alpha = Sourced(gap, "alpha", "band_gap.alpha");
            Out.Beta = Sourced(gap, "beta", "band_gap.beta");
        } else if (model == "passler") {
            Out.Model.Gap = GapModel::Passler;
            PasslerGap &p = Out.Model.Passler;
            Out.GapAtZero = Sourced(gap, "eg0", "band_gap.eg0");
            p.GapAtZero = ParseNumber(Out.GapAtZero);
            p.Alpha = Number(gap, "alpha", "band_gap.alpha");
            p.Theta = Number(gap, "theta", "band_gap.theta");
            p.Delta = Number(gap, "delta", "band_gap.delta");
            if (!(p.Theta > 0) || !(p.Alpha >= 0) || !(p.Delta >= 0) || !(p.Delta <= 1)) {
                Fail(&gap, "Passler's theta must be positive, alpha not negative, delta 0 to 1");
            }
            // The nearest nine-parameter texts: alpha in the field's 1e-4 eV/K, Theta as beta.
            Out.Alpha = FormatShortest(p.Alpha * 1e4);
            Out.Beta = FormatShortest(p.Theta);
        } else {
            Fail(gap.get("model"),
                 "the band gap model is \"varshni\" or \"passler\", not \"" + model + "\"");
        }
    }

    void ReadDos(const toml::table &dos) {
        const std::string model = Text(dos, "model");
        if (model == "masses") {
            Out.ValleyCount = Sourced(dos, "valleys", "density_of_states.valleys");
            Out.ElectronMass = Sourced(dos, "electron_mass", "density_of_states.electron_mass");
            Out.HoleMass = Sourced(dos, "hole_mass", "density_of_states.hole_mass");
        } else if (model == "polynomial") {
            Out.Model.Dos = DosModel::Polynomial;
            Out.Model.ElectronDos = Coefficients(dos, "electron", "density_of_states.electron");
            Out.Model.HoleDos = Coefficients(dos, "hole", "density_of_states.hole");
            // The masses at 300 K, as the nine parameters would hold them with one valley.
            auto mass = [](const std::vector<double> &c) {
                double value = 0;
                for (std::size_t k = c.size(); k-- > 0;) {
                    value = value * 300 + c[k];
                }
                return std::pow(value, 2.0 / 3.0);
            };
            Out.ValleyCount = "1";
            Out.ElectronMass = MassText(mass(Out.Model.ElectronDos));
            Out.HoleMass = MassText(mass(Out.Model.HoleDos));
        } else if (model == "power") {
            Out.Model.Dos = DosModel::PowerLaw;
            Out.Model.ElectronDos = Coefficients(dos, "electron", "density_of_states.electron");
            Out.Model.HoleDos = Coefficients(dos, "hole", "density_of_states.hole");
            if (Out.Model.ElectronDos.size() != 2 || Out.Model.HoleDos.size() != 2 ||
                !(Out.Model.ElectronDos[0] > 0) || !(Out.Model.HoleDos[0] > 0)) {
                Fail(&dos, "a power law is value = [N at 300 K in cm^-3, exponent]");
            }
            // The masses of those densities at 300 K, with one valley.
            constexpr double kNc300PerMass = 2.5094e19; // 2 (2 pi m0 k 300 K / h^2)^(3/2), cm^-3
            Out.ValleyCount = "1";
            Out.ElectronMass =
                MassText(std::pow(Out.Model.ElectronDos[0] / kNc300PerMass, 2.0 / 3.0));
            Out.HoleMass = MassText(std::pow(Out.Model.HoleDos[0] / kNc300PerMass, 2.0 / 3.0));
        } else {
            Fail(dos.get("model"), "the density-of-states model is \"masses\", \"polynomial\" "
                                   "or \"power\", not \"" +
                                       model + "\"");
        }
    }

    // Five Caughey-Thomas numbers: MuMax, MuMin (cm^2/Vs), NRef (cm^-3), Alpha, Gamma; or, for
    // Sotoodeh's model, its six: MuMax, MuMin, NRef, Lambda, Theta1, Theta2 (transport/mobility.h).
    std::vector<double> Numbers(const toml::table &table, const char *key, bool sotoodeh) const {
        const std::size_t count = sotoodeh ? 6 : 5;
        const toml::array *array = table[key].as_array();
        std::vector<double> numbers;
        if (array != nullptr) {
            for (const toml::node &element : *array) {
                if (element.is_number()) {
                    numbers.push_back(*element.value<double>());
                }
            }
        }
        if (array == nullptr || numbers.size() != count || array->size() != count) {
            Fail(array != nullptr ? static_cast<const toml::node *>(array) : &table,
                 std::string("\"") + key + "\" must be " +
                     (sotoodeh ? "[MUMAX, MUMIN, NREF, LAMBDA, THETA1, THETA2] (six numbers)"
                               : "[MUMAX, MUMIN, NREF, ALPHA, GAMMA] (five numbers)"));
        }
        // What the typed numbers must be too (transport.h), so that a file's numbers never give
        // a negative or infinite mobility.
        bool finite = true;
        for (const double number : numbers) {
            finite = finite && std::isfinite(number);
        }
        if (!finite || !(numbers[0] > 0) || !(numbers[1] >= 0) || numbers[1] > numbers[0] ||
            !(numbers[2] > 0) || !(numbers[3] > 0)) {
            Fail(array, std::string("\"") + key +
                            "\": MUMAX must be positive, MUMIN from 0 to MUMAX, NREF and the "
                            "doping exponent positive, every number finite");
        }
        return numbers;
    }

    std::optional<double> Optional(const toml::table &table, const char *key) const {
        const toml::node *node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        if (!node->is_number()) {
            Fail(node, std::string("\"") + key + "\" must be a number");
        }
        return node->value<double>();
    }

    void ReadDopant(const toml::table &table) {
        MaterialDopant d;
        d.Name = Text(table, "name");
        const std::string kind = Text(table, "kind");
        if (kind != "donor" && kind != "acceptor") {
            Fail(table.get("kind"), "a dopant's kind is \"donor\" or \"acceptor\"");
        }
        d.Donor = kind == "donor";
        const std::string key = "dopant." + kind + "." + d.Name + ".";
        d.EnergyMeV = Sourced(table, "energy", key + "energy");
        d.Source = Out.Sources[key + "energy"];
        const toml::node *g = table.get("degeneracy");
        if (g != nullptr) {
            d.Degeneracy = ParseNumber(Sourced(table, "degeneracy", key + "degeneracy"));
        } else {
            d.Degeneracy = d.Donor ? 2 : 4;
        }
        if (d.Degeneracy != (d.Donor ? 2 : 4)) {
            Fail(g, std::string("the model takes a degeneracy factor of ") +
                        (d.Donor ? "2 for a donor" : "4 for an acceptor"));
        }
        d.Doping.Species = d.Name;
        d.Doping.Donor = d.Donor;
        if (const toml::table *heavy = table["heavy_doping"].as_table()) {
            d.Doping.PearsonBardeenAlpha = Optional(*heavy, "pearson_bardeen_alpha");
            d.Doping.Reference = Optional(*heavy, "reference");
            d.Doping.Exponent = Optional(*heavy, "exponent");
            d.Doping.NeutralLimit = Optional(*heavy, "neutral_limit");
            d.Doping.NeutralExponent = Optional(*heavy, "neutral_exponent");
            d.DopingSource = Text(*heavy, "source");
            if (d.DopingSource.empty()) {
                Fail(heavy, "heavy_doping has no source");
            }
            Out.Sources[key + "heavy_doping"] = d.DopingSource;
        }
        if (Out.FindDopant(d.Name, d.Donor) != nullptr) {
            Fail(&table, "the " + kind + " " + d.Name + " is listed twice");
        }
        Out.Model.Dopants.push_back(d.Doping);
        Out.Dopants.push_back(std::move(d));
    }

    const toml::table &Root;
    std::string Path;
    Material &Out;
};

} // namespace

Material detail::ReadMaterialTable(const toml::table &root, const std::string &path) {
    Material material;
    material.Path = path;
    Reader(root, path, material).Read();
    return material;
}

Material ParseMaterialFile(std::string_view text, const std::string &path) {
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error &error) {
        throw MaterialFileError(path, static_cast<long>(error.source().begin.line),
                                std::string(error.description()));
    }
    return detail::ReadMaterialTable(root, path);
}

const MaterialDopant *Material::FindDopant(std::string_view species, bool donor) const {
    for (const MaterialDopant &dopant : Dopants) {
        if (dopant.Donor == donor && dopant.Name == species) {
            return &dopant;
        }
    }
    return nullptr;
}

void ApplyMaterial(const Material &material, RunInputs &inputs) {
    ParameterTexts &p = inputs.Parameters;
    p.GapAtZero = material.GapAtZero;
    p.Alpha = material.Alpha;
    p.Beta = material.Beta;
    p.ValleyCount = material.ValleyCount;
    p.ElectronMass = material.ElectronMass;
    p.HoleMass = material.HoleMass;
    BandStructure &m = inputs.Model;
    m.Gap = material.Model.Gap;
    m.Passler = material.Model.Passler;
    m.Dos = material.Model.Dos;
    m.ElectronDos = material.Model.ElectronDos;
    m.HoleDos = material.Model.HoleDos;
    // Only the entries with heavy-doping parameters: the others change nothing, and a seed
    // preset's inputs stay equal to the built-in preset's.
    m.Dopants.clear();
    for (const DopantDoping &d : material.Model.Dopants) {
        if (d.PearsonBardeenAlpha || d.Reference || d.Exponent || d.NeutralLimit ||
            d.NeutralExponent) {
            m.Dopants.push_back(d);
        }
    }
}

} // namespace veltrane
