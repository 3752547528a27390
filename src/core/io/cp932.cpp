#include "io/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace veltrane {

namespace {

// glibc's "SHIFT_JIS" table lacks "⊿" and turns 0x5C into "¥"; the Windows code page is the
// one the files have always been written in.
constexpr const char *kCodePage = "CP932";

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

} // namespace

std::string DescribeEncodingFault(std::string_view utf8, const ConversionFault &fault) {
    if (fault.Incomplete || fault.Offset >= utf8.size())
        return "the text is not valid UTF-8";
    const std::string_view character =
        utf8.substr(fault.Offset, Utf8SequenceLength(utf8, fault.Offset));
    if (!IsUtf8Character(character))
        return "the text is not valid UTF-8";
    return "\"" + std::string(character) + "\" has no Shift-JIS code";
}

Cp932Converter::Cp932Converter(Direction direction)
    : to_(direction == FromUtf8 ? kCodePage : "UTF-8"),
      from_(direction == FromUtf8 ? "UTF-8" : kCodePage) {}

Cp932Converter::~Cp932Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd_);
}

std::optional<ConversionFault> Cp932Converter::AppendConverted(std::string &out,
                                                               std::string_view in) {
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

void Cp932Converter::Open() {
    if (cd_ != reinterpret_cast<iconv_t>(-1))
        return;
    cd_ = iconv_open(to_, from_);
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("Cannot convert between UTF-8 and Shift-JIS (") +
                                 kCodePage + "): " + std::strerror(errno));
}

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    if (auto fault = Cp932Converter(Cp932Converter::FromUtf8).Append(out, utf8))
        throw std::runtime_error("Cannot convert the text to Shift-JIS (CP932): " +
                                 DescribeEncodingFault(utf8, *fault));
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    if (auto fault = Cp932Converter(Cp932Converter::ToUtf8).Append(out, cp932))
        throw std::runtime_error(
            "The text is not valid Shift-JIS (CP932): byte " + std::to_string(fault->Offset + 1) +
            (fault->Incomplete ? " starts an incomplete character" : " has no character"));
    return out;
}

} // namespace veltrane
