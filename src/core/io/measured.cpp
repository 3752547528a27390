#include "io/measured.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "io/fileio.h"
#include "io/numtext.h"

namespace veltrane {

namespace {

constexpr const char *kColumnNames[] = {"temperature", "density", "uncertainty"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool HoldsLetters(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 characters count too: "\u03c3 [cm^-3]" is a header.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80) {
            return true;
        }
    }
    return false;
}

// A header: words between the separators, none of which reads as a number, and one at least
// holding letters. A line of numbers with one typo ("30, 9.156244e+1O") is a point that does
// not read, never a header.
bool IsHeader(std::string_view line) {
    bool letters = false;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (IsBlank(line[i]) || line[i] == ',')) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != ',') {
            ++i;
        }
        const std::string_view word = line.substr(begin, i - begin);
        if (word.empty()) {
            continue;
        }
        try {
            ParseNumber(word);
            return false;
        } catch (const ConversionError &) {
            letters = letters || HoldsLetters(word);
        }
    }
    return letters;
}

// Splits a line into fields. A separator is a run of blanks holding at most one comma, so
// "40, 5e11" and "40,5e11" and "40\t5e11" read alike, while "40,,5e11" has an empty field.
// nullopt when a field is empty.
std::optional<std::vector<std::string_view>> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    while (i < line.size()) {
        const std::size_t begin = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != ',') {
            ++i;
        }
        if (i == begin) {
            return std::nullopt; // a comma where a field should start
        }
        fields.push_back(line.substr(begin, i - begin));
        int commas = 0;
        while (i < line.size() && (IsBlank(line[i]) || line[i] == ',')) {
            commas += line[i] == ',';
            ++i;
        }
        if (commas > 1 || (commas == 1 && i == line.size())) {
            return std::nullopt;
        }
    }
    return fields;
}

struct LineReading {
    std::optional<MeasuredPoint> Point;
    std::string Problem; // when there is no point
    std::size_t Fields = 0;
};

// A line of a file read by position: T, density and optionally sigma.
LineReading ReadLine(std::string_view line) {
    LineReading reading;
    const auto fields = SplitFields(line);
    if (!fields) {
        reading.Problem = "a field is empty (two separators in a row)";
        return reading;
    }
    reading.Fields = fields->size();
    if (fields->size() < 2 || fields->size() > 3) {
        reading.Problem = "expected 2 or 3 fields (T, density and optionally sigma), found " +
                          std::to_string(fields->size());
        return reading;
    }
    double values[3] = {0, 0, 0};
    for (std::size_t k = 0; k < fields->size(); ++k) {
        try {
            values[k] = ParseNumber((*fields)[k]);
        } catch (const ConversionError &) {
            reading.Problem = std::string("the ") + kColumnNames[k] + " '" +
                              std::string((*fields)[k]) + "' is not a number";
            return reading;
        }
        if (!(values[k] > 0) || !std::isfinite(values[k])) {
            reading.Problem = std::string("the ") + kColumnNames[k] + " is not a positive number";
            return reading;
        }
    }
    reading.Point = MeasuredPoint{values[0], values[1], values[2]};
    return reading;
}

// --- Named columns ---

enum class Kind {
    Temperature,
    Density,
    Resistivity,
    HallCoefficient,
    HallDensity,
    HallMobility,
    HallVoltage,
    Voltage,
};

enum class Unit { Kelvin, PerCubicCentimetre, OhmCentimetre, HallCoefficient, Mobility, Volt };

struct KnownColumn {
    const char *Name; // lower case, as Canonical() leaves it
    Kind What;
    const char *Written; // as messages name the column
    const char *Label;   // as messages name its values
    Unit Of;
    bool Positive; // values must be positive (else only finite)
};

