#include "materials/materialwriter.h"

#include <cctype>
#include <sstream>
#include <utility>

#include <toml++/toml.h>

#include "inputerror.h"
#include "io/numtext.h"
#include "materials/materialfile.h"
#include "materials/materialtoml.h"

namespace veltrane {

namespace {

// { value = "text", unit = "...", source = "..." } on one line, as the shipped files write it.
toml::table Value(const std::string &text, const char *unit, const std::string &source,
                  const char *what) {
    try {
        (void)ParseNumber(text);
    } catch (const ConversionError &) {
        throw InputError(std::string(what) + ": '" + text + "' is not a number");
    }
    toml::table value{{"value", text}};
    if (unit != nullptr) {
        value.insert("unit", unit);
    }
    value.insert("source", source);
    value.is_inline(true);
    return value;
}

// The parts of a material's table, each value with its source.
class TableWriter {
  public:
    explicit TableWriter(const Material &material) : M(material) {}

    std::string Source(const std::string &key) const {
        const auto found = M.Sources.find(key);
        // The reader wants a source beside every value; a seed preset built into the program
        // has none of its own.
        return found == M.Sources.end() || found->second.empty() ? std::string("built in")
                                                                 : found->second;
    }

    // { value = ..., source = "..." } on one line; a text stays the text it was read as.
    template <class T> toml::table Sourced(T value, const std::string &key) const {
        toml::table table{{"value", std::move(value)}};
        table.insert("source", Source(key));
        table.is_inline(true);
        return table;
    }

    static toml::array Numbers(const std::vector<double> &values) {
        toml::array array;
        for (const double v : values) {
            array.push_back(v);
        }
        return array;
    }

    toml::table Gap() const {
        if (M.Model.Gap == GapModel::Passler) {
            const PasslerGap &p = M.Model.Passler;
            toml::table gap{{"model", "passler"}};
            gap.insert("eg0", Sourced(M.GapAtZero, "band_gap.eg0"));
            gap.insert("alpha", Sourced(p.Alpha, "band_gap.alpha"));
            gap.insert("theta", Sourced(p.Theta, "band_gap.theta"));
            gap.insert("delta", Sourced(p.Delta, "band_gap.delta"));
            return gap;
        }
        toml::table gap{{"model", "varshni"}};
        gap.insert("eg0", Sourced(M.GapAtZero, "band_gap.eg0"));
        gap.insert("alpha", Sourced(M.Alpha, "band_gap.alpha"));
        gap.insert("beta", Sourced(M.Beta, "band_gap.beta"));
        return gap;
    }

    toml::table Dos() const {
        if (M.Model.Dos == DosModel::EffectiveMasses) {
            toml::table dos{{"model", "masses"}};
            dos.insert("valleys", Sourced(M.ValleyCount, "density_of_states.valleys"));
            dos.insert("electron_mass", Sourced(M.ElectronMass, "density_of_states.electron_mass"));
            dos.insert("hole_mass", Sourced(M.HoleMass, "density_of_states.hole_mass"));
            return dos;
        }
        toml::table dos{{"model", M.Model.Dos == DosModel::Polynomial ? "polynomial" : "power"}};
        dos.insert("electron", Sourced(Numbers(M.Model.ElectronDos), "density_of_states.electron"));
        dos.insert("hole", Sourced(Numbers(M.Model.HoleDos), "density_of_states.hole"));
        return dos;
    }

    toml::table Dopant(const MaterialDopant &d) const {
        const std::string key =
            std::string("dopant.") + (d.Donor ? "donor." : "acceptor.") + d.Name + ".";
        toml::table table{{"name", d.Name}};
        table.insert("kind", d.Donor ? "donor" : "acceptor");
        table.insert("energy", Sourced(d.EnergyMeV, key + "energy"));
        if (M.Sources.contains(key + "degeneracy")) {
            table.insert("degeneracy", Sourced(d.Degeneracy, key + "degeneracy"));
        }
        if (!d.DopingSource.empty()) {
            toml::table heavy;
            const auto put = [&heavy](const char *name, const std::optional<double> &value) {
                if (value) {
                    heavy.insert(name, *value);
                }
            };
            put("pearson_bardeen_alpha", d.Doping.PearsonBardeenAlpha);
            put("reference", d.Doping.Reference);
            put("exponent", d.Doping.Exponent);
            put("neutral_limit", d.Doping.NeutralLimit);
            put("neutral_exponent", d.Doping.NeutralExponent);
            heavy.insert("source", d.DopingSource);
            heavy.is_inline(true);
            table.insert("heavy_doping", std::move(heavy));
        }
        return table;
    }

    toml::table Transport() const {
        toml::table transport{{"mobility", M.Mobility}};
        transport.insert("source", M.MobilitySource);
        if (!M.Semiconductor.empty()) {
            transport.insert("semiconductor", M.Semiconductor);
        }
        if (!M.ElectronMobility.empty() || !M.HoleMobility.empty()) {
            transport.insert("electrons", Numbers(M.ElectronMobility));
            transport.insert("holes", Numbers(M.HoleMobility));
        }
        return transport;
    }

  private:
    const Material &M;
};

} // namespace

toml::table detail::MaterialTable(const Material &material) {
    const TableWriter writer(material);
    toml::table root{{"name", material.Name}};
    root.insert("band_gap", writer.Gap());
    root.insert("density_of_states", writer.Dos());
    if (material.Sources.contains("transport.mobility")) {
        root.insert("transport", writer.Transport());
    }
    if (!material.Dopants.empty()) {
        toml::array dopants;
        for (const MaterialDopant &d : material.Dopants) {
            dopants.push_back(writer.Dopant(d));
        }
        root.insert("dopant", std::move(dopants));
    }
    return root;
}

std::string MaterialFileText(const Material &material) {
    std::ostringstream text;
    text << toml::toml_formatter(detail::MaterialTable(material), detail::kAsciiTomlFlags) << "\n";
    return text.str();
}

std::string TypedMaterialFile(const std::string &name, const ParameterTexts &texts,
                              const std::string &source) {
    if (name.empty()) {
        throw InputError("A material file needs a name");
    }
    if (source.empty()) {
        throw InputError("A material file needs the source of its values");
    }
    toml::table gap{{"model", "varshni"}};
    gap.insert("eg0", Value(texts.GapAtZero, "eV", source, "Eg(0)"));
    gap.insert("alpha", Value(texts.Alpha, "1e-4 eV/K", source, "alpha"));
    gap.insert("beta", Value(texts.Beta, "K", source, "beta"));
    toml::table dos{{"model", "masses"}};
    dos.insert("valleys", Value(texts.ValleyCount, nullptr, source, "Valleys"));
    dos.insert("electron_mass", Value(texts.ElectronMass, "m0", source, "m_de"));
    dos.insert("hole_mass", Value(texts.HoleMass, "m0", source, "m_dh"));
    toml::table root{{"name", name}};
    root.insert("band_gap", std::move(gap));
    root.insert("density_of_states", std::move(dos));
    std::ostringstream text;
    text << "# A material typed in the window and saved as a file of its own.\n" << root << "\n";
    return text.str();
}

std::string MaterialFileName(const std::string &name) {
    std::string stem;
    bool gap = false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 128 && std::isalnum(u) != 0) {
            if (gap && !stem.empty()) {
                stem += '-';
            }
            stem += static_cast<char>(std::tolower(u));
            gap = false;
        } else {
            gap = true;
        }
    }
    return (stem.empty() ? std::string("material") : stem) + ".toml";
}

} // namespace veltrane
