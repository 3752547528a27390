#include "io/datasection.h"

#include <sstream>
#include <utility>

#include <toml++/toml.h>

#include "io/datafile.h"
#include "materials/materiallibrary.h"
#include "materials/materialtoml.h"
#include "materials/samplemodel.h"

namespace veltrane {

namespace {

namespace vt = transport;

constexpr const char *kIonisationKey = "ionisation";
constexpr const char *kNarrowingKey = "band_gap_narrowing";
constexpr const char *kTransportKey = "transport";
constexpr const char *kMaterialKey = "material";
constexpr const char *kMobilityKey = "mobility";
constexpr const char *kScatteringKey = "scattering_density";
constexpr const char *kHallFactorsKey = "hall_factors";
constexpr const char *kParametersKey = "mobility_parameters";

toml::array Numbers(std::initializer_list<double> values) {
    toml::array array;
    for (const double v : values) {
        array.push_back(v);
    }
    return array;
}

toml::array Five(const vt::CaugheyThomasParameters &p) {
    return Numbers({p.MuMax, p.MuMin, p.NRef, p.Alpha, p.Gamma});
}

// Reads the parsed section; every message names the file's line of the node at fault.
class SectionReader {
  public:
    SectionReader(const toml::table &root, std::size_t firstLine)
        : Root(root), FirstLine(firstLine) {}

    DataSection Read() {
        DataSection section;
        OnlyKeys(Root, {kIonisationKey, kNarrowingKey, kTransportKey, kMaterialKey}, "the section");
        if (const toml::node *node = Root.get(kIonisationKey)) {
            const auto model = ParseIonisationModelName(Text(*node, kIonisationKey));
            if (!model) {
                Fail(node, "\"ionisation\" is \"constant\", \"pearson-bardeen\" or \"altermatt\"");
            }
            section.Ionisation = *model;
        }
        if (const toml::node *node = Root.get(kNarrowingKey)) {
            if (!node->is_boolean()) {
                Fail(node, "\"band_gap_narrowing\" must be true or false");
            }
            section.GapNarrowing = *node->value<bool>();
        }
        if (const toml::node *node = Root.get(kTransportKey)) {
            section.Transport = Transport(Table(*node, kTransportKey));
        }
        if (const toml::node *node = Root.get(kMaterialKey)) {
            const toml::table &table = Table(*node, kMaterialKey);
            try {
                section.Definition = detail::ReadMaterialTable(table, "material");
            } catch (const MaterialFileError &error) {
                throw ParseError(FileLine(error.Line),
                                 "the section's material: " + MessageOf(error));
            }
            section.Definition->Path.clear();
        }
        return section;
    }

  private:
    [[noreturn]] void Fail(const toml::node *node, const std::string &message) const {
        throw ParseError(FileLine(node != nullptr ? node->source().begin.line : 1), message);
    }

    std::size_t FileLine(long line) const {
        return FirstLine + static_cast<std::size_t>(line > 0 ? line - 1 : 0);
    }

    // A material error's message without its "path:line: " front.
    static std::string MessageOf(const MaterialFileError &error) {
        const std::string text = error.what();
        const std::string front = error.Path + ":" + std::to_string(error.Line) + ": ";
        return text.starts_with(front) ? text.substr(front.size()) : text;
    }

    void OnlyKeys(const toml::table &table, std::initializer_list<std::string_view> known,
                  const char *where) const {
        for (const auto &[key, node] : table) {
            bool found = false;
            for (const std::string_view name : known) {
                found = found || key.str() == name;
            }
            if (!found) {
                Fail(&node, std::string("unknown key \"") + std::string(key.str()) + "\" in " +
                                where + " (written by a newer version of the program?)");
            }
        }
    }

    std::string Text(const toml::node &node, const char *key) const {
        if (!node.is_string()) {
            Fail(&node, std::string("\"") + key + "\" must be a text");
        }
        return *node.value<std::string>();
    }

    const toml::table &Table(const toml::node &node, const char *key) const {
        const toml::table *table = node.as_table();
        if (table == nullptr) {
            Fail(&node, std::string("\"") + key + "\" must be a table");
        }
        return *table;
    }

    std::vector<double> NumberList(const toml::node &node, std::size_t count,
                                   const std::string &what) const {
        const toml::array *array = node.as_array();
        std::vector<double> numbers;
        if (array != nullptr) {
            for (const toml::node &element : *array) {
                if (!element.is_number()) {
                    Fail(&element, what + " holds something not a number");
                }
                numbers.push_back(*element.value<double>());
            }
        }
        if (array == nullptr || numbers.size() != count) {
            Fail(&node, what + " must be " + std::to_string(count) + " numbers");
        }
        return numbers;
    }

