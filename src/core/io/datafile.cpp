#include "io/datafile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "io/cp932.h"
#include "materials/materiallibrary.h"

namespace veltrane {

ParseError::ParseError(std::size_t line, std::string_view problem)
    : InputError("line " + std::to_string(line) + ": " + std::string(problem)), line_(line) {}

namespace {

// Fixed texts, in UTF-8 as the program holds them, and the bytes the writer puts on disk for
// them in CP932 (`Disk`, given only where they differ: α and β take two bytes each there). The
// reader compares a line's front with those bytes before it strips them.
struct Label {
    std::string_view Text;
    std::string_view Disk = {};
    constexpr std::string_view OnDisk() const { return Disk.empty() ? Text : Disk; }
};

constexpr std::string_view kTitleLine = "-------Calculation Data-------";
constexpr std::string_view kDonorMarker = "------------Donor------------";
constexpr std::string_view kAcceptorMarker = "----------Acceptor----------";
constexpr std::string_view kEndMarker = "-----------Data end-----------";
constexpr std::string_view kTableHeader =
    "T[K]      n[cm^-3]         p[cm^-3]          Ef[eV]        Eg[eV]";
constexpr std::string_view kBlankTableLine = "             ";
// Follows the table of a file saved from a Fermi-Dirac run; Boltzmann runs write no such line.
constexpr std::string_view kFermiDiracLine = "Statistics: Fermi-Dirac";
// The section of models and options comes last, between these lines: an older reader stops at
// the data end marker or looks only for the statistics line, and takes neither for data.
constexpr std::string_view kSectionMarker = "-------Models and options-------";
constexpr std::string_view kSectionEnd = "---------Models end---------";

constexpr Label kMaterialLabel{"Material: "};
constexpr std::array<Label, 9> kParameterLabels{{
    {"Start Temperature[K]: "},
    {"End Temperature[K]: "},
    {"Step Temperature[K]: "},
    {"Eg(0)[eV]: "},
    {"\u03b1*1e-4: ", "\x83\xBF*1e-4: "},
    {"\u03b2: ", "\x83\xC0: "},
    {"Mc: "},
    {"Effective mass mde/m0: "},
    {"Effective mass mdh/m0: "},
}};
// What the user calls each parameter field, for messages.
constexpr std::array<std::string_view, 9> kParameterNames{
    "Start temperature",
    "End temperature",
    "Step temperature",
    "Eg(0)",
    "\u03b1",
    "\u03b2",
    "Mc",
    "mde/m0",
    "mdh/m0",
};
constexpr std::array<Label, 3> kDonorLabels{{
    {"Donor: "},
    {"dEd[meV]: "},
    {"Nd[cm^-3]: "},
}};
constexpr std::array<Label, 3> kAcceptorLabels{{
    {"Acceptor: "},
    {"dEa[meV]: "},
    {"Na[cm^-3]: "},
}};
constexpr std::array<std::string_view, 3> kDopantFieldNames{"species", "ionisation energy",
                                                            "density"};
constexpr std::string_view kMajorityLabel = "Majority Carrier: ";
constexpr std::string_view kMinorityLabel = "Minority Carrier: ";
constexpr std::string_view kTypeLabel = "Type: ";

// The nine parameter texts in file order (lines 3 to 11).
constexpr std::array<std::string ParameterTexts::*, 9> kParameterMembers{
    &ParameterTexts::Start,       &ParameterTexts::End,          &ParameterTexts::Step,
    &ParameterTexts::GapAtZero,   &ParameterTexts::Alpha,        &ParameterTexts::Beta,
    &ParameterTexts::ValleyCount, &ParameterTexts::ElectronMass, &ParameterTexts::HoleMass,
};

class Cp932Writer {
  public:
    explicit Cp932Writer(std::string &out) : out_(out) {}

    // Appends label and value and the line end; `field` names the value in messages.
    void Line(std::string_view label, std::string_view value, std::string_view field) {
        // A pasted line break would split the value over two lines, and every later line would
        // be read as the wrong field; readers that end lines at a lone CR are no kinder.
        if (value.find_first_of("\r\n") != std::string_view::npos)
            throw EncodingError("Cannot write the " + std::string(field) +
                                " text: it holds a line break");
        Text(label, "fixed");
        Text(value, field);
        out_.append("\r\n");
    }
    void Line(std::string_view fixed) {
        Text(fixed, "fixed");
        out_.append("\r\n");
    }

  private:
    void Text(std::string_view utf8, std::string_view field) {
        if (auto fault = converter_.Append(out_, utf8))
            throw EncodingError(
                "Cannot write the " + std::string(field) +
                " text in Shift-JIS (CP932): " + DescribeEncodingFault(utf8, *fault));
    }

