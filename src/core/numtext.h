// Number <-> text conversions shared by the window, the data file and the CLI.
// All of them are locale-independent: "." is always the decimal point.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrane {

// Raised when a text is not a number; the message is what the user sees.
class ConversionError : public std::runtime_error {
  public:
    explicit ConversionError(std::string_view text);
};

// General format: at most 15 significant digits, no trailing zeros, plain notation for
// 1e-4 <= |v| < 1e15, otherwise "1E16" / "5E-5" style (no "+", no leading exponent zeros).
std::string FormatGeneral(double value);

// The shortest text in the general layout that ParseNumber reads back to exactly `value`
// ("2.5E15", "44.37131"): what a fitted number is written as.
std::string FormatShortest(double value);

// Scientific with 10 significant digits: "1.000000000E+16", "0.000000000E+0".
std::string FormatScientific10(double value);

// Fixed with 9 decimals after rounding to at most 10 significant digits: "0.918743634".
std::string FormatFixed9(double value);

// Plain decimal number with "." and an optional exponent. Everything else (empty, blanks,
// letters, lone sign, inf, nan, hex, overflow) throws ConversionError.
double ParseNumber(std::string_view text);

} // namespace veltrane
