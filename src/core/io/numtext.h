// Number <-> text conversions shared by the window, the data file and the CLI.
// All of them are locale-independent: "." is always the decimal point.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "inputerror.h"

namespace veltrane {

// Raised when a text is not a number; the message is what the user sees.
class ConversionError : public InputError {
  public:
    explicit ConversionError(std::string_view text);
};

// General format: at most 15 significant digits, no trailing zeros, plain notation for
// 1e-4 <= |v| < 1e15, otherwise "1E16" / "5E-5" style (no "+", no leading exponent zeros).
std::string FormatGeneral(double value);

// Scientific with 10 significant digits: "1.000000000E+16", "0.000000000E+0".
std::string FormatScientific10(double value);

// Fixed with 9 decimals after rounding to at most 10 significant digits: "0.918743634".
std::string FormatFixed9(double value);

// The shortest text that ParseNumber reads back to exactly `value`: the fewest significant
// digits that round-trip, laid out as FormatGeneral lays out its digits (1e16 -> "1E16",
// 1e10 -> "10000000000", 0.1 + 0.2 -> "0.30000000000000004"). For numbers that come from a
// program rather than from a person typing, such as the attributes set from Python.
std::string FormatShortest(double value);

// Plain decimal number with "." and an optional exponent. Everything else (empty, blanks,
// letters, lone sign, inf, nan, hex, overflow) throws ConversionError.
double ParseNumber(std::string_view text);

} // namespace veltrane
