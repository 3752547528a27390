// Texts between UTF-8, as the program holds them, and CP932, the code page data files have
// always been written in.
#pragma once

#include <cstddef>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// Why a conversion stopped, and where in its input.
struct ConversionFault {
    bool Incomplete = false; // the input ends inside a multi-byte sequence
    std::size_t Offset = 0;
};

// One iconv descriptor between UTF-8 and CP932 (either way), opened on first use and reused
// for every text of a document so a long file does not pay for an open per field.
class Cp932Converter {
  public:
    enum Direction { FromUtf8, ToUtf8 };

    explicit Cp932Converter(Direction direction);
    Cp932Converter(const Cp932Converter &) = delete;
    Cp932Converter &operator=(const Cp932Converter &) = delete;
    ~Cp932Converter();

    // Appends the converted text to `out`; on a fault `out` keeps what it held before. Throws
    // std::runtime_error when the system has no converter for CP932.
    std::optional<ConversionFault> Append(std::string &out, std::string_view in) {
        // Nearly every field is ASCII, the same in UTF-8 and CP932 both ways: no call needed.
        for (const char c : in) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return AppendConverted(out, in);
            }
        }
        out.append(in);
        return std::nullopt;
    }

  private:
    std::optional<ConversionFault> AppendConverted(std::string &out, std::string_view in);
    void Open();

    const char *to_;
    const char *from_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// Describes why a UTF-8 text cannot be written in CP932, for the end of a message.
std::string DescribeEncodingFault(std::string_view utf8, const ConversionFault &fault);

// Whole texts either way. Throw std::runtime_error on unconvertible input.
std::string Utf8ToCp932(std::string_view utf8);
std::string Cp932ToUtf8(std::string_view cp932);

} // namespace veltrane