    std::string &out_;
    Cp932Converter converter_{Cp932Converter::FromUtf8};
};

// Splits the file into lines: a line ends at LF, a CR right before the LF is not part of it,
// and text after the last LF is a line of its own.
class LineReader {
  public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::string_view> Next() {
        if (pos_ >= bytes_.size())
            return std::nullopt;
        ++number_;
        const std::size_t lf = bytes_.find('\n', pos_);
        std::string_view line;
        if (lf == std::string_view::npos) {
            line = bytes_.substr(pos_);
            pos_ = bytes_.size();
        } else {
            line = bytes_.substr(pos_, lf - pos_);
            pos_ = lf + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
        }
        return line;
    }

    // 1-based number of the last line returned, or of the line that would come next.
    std::size_t Number() const { return number_; }
    std::size_t NextNumber() const { return number_ + 1; }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string Article(std::string_view noun) {
    return (noun.starts_with('a') ? "an " : "a ") + std::string(noun);
}

class DataFileReader {
  public:
    explicit DataFileReader(std::string_view bytes) : lines_(bytes) {}

    ParsedDataFile Read() {
        ParsedDataFile result;
        Require([] { return "the first line " + Quoted(kTitleLine); });
        result.Material = Value(kMaterialLabel, "", "Material");
        for (std::size_t i = 0; i < kParameterLabels.size(); ++i)
            result.Inputs.Parameters.*kParameterMembers[i] =
                Value(kParameterLabels[i], "", kParameterNames[i]);
        Require([] { return "the line " + Quoted(kDonorMarker); });
        ReadList(result.Inputs.Donors, kDonorLabels, kAcceptorMarker, "donor");
        ReadList(result.Inputs.Acceptors, kAcceptorLabels, kEndMarker, "acceptor");
        AfterTable(result);
        return result;
    }

  private:
    // What follows the end marker is the last run's output, read only for the statistics line,
    // and then the section of models and options, if there is one.
    void AfterTable(ParsedDataFile &result) {
        bool inTable = false;
        result.Inputs.Statistics = CarrierStatistics::Boltzmann;
        while (const std::optional<std::string_view> line = lines_.Next()) {
            if (*line == kTableHeader) {
                inTable = true;
            } else if (inTable && *line == kFermiDiracLine) {
                result.Inputs.Statistics = CarrierStatistics::FermiDirac;
            } else if (*line == kSectionMarker) {
                ReadSection(result);
                return;
            }
        }
    }

    void ReadSection(ParsedDataFile &result) {
        const std::size_t first = lines_.NextNumber();
        std::string text;
        for (;;) {
            const std::string_view line = Require([] { return "the line " + Quoted(kSectionEnd); });
            if (line == kSectionEnd)
                break;
            text += Decode(line, "section");
            text += '\n';
        }
        DataSection section = ParseDataSection(text, first);
        result.HasSection = true;
        result.Definition = std::move(section.Definition);
        result.Inputs.Model.Ionisation = section.Ionisation;
        result.Inputs.Model.GapNarrowing = section.GapNarrowing;
        result.Transport = section.Transport;
    }

    // The next line; `expected` describes it for the message when the file has ended.
    template <class Describe> std::string_view Require(Describe expected) {
        if (auto line = lines_.Next())
            return *line;
        throw ParseError(lines_.NextNumber(), "expected " + expected() + ", found end of file");
    }

    // The value of the next line; `entry` names the list entry the line belongs to, if any,
    // `field` the value in messages.
    std::string Value(const Label &label, std::string_view entry, std::string_view field) {
        const std::string_view line = Require([&] {
            std::string text = Quoted(label.Text) + " line";
            if (!entry.empty())
                text += " of " + Article(entry) + " entry";
            return text;
        });
        const std::optional<std::string_view> value = Strip(line, label);
        if (!value)
            throw ParseError(lines_.Number(),
                             "expected " + Quoted(label.Text) + ", found " + Shown(line));
        return Decode(*value, field);
    }

    // The value behind the label, or nullopt when the line does not start with it. The writer
    // gives an empty value its label alone; a line that lost the label's trailing blank (an
    // editor trimming lines) is read as empty too, as it always was.
    static std::optional<std::string_view> Strip(std::string_view line, const Label &label) {
        const std::string_view disk = label.OnDisk();
        if (line.starts_with(disk))
            return line.substr(disk.size());
        if (disk.ends_with(' ') && line == disk.substr(0, disk.size() - 1))
            return std::string_view{};
        return std::nullopt;
    }

    std::string Decode(std::string_view value, std::string_view field) {
        std::string text;
        if (converter_.Append(text, value))
            throw ParseError(lines_.Number(), "the " + std::string(field) +
                                                  " value is not valid Shift-JIS (CP932) text");
        return text;
    }

    // A line as the message shows it: in UTF-8, with any byte CP932 cannot decode as \xNN.
    std::string Shown(std::string_view line) {
        std::string text;
        if (!converter_.Append(text, line))
            return Quoted(text);
        text.clear();
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                text += c;
            } else {
                text += "\\x";
                text += kHex[byte >> 4];
                text += kHex[byte & 0xF];
            }
        }
        return Quoted(text);
    }