constexpr KnownColumn kKnown[] = {
    {"t", Kind::Temperature, "T", "temperature", Unit::Kelvin, true},
    {"n", Kind::Density, "n", "density", Unit::PerCubicCentimetre, true},
    {"p", Kind::Density, "p", "density", Unit::PerCubicCentimetre, true},
    {"rho", Kind::Resistivity, "rho", "resistivity", Unit::OhmCentimetre, true},
    {"r_h", Kind::HallCoefficient, "R_H", "Hall coefficient", Unit::HallCoefficient, false},
    {"n_h", Kind::HallDensity, "n_H", "Hall density", Unit::PerCubicCentimetre, true},
    {"mu_h", Kind::HallMobility, "mu_H", "Hall mobility", Unit::Mobility, true},
    {"u_h", Kind::HallVoltage, "U_H", "Hall voltage", Unit::Volt, false},
    {"u", Kind::Voltage, "U", "voltage", Unit::Volt, true},
};

struct UnitForms {
    Unit Of;
    const char *Shown;
    std::vector<std::string_view> Accepted; // as NormalisedUnit() leaves them
};

const UnitForms &FormsOf(Unit unit) {
    static const UnitForms kForms[] = {
        {Unit::Kelvin, "K", {"k"}},
        {Unit::PerCubicCentimetre, "cm^-3", {"cm-3", "1/cm3", "/cm3"}},
        {Unit::OhmCentimetre, "Ohm cm", {"ohmcm"}},
        {Unit::HallCoefficient, "cm^3/C", {"cm3/c"}},
        {Unit::Mobility, "cm^2/Vs", {"cm2/vs", "cm2/v/s", "cm2v-1s-1"}},
        {Unit::Volt, "V", {"v"}},
    };
    return kForms[static_cast<int>(unit)];
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string LowerAscii(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A column name as the tables spell it: ASCII letters in lower case, the Greek letters that
// people type for these quantities spelt out.
std::string Canonical(std::string_view name) {
    std::string text(name);
    text = ReplaceAll(text, "\xCF\x81", "rho");   // ρ
    text = ReplaceAll(text, "\xCE\xBC", "mu");    // μ
    text = ReplaceAll(text, "\xC2\xB5", "mu");    // µ (micro sign)
    text = ReplaceAll(text, "\xCF\x83", "sigma"); // σ
    text = ReplaceAll(text, "\xCE\xA3", "sigma"); // Σ
    return LowerAscii(text);
}

// A unit with its spelling variants removed: "Ohm cm", "Ohm*cm" and "\u03a9\u00b7cm" all
// become "ohmcm", "cm^-3" and "cm\u207b\u00b3" "cm-3", "cm^2/(V s)" "cm2/vs".
std::string NormalisedUnit(std::string_view unit) {
    std::string text(unit);
    text = ReplaceAll(text, "\xCE\xA9", "ohm");     // Ω
    text = ReplaceAll(text, "\xE2\x84\xA6", "ohm"); // Ω (ohm sign)
    text = ReplaceAll(text, "\xC2\xB7", "");        // ·
    text = ReplaceAll(text, "\xE2\x8B\x85", "");    // ⋅
    text = ReplaceAll(text, "\xE2\x81\xBB", "-");   // superscript minus
    text = ReplaceAll(text, "\xC2\xB9", "1");
    text = ReplaceAll(text, "\xC2\xB2", "2");
    text = ReplaceAll(text, "\xC2\xB3", "3");
    std::string kept;
    for (const char c : text) {
        if (!IsBlank(c) && c != '*' && c != '.' && c != '(' && c != ')' && c != '^') {
            kept += c;
        }
    }
    return LowerAscii(kept);
}

// What a column gives once converted: a raw voltage gives what its quantity's column gives.
Kind Gives(Kind kind) {
    switch (kind) {
    case Kind::Voltage:
        return Kind::Resistivity;
    case Kind::HallVoltage:
        return Kind::HallCoefficient;
    default:
        return kind;
    }
}

const KnownColumn *FindKnown(std::string_view canonical) {
    for (const KnownColumn &known : kKnown) {
        if (canonical == known.Name) {
            return &known;
        }
    }
    return nullptr;
}

// A word of the header: the name and, in brackets, its unit.
struct HeaderWord {
    std::string Text; // as written, for messages
    std::string Name; // before the bracket, trimmed
    std::optional<std::string> Unit;
    bool Malformed = false; // a bracket that does not close, or text after it
};

HeaderWord ReadWord(std::string_view text) {
    HeaderWord word;
    word.Text = std::string(text);
    const std::size_t open = text.find('[');
    word.Name = std::string(Trim(text.substr(0, open)));
    if (open != std::string_view::npos) {
        const std::size_t close = text.find(']', open);
        if (close == std::string_view::npos || !Trim(text.substr(close + 1)).empty()) {
            word.Malformed = true;
        } else {
            word.Unit = std::string(Trim(text.substr(open + 1, close - open - 1)));
        }
    }
    return word;
}

// The header's words. With commas in the line they separate the words alone (so a unit may hold
// blanks: "rho[Ohm cm], R_H[cm^3/C]"); else tabs do, else blanks. A unit standing apart from its
// name ("T [K]") or holding blanks ("rho[Ohm cm] R_H") belongs to the word before it.
std::vector<HeaderWord> HeaderWords(std::string_view line) {
    const bool commas = line.find(',') != std::string_view::npos;
    const bool tabs = line.find('\t') != std::string_view::npos;
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i <= line.size()) {
        std::size_t end = i;
        if (commas) {
            end = line.find(',', i);
        } else if (tabs) {
            end = line.find('\t', i);
        } else {
            end = line.find(' ', i);
        }
        if (end == std::string_view::npos) {
            end = line.size();
        }
        const std::string_view piece = Trim(line.substr(i, end - i));
        if (!piece.empty() || commas) {
            pieces.emplace_back(piece);
        }
        i = end + 1;
    }
    std::vector<std::string> joined;
    bool open = false; // the last word has a '[' without its ']'
    for (const std::string &piece : pieces) {
        if (!joined.empty() && (open || (!piece.empty() && piece.front() == '['))) {
            joined.back() += (open ? " " : "") + piece;
        } else {
            joined.push_back(piece);
        }
        const std::string &last = joined.back();
        const std::size_t bracket = last.rfind('[');
        open = bracket != std::string::npos && last.find(']', bracket) == std::string::npos;
    }
    std::vector<HeaderWord> words;
    words.reserve(joined.size());
    for (const std::string &word : joined) {
        words.push_back(ReadWord(word));
    }
    return words;
}

// A column of a named header.
struct Column {
    const KnownColumn *Known = nullptr; // nullptr for a sigma column
    std::string Written;                // the name as the header writes it
    std::size_t Of = 0;                 // a sigma column: the index of its column
    std::optional<std::size_t> Sigma;   // a column: the index of its sigma column
};

// The header keys the raw voltages need.
struct KeyLine {
    std::string Key; // lower case
    std::string Value;
    std::size_t Line;
};

struct Geometry {
    const char *Key;     // as the file writes it
    const char *Meaning; // for the message of a missing key
};
constexpr Geometry kThickness{"thickness_cm", "the sample's thickness in cm"};
constexpr Geometry kCurrent{"current_A", "the current in A"};
constexpr Geometry kField{"field_T", "the magnetic field in T"};
constexpr Geometry kLength{"length_cm", "the distance between the voltage contacts in cm"};
constexpr Geometry kWidth{"width_cm", "the sample's width in cm"};

bool IsGeometryKey(std::string_view key) {
    for (const Geometry *g : {&kThickness, &kCurrent, &kField, &kLength, &kWidth}) {
        if (LowerAscii(std::string(key)) == LowerAscii(g->Key)) {
            return true;
        }
    }
    return false;
}

// "# thickness_cm = 0.1": a key line when its key is one of the geometry's.
std::optional<KeyLine> ReadKeyLine(std::string_view comment, std::size_t line) {
    comment.remove_prefix(1); // the '#'
    const std::size_t equals = comment.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view key = Trim(comment.substr(0, equals));
    if (!IsGeometryKey(key)) {
        return std::nullopt;
    }
    return KeyLine{LowerAscii(std::string(key)), std::string(Trim(comment.substr(equals + 1))),
                   line};
}

class Reader {
  public:
    Reader(std::string_view name, const std::vector<KeyLine> &keys) : Prefix(name), Keys(keys) {}

    [[noreturn]] void Fail(std::size_t line, const std::string &problem) const {
        throw MeasuredDataError(Prefix + " line " + std::to_string(line) + ": " + problem);
    }

    // The value of a geometry key the header's line `line` needs.
    double KeyValue(const Geometry &key, const char *column, std::size_t line) const {
        const KeyLine *found = nullptr;
        for (const KeyLine &k : Keys) {
            if (k.Key != LowerAscii(key.Key)) {
                continue;
            }
            if (found) {
                Fail(k.Line, std::string(key.Key) + " is given twice (also on line " +
                                 std::to_string(found->Line) + ")");
            }
            found = &k;
        }
        if (!found) {
            Fail(line, std::string(column) + " needs the line '# " + key.Key + " = ...' (" +
                           key.Meaning + ") among the file's comment lines");
        }
        double value = 0;
        try {
            value = ParseNumber(found->Value);
        } catch (const ConversionError &) {
            Fail(found->Line, std::string(key.Key) + " '" + found->Value + "' is not a number");
        }
        if (!(value > 0) || !std::isfinite(value)) {
            Fail(found->Line, std::string(key.Key) + " is not a positive number");
        }
        return value;
    }

    std::string Prefix;
    const std::vector<KeyLine> &Keys;
};

// The header's columns when it names them; nullopt when it holds a name that is none of the
// known ones and no quantity beside a density (the columns are then read by position, as
// before names were read: `unknown` gets that name), or when it is a density's header of the
// positional layout, T, n or p, and optionally sigma (`densityName` gets n or p).
std::optional<std::vector<Column>> ReadHeader(const Reader &reader, std::string_view line,
                                              std::size_t number, std::string &unknown,
                                              std::string &densityName) {
    const std::vector<HeaderWord> words = HeaderWords(line);
    // A name that is none of the known ones.
    std::optional<std::string> stranger;
    bool beyondDensity = false; // names a quantity that is no carrier density
    for (const HeaderWord &word : words) {
        std::string canonical = Canonical(word.Name);
        if (canonical.starts_with("sigma_")) {
            canonical.erase(0, 6);
        } else if (canonical == "sigma") {
            continue;
        }
        const KnownColumn *known = word.Malformed ? nullptr : FindKnown(canonical);
        if (!known) {
            if (!stranger) {
                stranger = word.Text.empty() ? std::string("(an empty name)") : word.Text;
            }
        } else if (known->What != Kind::Temperature && known->What != Kind::Density) {
            beyondDensity = true;
        }
    }
    if (stranger && !beyondDensity) {
        unknown = *stranger;
        return std::nullopt;
    }
    if (stranger) {
        reader.Fail(number, "unknown column '" + *stranger +
                                "': the columns are T, n or p, rho, R_H, n_H, mu_H, U_H or U, each "
                                "optionally followed by its sigma");
    }

    std::vector<Column> columns;
    for (const HeaderWord &word : words) {
        Column column;
        column.Written = word.Name;
        std::string canonical = Canonical(word.Name);
        if (canonical == "sigma") {
            if (columns.empty() || !columns.back().Known ||
                columns.back().Known->What == Kind::Temperature) {
                reader.Fail(number, "'" + word.Name +
                                        "' must follow the column it belongs to (or be named "
                                        "sigma_<column>)");
            }
            column.Of = columns.size() - 1;
        } else if (!canonical.starts_with("sigma_")) {
            // (A sigma_<name> column finds its column once all are read: it may stand before.)
            column.Known = FindKnown(canonical);
            for (const Column &other : columns) {
                if (!other.Known || Gives(other.Known->What) != Gives(column.Known->What)) {
                    continue;
                }
                if (other.Known->What != column.Known->What) {
                    reader.Fail(number, other.Written + " and " + column.Written + " both give " +
                                            (column.Known->What == Kind::Voltage ||
                                                     column.Known->What == Kind::Resistivity
                                                 ? "the resistivity"
                                                 : "the Hall coefficient") +
                                            ": give one");
                }
                if (column.Known->What == Kind::Density) {
                    reader.Fail(number, other.Written + " and " + column.Written +
                                            " both name a carrier density: give one");
                }
                reader.Fail(number,
                            "the column " + std::string(column.Known->Written) + " is named twice");
            }
        }
        if (word.Unit) {
            const KnownColumn *owner = column.Known;
            if (!owner) {
                const std::string of = Canonical(word.Name) == "sigma"
                                           ? std::string(columns[column.Of].Known->Name)
                                           : Canonical(word.Name).substr(6);
                owner = FindKnown(of);
            }
            const UnitForms &forms = FormsOf(owner->Of);
            const std::string unit = NormalisedUnit(*word.Unit);
            if (std::find(forms.Accepted.begin(), forms.Accepted.end(), unit) ==
                forms.Accepted.end()) {
                reader.Fail(number, "the unit of " + word.Name + " is " + forms.Shown + ", not " +
                                        *word.Unit);
            }
        }
        columns.push_back(column);
    }
    // Each sigma column to its column.
    for (std::size_t k = 0; k < columns.size(); ++k) {
        Column &sigma = columns[k];
        if (sigma.Known) {
            continue;
        }
        const std::string canonical = Canonical(sigma.Written);
        if (canonical != "sigma") {
            const std::string of = canonical.substr(6);
            const auto target = std::find_if(columns.begin(), columns.end(), [&](const Column &c) {
                return c.Known && c.Known->Name == of;
            });
            if (target == columns.end()) {
                reader.Fail(number, sigma.Written + " belongs to no column: the header has no " +
                                        FindKnown(of)->Written);
            }
            if (target->Known->What == Kind::Temperature) {
                reader.Fail(number,
                            sigma.Written +
                                ": the temperatures are taken as exact (dT fits an offset)");
            }
            sigma.Of = static_cast<std::size_t>(target - columns.begin());
        }
        Column &owner = columns[sigma.Of];
        if (owner.Sigma) {
            reader.Fail(number, owner.Written + " has two sigma columns");
        }
        owner.Sigma = k;
    }
    std::size_t temperatures = 0;
    std::size_t densities = 0;
    for (const Column &column : columns) {
        temperatures += column.Known && column.Known->What == Kind::Temperature;
        densities += column.Known && column.Known->What == Kind::Density;
    }
    if (temperatures == 0) {
        reader.Fail(number, "no column T (the temperature in K)");
    }
    if (columns.size() == temperatures) {
        reader.Fail(number, "no measured quantity beside T");
    }
    // T, a density and its optional sigma, in this order: the positional layout, read as such.
    if (!beyondDensity && densities == 1 && columns.size() <= 3 &&
        columns[0].Known->What == Kind::Temperature && columns[1].Known &&
        (columns.size() == 2 || columns[1].Sigma == 2)) {
        densityName = columns[1].Known->Name;
        return std::nullopt;
    }
    return columns;
}

// The data lines under a named header.
struct NamedLine {
    std::size_t Number;
    std::string_view Text;
};

MeasuredData ReadNamed(const Reader &reader, const std::vector<Column> &columns,
                       std::size_t headerLine, const std::vector<NamedLine> &lines) {
    MeasuredData data;
    data.HasDensity = false;
    std::string expected;
    for (const Column &column : columns) {
        expected += (expected.empty() ? "" : ", ") + column.Written;
    }
    // Values by column, line by line.
    std::vector<std::vector<double>> values(columns.size());
    for (const NamedLine &line : lines) {
        const auto fields = SplitFields(line.Text);
        if (!fields) {
            reader.Fail(line.Number, "a field is empty (two separators in a row)");
        }
        if (fields->size() != columns.size()) {
            reader.Fail(line.Number, "expected " + std::to_string(columns.size()) + " fields (" +
                                         expected + "), found " + std::to_string(fields->size()));
        }
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const Column &column = columns[k];
            const KnownColumn &owner = column.Known ? *column.Known : *columns[column.Of].Known;
            const std::string label = column.Known
                                          ? std::string("the ") + owner.Label
                                          : std::string("the uncertainty of the ") + owner.Label;
            double value = 0;
            try {
                value = ParseNumber((*fields)[k]);
            } catch (const ConversionError &) {
                reader.Fail(line.Number,
                            label + " '" + std::string((*fields)[k]) + "' is not a number");
            }
            if ((!column.Known || owner.Positive) && !(value > 0)) {
                reader.Fail(line.Number, label + " is not a positive number");
            }
            values[k].push_back(value);
        }
    }
    // Geometry for the raw voltages, checked once the lines read.
    double hallFactor = 0;        // R_H per U_H
    double resistivityFactor = 0; // rho per U
    for (const Column &column : columns) {
        if (!column.Known) {
            continue;
        }
        const char *name = column.Known->Written;
        if (column.Known->What == Kind::HallVoltage) {
            const double thickness = reader.KeyValue(kThickness, name, headerLine);
            const double current = reader.KeyValue(kCurrent, name, headerLine);
            const double field = reader.KeyValue(kField, name, headerLine);
            // R_H = U_H d / (I B) in m^3/C for SI units; d in cm, so 1e-2 d m, and 1e6 cm^3
            // per m^3: R_H [cm^3/C] = 1e4 U_H [V] d [cm] / (I [A] B [T]).
            hallFactor = 1e4 * thickness / (current * field);
        } else if (column.Known->What == Kind::Voltage) {
            const double current = reader.KeyValue(kCurrent, name, headerLine);
            const double thickness = reader.KeyValue(kThickness, name, headerLine);
            const double width = reader.KeyValue(kWidth, name, headerLine);
            const double length = reader.KeyValue(kLength, name, headerLine);
            // rho = (U / I) w d / L, in Ohm cm with w, d, L in cm.
            resistivityFactor = width * thickness / (current * length);
        }
    }
    const std::size_t count = lines.size();
    data.Points.assign(count, MeasuredPoint{0, 0, 0});
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const Column &column = columns[k];
        if (!column.Known) {
            continue;
        }
        const std::vector<double> *sigma = column.Sigma ? &values[*column.Sigma] : nullptr;
        switch (column.Known->What) {
        case Kind::Temperature:
            for (std::size_t i = 0; i < count; ++i) {
                data.Points[i].Temperature = values[k][i];
            }
            continue;
        case Kind::Density:
            data.HasDensity = true;
            data.HasSigma = sigma != nullptr;
            data.DensityName = column.Known->Name;
            for (std::size_t i = 0; i < count; ++i) {
                data.Points[i].Density = values[k][i];
                data.Points[i].Sigma = sigma ? (*sigma)[i] : 0;
            }
            continue;
        default:
            break;
        }
        MeasuredColumn out;
        out.Values = values[k];
        if (sigma) {
            out.Sigmas = *sigma;
        }
        double factor = 0;
        switch (column.Known->What) {
        case Kind::Resistivity:
            out.Quantity = MeasuredQuantity::Resistivity;
            break;
        case Kind::HallCoefficient:
            out.Quantity = MeasuredQuantity::HallCoefficient;
            break;
        case Kind::HallDensity:
            out.Quantity = MeasuredQuantity::HallDensity;
            break;
        case Kind::HallMobility:
            out.Quantity = MeasuredQuantity::HallMobility;
            break;
        case Kind::HallVoltage:
            out.Quantity = MeasuredQuantity::HallCoefficient;
            factor = hallFactor;
            break;
        default: // Kind::Voltage
            out.Quantity = MeasuredQuantity::Resistivity;
            factor = resistivityFactor;
            break;
        }
        if (factor > 0) {
            out.RawName = column.Known->Written;
            out.RawValues = out.Values;
            out.RawSigmas = out.Sigmas;
            for (double &value : out.Values) {
                value *= factor;
            }
            for (double &value : out.Sigmas) {
                value *= factor;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!std::isfinite(out.Values[i]) ||
                (out.Quantity != MeasuredQuantity::HallCoefficient && !(out.Values[i] > 0)) ||
                (!out.Sigmas.empty() && !(out.Sigmas[i] > 0 && std::isfinite(out.Sigmas[i])))) {
                reader.Fail(lines[i].Number, "the " + std::string(column.Known->Label) +
                                                 " does not convert to a finite " +
                                                 MeasuredQuantityName(out.Quantity));
            }
        }
        data.Columns.push_back(std::move(out));
    }
    return data;
}

} // namespace

