#include "datafile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace veltrane {

ParseError::ParseError(std::size_t line, std::string_view problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + std::string(problem)),
      line_(line) {}

namespace {

// glibc's "SHIFT_JIS" table lacks "⊿" and turns 0x5C into "¥"; the Windows code page is the
// one the files have always been written in.
constexpr const char *kCodePage = "CP932";

// Fixed texts, in UTF-8 as the program holds them. The reader strips each value's label by
// its length in CP932 bytes (`Bytes`), which is why the two Greek labels carry their own
// lengths: α and β take two bytes each on disk.
struct Label {
    std::string_view Text;
    std::size_t Bytes;
};

constexpr std::string_view kTitleLine = "-------Calculation Data-------";
constexpr std::string_view kDonorMarker = "------------Donor------------";
constexpr std::string_view kAcceptorMarker = "----------Acceptor----------";
constexpr std::string_view kEndMarker = "-----------Data end-----------";
constexpr std::string_view kTableHeader =
    "T[K]      n[cm^-3]         p[cm^-3]          Ef[eV]        Eg[eV]";
constexpr std::string_view kBlankTableLine = "             ";

constexpr Label kMaterialLabel{"Material: ", 10};
constexpr std::array<Label, 9> kParameterLabels{{
    {"Start Temperature[K]: ", 22},
    {"End Temperature[K]: ", 20},
    {"Step Temperature[K]: ", 21},
    {"Eg(0)[eV]: ", 11},
    {"\u03b1*1e-4: ", 9},
    {"\u03b2: ", 4},
    {"Mc: ", 4},
    {"Effective mass mde/m0: ", 23},
    {"Effective mass mdh/m0: ", 23},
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
    {"Donor: ", 7},
    {"dEd[meV]: ", 10},
    {"Nd[cm^-3]: ", 11},
}};
constexpr std::array<Label, 3> kAcceptorLabels{{
    {"Acceptor: ", 10},
    {"dEa[meV]: ", 10},
    {"Na[cm^-3]: ", 11},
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

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Why a conversion stopped, and where in its input.
struct ConversionFault {
    bool Incomplete = false; // the input ends inside a multi-byte sequence
    std::size_t Offset = 0;
};

// One iconv descriptor between UTF-8 and CP932 (either way), opened on first use and reused
// for every text of a document so a long file does not pay for an open per field.
class Converter {
  public:
    Converter(const char *to, const char *from) : to_(to), from_(from) {}
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }

    // Appends the converted text to `out`; on a fault `out` keeps what it held before.
    std::optional<ConversionFault> Append(std::string &out, std::string_view in) {
        if (IsAscii(in)) { // ASCII is the same in UTF-8 and CP932, both ways
            out.append(in);
            return std::nullopt;
        }
        Open();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t start = out.size();
        char *src = const_cast<char *>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t produced = start;
        out.resize(start + in.size() * 2 + 16);
        for (;;) {
            char *dst = out.data() + produced;
            std::size_t dstLeft = out.size() - produced;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            produced = static_cast<std::size_t>(dst - out.data());
            if (rc != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            const int error = errno;
            out.resize(start);
            return ConversionFault{error == EINVAL, in.size() - srcLeft};
        }
        out.resize(produced);
        return std::nullopt;
    }

  private:
    void Open() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            return;
        cd_ = iconv_open(to_, from_);
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("Cannot convert between UTF-8 and Shift-JIS (") +
                                     kCodePage + "): " + std::strerror(errno));
    }

    const char *to_;
    const char *from_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// Length of the UTF-8 sequence that the byte at text[offset] announces (1 for a non-lead).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    return std::min(length, text.size() - offset);
}

// Whether `c` is exactly one well-formed UTF-8 character (no overlong form, no surrogate).
bool IsUtf8Character(std::string_view c) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(c[i]); };
    const unsigned char lead = byte(0);
    const std::size_t need = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    if (need == 0 || c.size() != need)
        return false;
    for (std::size_t i = 1; i < need; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return false;
    return !((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
             (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90));
}

// Describes why a UTF-8 text cannot be written, for the end of a message.
std::string DescribeEncodingFault(std::string_view utf8, const ConversionFault &fault) {
    if (fault.Incomplete || fault.Offset >= utf8.size())
        return "the text is not valid UTF-8";
    const std::string_view character =
        utf8.substr(fault.Offset, Utf8SequenceLength(utf8, fault.Offset));
    if (!IsUtf8Character(character))
        return "the text is not valid UTF-8";
    return "\"" + std::string(character) + "\" has no Shift-JIS code";
}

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
    Converter converter_{kCodePage, "UTF-8"};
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
        result.Material = Value(kMaterialLabel, "");
        for (std::size_t i = 0; i < kParameterLabels.size(); ++i)
            result.Inputs.Parameters.*kParameterMembers[i] = Value(kParameterLabels[i], "");
        Require([] { return "the line " + Quoted(kDonorMarker); });
        ReadList(result.Inputs.Donors, kDonorLabels, kAcceptorMarker, "donor");
        ReadList(result.Inputs.Acceptors, kAcceptorLabels, kEndMarker, "acceptor");
        return result;
    }

  private:
    // The next line; `expected` describes it for the message when the file has ended.
    template <class Describe> std::string_view Require(Describe expected) {
        if (auto line = lines_.Next())
            return *line;
        throw ParseError(lines_.NextNumber(), "expected " + expected() + ", found end of file");
    }

    // The value of the next line; `entry` names the list entry the line belongs to, if any.
    std::string Value(const Label &label, std::string_view entry) {
        return Decode(Strip(Require([&] {
                                std::string text = Quoted(label.Text) + " line";
                                if (!entry.empty())
                                    text += " of " + Article(entry) + " entry";
                                return text;
                            }),
                            label));
    }

    static std::string_view Strip(std::string_view line, const Label &label) {
        return line.size() <= label.Bytes ? std::string_view{} : line.substr(label.Bytes);
    }

    std::string Decode(std::string_view value) {
        std::string text;
        if (converter_.Append(text, value))
            throw ParseError(lines_.Number(), "the value is not valid Shift-JIS (CP932) text");
        return text;
    }

    void ReadList(std::vector<DopantEntry> &list, const std::array<Label, 3> &labels,
                  std::string_view endMarker, std::string_view entry) {
        for (;;) {
            const std::string_view first = Require([&] {
                return "the " + Quoted(labels[0].Text) + " line of the next " + std::string(entry) +
                       " entry or the marker " + Quoted(endMarker);
            });
            if (first == endMarker)
                return;
            DopantEntry item;
            item.Species = Decode(Strip(first, labels[0]));
            item.Energy = Value(labels[1], entry);
            item.Density = Value(labels[2], entry);
            list.push_back(std::move(item));
        }
    }

    LineReader lines_;
    Converter converter_{"UTF-8", kCodePage};
};