    void ReadList(std::vector<DopantEntry> &list, const std::array<Label, 3> &labels,
                  std::string_view endMarker, std::string_view entry) {
        const auto expected = [&] {
            return "the " + Quoted(labels[0].Text) + " line of the next " + std::string(entry) +
                   " entry or the marker " + Quoted(endMarker);
        };
        for (std::size_t number = 1;; ++number) {
            const std::string_view first = Require(expected);
            if (first == endMarker)
                return;
            const std::optional<std::string_view> species = Strip(first, labels[0]);
            if (!species)
                throw ParseError(lines_.Number(),
                                 "expected " + expected() + ", found " + Shown(first));
            const std::string name = std::string(entry) + " " + std::to_string(number) + " ";
            DopantEntry item;
            item.Species = Decode(*species, name + std::string(kDopantFieldNames[0]));
            item.Energy = Value(labels[1], entry, name + std::string(kDopantFieldNames[1]));
            item.Density = Value(labels[2], entry, name + std::string(kDopantFieldNames[2]));
            list.push_back(std::move(item));
        }
    }

    LineReader lines_;
    Cp932Converter converter_{Cp932Converter::ToUtf8};
};

} // namespace

std::string ComposeDataFileHead(const DataFileContents &contents) {
    const RunInputs &inputs = contents.Inputs;
    std::string out;
    out.reserve(1024 + 96 * (inputs.Donors.size() + inputs.Acceptors.size()));
    Cp932Writer writer(out);

    writer.Line(kTitleLine);
    writer.Line(kMaterialLabel.Text, contents.Material, "Material");
    for (std::size_t i = 0; i < kParameterLabels.size(); ++i)
        writer.Line(kParameterLabels[i].Text, inputs.Parameters.*kParameterMembers[i],
                    kParameterNames[i]);

    const auto writeList = [&](const std::vector<DopantEntry> &list,
                               const std::array<Label, 3> &labels, std::string_view kind) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::string prefix = std::string(kind) + " " + std::to_string(k + 1) + " ";
            const std::string *texts[] = {&list[k].Species, &list[k].Energy, &list[k].Density};
            for (std::size_t f = 0; f < 3; ++f)
                writer.Line(labels[f].Text, *texts[f], prefix + std::string(kDopantFieldNames[f]));
        }
    };
    writer.Line(kDonorMarker);
    writeList(inputs.Donors, kDonorLabels, "Donor");
    writer.Line(kAcceptorMarker);
    writeList(inputs.Acceptors, kAcceptorLabels, "Acceptor");
    writer.Line(kEndMarker);

    writer.Line(kMajorityLabel, contents.Majority, "Majority carrier");
    writer.Line(kMinorityLabel, contents.Minority, "Minority carrier");
    writer.Line(kTypeLabel, contents.Type, "Type");
    writer.Line(kTableHeader);
    return out;
}

void AppendDataFileRow(std::string &out, const ResultRecord &record) {
    // The cells are number texts, plain ASCII, so they bypass the converter.
    const RowTexts row = FormatResultRow(record);
    out.append(row.Cells[0]).append("    ").append(row.Cells[1]).append("   ");
    out.append(row.Cells[2]).append("   ").append(row.Cells[3]).append("   ");
    out.append(row.Cells[4]).append("\r\n");
}

void AppendDataFileBlankRows(std::string &out, std::size_t rows, std::size_t tableLines) {
    for (std::size_t i = rows; i < tableLines; ++i)
        out.append(kBlankTableLine).append("\r\n");
}

void AppendDataFileEnd(std::string &out, const DataFileContents &contents) {
    if (contents.Inputs.Statistics == CarrierStatistics::FermiDirac)
        out.append(kFermiDiracLine).append("\r\n");
    const std::optional<DataSection> section =
        SectionFor(contents.Material, contents.Definition, contents.Inputs, contents.Transport);
    if (!section)
        return;
    const std::string text = ComposeDataSection(*section);
    std::string lines;
    Cp932Writer writer(lines);
    writer.Line(kSectionMarker);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        writer.Line({}, std::string_view(text).substr(start, end - start), "section");
        start = end == std::string::npos ? text.size() : end + 1;
    }
    writer.Line(kSectionEnd);
    out += lines;
}

std::string ComposeDataFile(const DataFileContents &contents) {
    std::string out = ComposeDataFileHead(contents);
    // Typical result lines are about 60 bytes; one reservation avoids regrowing a long table.
    out.reserve(out.size() + 64 * std::max(contents.TableLines, contents.Results.size()));
    for (const ResultRecord &record : contents.Results)
        AppendDataFileRow(out, record);
    AppendDataFileBlankRows(out, contents.Results.size(), contents.TableLines);
    AppendDataFileEnd(out, contents);
    return out;
}

ParsedDataFile ParseDataFile(std::string_view bytes) {
    return DataFileReader(bytes).Read();
}

const Material *SampleMaterial(const ParsedDataFile &file, const MaterialLibrary &library) {
    if (file.Definition && file.Definition->Name == file.Material)
        return &*file.Definition;
    return library.Find(file.Material);
}

} // namespace veltrane