const char *MeasuredQuantityName(MeasuredQuantity quantity) {
    switch (quantity) {
    case MeasuredQuantity::Resistivity:
        return "rho";
    case MeasuredQuantity::HallCoefficient:
        return "R_H";
    case MeasuredQuantity::HallDensity:
        return "n_H";
    case MeasuredQuantity::HallMobility:
        break;
    }
    return "mu_H";
}

std::string ColumnsByPositionNote(const MeasuredData &data) {
    if (data.UnknownName.empty()) {
        return "";
    }
    return "columns read by position (T, density, sigma): the header's '" + data.UnknownName +
           "' is none of T, n, p, rho, R_H, n_H, mu_H, U_H, U and sigma";
}

const MeasuredColumn *MeasuredData::Find(MeasuredQuantity quantity) const {
    for (const MeasuredColumn &column : Columns) {
        if (column.Quantity == quantity) {
            return &column;
        }
    }
    return nullptr;
}

MeasuredData ParseMeasuredData(std::string_view text, std::string_view name) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3); // a byte-order mark some editors write
    }
    // The lines first: the geometry keys may stand anywhere among the comments.
    std::vector<KeyLine> keys;
    std::vector<NamedLine> content;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        std::size_t start = 0;
        while (start < line.size() && IsBlank(line[start])) {
            ++start;
        }
        line.remove_prefix(start);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '#') {
            if (auto key = ReadKeyLine(line, lineNumber)) {
                keys.push_back(std::move(*key));
            }
            continue;
        }
        content.push_back({lineNumber, line});
    }
    const Reader reader(name, keys);

    MeasuredData data;
    std::size_t first = 0; // the first line of points
    if (!content.empty() && IsHeader(content.front().Text)) {
        std::string unknown;
        std::string densityName;
        const std::optional<std::vector<Column>> columns =
            ReadHeader(reader, content.front().Text, content.front().Number, unknown, densityName);
        if (columns) {
            const std::vector<NamedLine> lines(content.begin() + 1, content.end());
            if (lines.empty()) {
                throw MeasuredDataError(reader.Prefix + ": no measured points");
            }
            return ReadNamed(reader, *columns, content.front().Number, lines);
        }
        data.UnknownName = unknown;
        data.DensityName = densityName;
        first = 1;
    }

    // By position: T, density, optional sigma.
    std::size_t fieldsSeen = 0;
    std::size_t fieldsLine = 0;
    for (std::size_t k = first; k < content.size(); ++k) {
        const NamedLine &line = content[k];
        const LineReading reading = ReadLine(line.Text);
        if (!reading.Point) {
            reader.Fail(line.Number, reading.Problem);
        }
        if (fieldsSeen == 0) {
            fieldsSeen = reading.Fields;
            fieldsLine = line.Number;
            data.HasSigma = fieldsSeen == 3;
        } else if (reading.Fields != fieldsSeen) {
            reader.Fail(line.Number,
                        data.HasSigma ? "no uncertainty, but line " + std::to_string(fieldsLine) +
                                            " has one (give it on every line or on none)"
                                      : "an uncertainty, but line " + std::to_string(fieldsLine) +
                                            " has none (give it on every line or on none)");
        }
        data.Points.push_back(*reading.Point);
    }
    if (data.Points.empty()) {
        throw MeasuredDataError(reader.Prefix + ": no measured points");
    }
    return data;
}

MeasuredData ReadMeasuredData(const std::string &path) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const std::runtime_error &error) {
        throw MeasuredDataError(error.what());
    }
    return ParseMeasuredData(bytes, path);
}

} // namespace veltrane