std::string SystemError(std::string_view action, const std::string &path, int error) {
    return std::string(action) + " " + Quoted(path) + ": " + std::strerror(error);
}

// The path a write under `path` ends up in: the end of its chain of symbolic links (also when
// that end does not exist yet), or `path` itself when it is no link or a link cannot be read.
std::string FollowLinks(const std::string &path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        const auto size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255);
        std::string link(size + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            return path;
        link.resize(static_cast<std::size_t>(length));
        if (link.front() != '/') {
            const std::size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                link = current.substr(0, slash + 1) + link;
        }
        current = std::move(link);
    }
    throw std::runtime_error(SystemError("Cannot create", path, ELOOP));
}

} // namespace

std::string ComposeDataFile(const DataFileContents &contents) {
    const RunInputs &inputs = contents.Inputs;
    const std::size_t tableLines = std::max(contents.TableLines, contents.Results.size());
    std::string out;
    // Typical result lines are about 60 bytes; one reservation avoids regrowing a long table.
    out.reserve(1024 + 96 * (inputs.Donors.size() + inputs.Acceptors.size()) + 64 * tableLines);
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

    // The cells are number texts, plain ASCII, so they bypass the converter.
    for (const ResultRecord &record : contents.Results) {
        const RowTexts row = FormatResultRow(record);
        out.append(row.Cells[0]).append("    ").append(row.Cells[1]).append("   ");
        out.append(row.Cells[2]).append("   ").append(row.Cells[3]).append("   ");
        out.append(row.Cells[4]).append("\r\n");
    }
    for (std::size_t i = contents.Results.size(); i < tableLines; ++i)
        out.append(kBlankTableLine).append("\r\n");
    return out;
}

ParsedDataFile ParseDataFile(std::string_view bytes) {
    return DataFileReader(bytes).Read();
}

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    if (auto fault = Converter(kCodePage, "UTF-8").Append(out, utf8))
        throw std::runtime_error("Cannot convert the text to Shift-JIS (CP932): " +
                                 DescribeEncodingFault(utf8, *fault));
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    if (auto fault = Converter("UTF-8", kCodePage).Append(out, cp932))
        throw std::runtime_error(
            "The text is not valid Shift-JIS (CP932): byte " + std::to_string(fault->Offset + 1) +
            (fault->Incomplete ? " starts an incomplete character" : " has no character"));
    return out;
}

void WriteFileAtomically(const std::string &path, std::string_view bytes) {
    // Saving over a symbolic link replaces the file it points to, as writing into the link
    // would; the rename below would otherwise put a plain file where the link was.
    const std::string target = FollowLinks(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty())
        throw std::runtime_error(SystemError("Cannot write", path, EISDIR));

    // A new file gets the usual permissions (0666 less the umask, applied by open); one that
    // is replaced keeps its own.
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;

    // The temporary name carries the start of the file's name, no more: a name near the file
    // system's limit of 255 bytes must not fail only because its temporary twin is longer.
    const std::string stem = name.substr(0, std::min<std::size_t>(name.size(), 128));
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        temp = folder + "/." + stem + suffix;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            throw std::runtime_error(SystemError("Cannot create", path, errno));
    }

    const auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        throw std::runtime_error(SystemError("Cannot write", path, error));
    };

    if (replacing && S_ISREG(existing.st_mode))
        (void)::fchmod(fd, existing.st_mode & 07777); // best effort: the content matters more
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0)
        fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        fail(errno);

    // Make the rename itself durable; a failure here leaves a complete file either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

std::string ReadWholeFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(SystemError("Cannot read", path, errno));
    const auto fail = [&](int error) {
        ::close(fd);
        throw std::runtime_error(SystemError("Cannot read", path, error));
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(errno);
    if (S_ISDIR(info.st_mode))
        fail(EISDIR);
    std::string bytes;
    if (S_ISREG(info.st_mode))
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

} // namespace veltrane
