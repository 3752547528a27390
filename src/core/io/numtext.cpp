#include "io/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace veltrane {

ConversionError::ConversionError(std::string_view text)
    : InputError("'" + std::string(text) + "' is not a valid floating point value") {}

namespace {

// A value rounded to a number of significant digits: |value| = d1.d2d3... x 10^Exponent.
struct Decimal {
    bool Negative = false;
    std::string Digits; // exactly the requested number of significant digits
    int Exponent = 0;
};

// Rounds |value| (finite, non-zero) to `digits` significant digits. std::to_chars rounds the
// exact binary value correctly, so a carry (9.99..95 -> 10.0) shows up in the exponent.
Decimal RoundSignificant(double value, int digits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, digits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    Decimal decimal;
    decimal.Negative = std::signbit(value);
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            decimal.Digits.push_back(text[i]);
        }
    }
    int exponent = 0;
    std::size_t i = e + 1;
    const bool negativeExponent = text[i] == '-';
    ++i; // to_chars always writes the exponent sign
    std::from_chars(text.data() + i, text.data() + text.size(), exponent);
    decimal.Exponent = negativeExponent ? -exponent : exponent;
    return decimal;
}

std::string NonFinite(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

// Significant digits d1d2... (no trailing zeros) times 10^exponent in the general format's
// notation: plain for 1e-4 <= |v| < 1e15, otherwise "1.5E16" / "5E-5".
std::string LayOut(const std::string &digits, int exponent) {
    const int count = static_cast<int>(digits.size());
    std::string text;
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            text += "0.";
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else if (count <= exponent + 1) {
            text += digits;
            text.append(static_cast<std::size_t>(exponent + 1 - count), '0');
        } else {
            const std::size_t split = static_cast<std::size_t>(exponent) + 1;
            text += digits.substr(0, split);
            text += '.';
            text += digits.substr(split);
        }
        return text;
    }
    text += digits[0];
    if (count > 1) {
        text += '.';
        text += digits.substr(1);
    }
    text += 'E';
    text += std::to_string(exponent);
    return text;
}

} // namespace

std::string FormatGeneral(double value) {
    if (!std::isfinite(value)) {
        return NonFinite(value);
    }
    if (value == 0) {
        return "0";
    }
    Decimal decimal = RoundSignificant(value, 15);
    while (decimal.Digits.size() > 1 && decimal.Digits.back() == '0') {
        decimal.Digits.pop_back();
    }
    return (decimal.Negative ? "-" : "") + LayOut(decimal.Digits, decimal.Exponent);
}

std::string FormatShortest(double value) {
    if (!std::isfinite(value)) {
        return NonFinite(value);
    }
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    // Without a precision, to_chars writes the fewest digits that read back to the value.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            digits.push_back(text[i]);
        }
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
    if (text[e + 1] == '-') {
        exponent = -exponent;
    }
    return (std::signbit(value) ? "-" : "") + LayOut(digits, exponent);
}

std::string FormatScientific10(double value) {
    if (!std::isfinite(value)) {
        return NonFinite(value);
    }
    if (value == 0) {
        return "0.000000000E+0"; // also for -0: a zero density carries no sign
    }
    const Decimal decimal = RoundSignificant(value, 10);
    std::string text = decimal.Negative ? "-" : "";
    text += decimal.Digits[0];
    text += '.';
    text += decimal.Digits.substr(1);
    text += decimal.Exponent < 0 ? "E-" : "E+";
    text += std::to_string(decimal.Exponent < 0 ? -decimal.Exponent : decimal.Exponent);
    return text;
}

std::string FormatFixed9(double value) {
    if (!std::isfinite(value)) {
        return NonFinite(value);
    }
    if (std::fabs(value) < 1) {
        // Below 1 the nine decimals are the tighter limit: one rounding to 9 decimals.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                          std::chars_format::fixed, 9);
        std::string text(buffer, static_cast<std::size_t>(result.ptr - buffer));
        if (value < 0 && text.find_first_not_of("0.") != std::string::npos) {
            text.insert(0, 1, '-');
        }
        return text;
    }
    // From 1 upwards the ten significant digits are the tighter limit (at most 9 decimals).
    const Decimal decimal = RoundSignificant(value, 10);
    const std::size_t integerDigits = static_cast<std::size_t>(decimal.Exponent) + 1;
    std::string text = decimal.Negative ? "-" : "";
    if (integerDigits >= decimal.Digits.size()) {
        text += decimal.Digits;
        text.append(integerDigits - decimal.Digits.size(), '0');
        text += ".000000000";
        return text;
    }
    text += decimal.Digits.substr(0, integerDigits);
    text += '.';
    std::string fraction = decimal.Digits.substr(integerDigits);
    fraction.append(9 - fraction.size(), '0');
    text += fraction;
    return text;
}

double ParseNumber(std::string_view text) {
    // Blanks around the number are tolerated, as the platform conversion did; anything else
    // must match [sign] digits [. digits] [e|E [sign] digits] with at least one mantissa digit.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == ' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == ' ') {
        --end;
    }
    const std::string_view body = text.substr(begin, end - begin);
    std::size_t i = 0;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
        negative = body[i] == '-';
        ++i;
    }
    const std::size_t mantissaBegin = i;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t mantissaDigits = 0;
    // Decimal order of the first non-zero digit, to tell underflow from overflow.
    std::int64_t order = 0;
    bool seenNonZero = false;
    while (i < body.size() && isDigit(body[i])) {
        if (body[i] != '0') {
            seenNonZero = true;
        }
        if (seenNonZero) {
            ++order;
        }
        ++mantissaDigits;
        ++i;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && isDigit(body[i])) {
            if (body[i] != '0') {
                seenNonZero = true;
            }
            if (!seenNonZero) {
                --order;
            }
            ++mantissaDigits;
            ++i;
        }
    }
    if (mantissaDigits == 0) {
        throw ConversionError(text);
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            negativeExponent = body[i] == '-';
            ++i;
        }
        std::int64_t exponent = 0;
        std::size_t exponentDigits = 0;
        while (i < body.size() && isDigit(body[i])) {
            if (exponent < 1000000000) {
                exponent = exponent * 10 + (body[i] - '0');
            }
            ++exponentDigits;
            ++i;
        }
        if (exponentDigits == 0) {
            throw ConversionError(text);
        }
        order += negativeExponent ? -exponent : exponent;
    }
    if (i != body.size()) {
        throw ConversionError(text);
    }
    double value = 0;
    const char *first = body.data() + mantissaBegin;
    const char *last = body.data() + body.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        if (order > 0) {
            throw ConversionError(text); // too large for a double
        }
        value = 0; // below the smallest denormal: the value is zero
    } else if (result.ec != std::errc() || result.ptr != last) {
        throw ConversionError(text);
    }
    return negative ? -value : value;
}

} // namespace veltrane