    vt::TransportOptions Transport(const toml::table &table) const {
        OnlyKeys(table, {kMobilityKey, kScatteringKey, kHallFactorsKey, kParametersKey},
                 "[transport]");
        vt::TransportOptions options;
        if (const toml::node *node = table.get(kMobilityKey)) {
            options.Model = vt::ParseMobilityModelName(Text(*node, kMobilityKey));
            if (!options.Model) {
                Fail(node, "\"mobility\" is \"masetti\", \"arora\", \"klaassen\", \"sotoodeh\" "
                           "or \"caughey-thomas\"");
            }
        }
        if (const toml::node *node = table.get(kScatteringKey)) {
            const auto density = vt::ParseScatteringDensityName(Text(*node, kScatteringKey));
            if (!density) {
                Fail(node, "\"scattering_density\" is \"ionised\" or \"total\"");
            }
            options.Scattering = *density;
        }
        if (const toml::node *node = table.get(kHallFactorsKey)) {
            const std::vector<double> r = NumberList(*node, 2, "\"hall_factors\"");
            options.Factors = {r[0], r[1]};
            try {
                vt::CheckHallFactors(options.Factors);
            } catch (const vt::TransportError &error) {
                Fail(node, error.what());
            }
        }
        if (const toml::node *node = table.get(kParametersKey)) {
            const toml::table &pair = Table(*node, kParametersKey);
            OnlyKeys(pair, {"electrons", "holes"}, "\"mobility_parameters\"");
            const auto five = [&](const char *carrier) {
                const toml::node *set = pair.get(carrier);
                if (set == nullptr) {
                    Fail(node, std::string("\"mobility_parameters\" has no \"") + carrier + "\"");
                }
                const std::vector<double> v =
                    NumberList(*set, 5, std::string("\"mobility_parameters.") + carrier + "\"");
                return vt::CaugheyThomasParameters{v[0], v[1], v[2], v[3], v[4]};
            };
            options.Parameters = vt::CaugheyThomasPair{five("electrons"), five("holes")};
            try {
                vt::CheckCaugheyThomasPair(*options.Parameters);
            } catch (const vt::TransportError &error) {
                Fail(node, error.what());
            }
        }
        return options;
    }

    const toml::table &Root;
    std::size_t FirstLine;
};

} // namespace

std::optional<DataSection> SectionFor(std::string_view material, const Material *definition,
                                      const RunInputs &inputs,
                                      const transport::TransportOptions &transport) {
    DataSection section;
    if (definition != nullptr && definition->Name == material) {
        const Material *builtIn = BuiltInMaterial(material);
        // A seed preset's mobility is chosen by its name whatever its file says, so only the
        // band models and the catalogue's parameters can set its definition apart.
        if (builtIn == nullptr || SampleModel(definition, inputs) != SampleModel(builtIn, inputs)) {
            section.Definition = *definition;
            section.Definition->Path.clear();
        }
    }
    section.Ionisation = inputs.Model.Ionisation;
    section.GapNarrowing = inputs.Model.GapNarrowing;
    section.Transport = transport;
    if (section == DataSection{}) {
        return std::nullopt;
    }
    return section;
}

std::string ComposeDataSection(const DataSection &section) {
    toml::table root;
    if (section.Ionisation != IonisationModel::Constant) {
        root.insert(kIonisationKey, IonisationModelName(section.Ionisation));
    }
    if (section.GapNarrowing) {
        root.insert(kNarrowingKey, true);
    }
    const vt::TransportOptions &t = section.Transport;
    const vt::TransportOptions defaults;
    toml::table transport;
    if (t.Model) {
        transport.insert(kMobilityKey, vt::MobilityModelName(*t.Model));
    }
    if (t.Scattering != defaults.Scattering) {
        transport.insert(kScatteringKey, vt::ScatteringDensityName(t.Scattering));
    }
    if (t.Factors != defaults.Factors) {
        transport.insert(kHallFactorsKey, Numbers({t.Factors.Electron, t.Factors.Hole}));
    }
    if (t.Parameters) {
        toml::table pair{{"electrons", Five(t.Parameters->Electron)}};
        pair.insert("holes", Five(t.Parameters->Hole));
        pair.is_inline(true);
        transport.insert(kParametersKey, std::move(pair));
    }
    if (!transport.empty()) {
        root.insert(kTransportKey, std::move(transport));
    }
    if (section.Definition) {
        root.insert(kMaterialKey, detail::MaterialTable(*section.Definition));
    }
    std::ostringstream text;
    text << toml::toml_formatter(root, detail::kAsciiTomlFlags) << "\n";
    return text.str();
}

DataSection ParseDataSection(std::string_view text, std::size_t firstLine) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error &error) {
        const long line = static_cast<long>(error.source().begin.line);
        throw ParseError(firstLine + static_cast<std::size_t>(line > 0 ? line - 1 : 0),
                         "the section of models and options is not valid TOML: " +
                             std::string(error.description()));
    }
    return SectionReader(root, firstLine).Read();
}

} // namespace veltrane
