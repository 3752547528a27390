#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "io/numtext.h"

namespace veltrane {
namespace {

struct FormatCase {
    double Value;
    const char *Text;
};

void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.Text;
}

class FormatGeneralTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatGeneralTest, WritesExpectedText) {
    EXPECT_EQ(FormatGeneral(GetParam().Value), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatGeneralTest,
    testing::Values(
        FormatCase{0.0, "0"}, FormatCase{-0.0, "0"}, FormatCase{636.0, "636"}, FormatCase{6.0, "6"},
        FormatCase{1e10, "10000000000"}, FormatCase{1e16, "1E16"}, FormatCase{0.067, "0.067"},
        FormatCase{0.7437, "0.7437"}, FormatCase{4.774, "4.774"}, FormatCase{1.17, "1.17"},
        FormatCase{0.00005, "5E-5"}, FormatCase{-1.5e-7, "-1.5E-7"}, FormatCase{-42.25, "-42.25"},
        // thresholds of the plain notation
        FormatCase{1e-4, "0.0001"}, FormatCase{9.9999e-5, "9.9999E-5"},
        FormatCase{1.25e-4, "0.000125"}, FormatCase{1e15, "1E15"},
        FormatCase{999999999999999.0, "999999999999999"},
        FormatCase{123456789012345.0, "123456789012345"}, FormatCase{1.5e15, "1.5E15"},
        FormatCase{2.5e300, "2.5E300"},
        // rounding to 15 significant digits, with carry into the exponent
        FormatCase{0.1 + 0.2, "0.3"}, FormatCase{1.0 / 3.0, "0.333333333333333"},
        FormatCase{2.0 / 3.0, "0.666666666666667"}, FormatCase{9.9999999999999999e14, "1E15"},
        FormatCase{0.99999999999999999, "1"}, FormatCase{10.000000000000002, "10"},
        FormatCase{10.1, "10.1"}, FormatCase{1000.005, "1000.005"},
        FormatCase{std::numeric_limits<double>::infinity(), "INF"},
        FormatCase{std::numeric_limits<double>::quiet_NaN(), "NAN"}));

class FormatScientific10Test : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatScientific10Test, WritesExpectedText) {
    EXPECT_EQ(FormatScientific10(GetParam().Value), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatScientific10Test,
                         testing::Values(FormatCase{0.0, "0.000000000E+0"},
                                         FormatCase{-0.0, "0.000000000E+0"},
                                         FormatCase{1e16, "1.000000000E+16"},
                                         FormatCase{3766.9226570061, "3.766922657E+3"},
                                         FormatCase{0.00025, "2.500000000E-4"},
                                         FormatCase{1.0, "1.000000000E+0"},
                                         FormatCase{-1.5e-7, "-1.500000000E-7"},
                                         FormatCase{9.9999999999e5, "1.000000000E+6"},
                                         FormatCase{-9.99999999996e-3, "-1.000000000E-2"},
                                         FormatCase{1.23456789049e-300, "1.234567890E-300"},
                                         FormatCase{4.9406564584124654e-324, "4.940656458E-324"}));

class FormatFixed9Test : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatFixed9Test, WritesExpectedText) {
    EXPECT_EQ(FormatFixed9(GetParam().Value), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatFixed9Test,
    testing::Values(FormatCase{0.56, "0.560000000"}, FormatCase{1.1245192307692, "1.124519231"},
                    FormatCase{0.9187436344602, "0.918743634"},
                    FormatCase{12.3456789, "12.345678900"}, FormatCase{0.0, "0.000000000"},
                    FormatCase{-0.0, "0.000000000"}, FormatCase{-0.25, "-0.250000000"},
                    FormatCase{-1.1245192307692, "-1.124519231"},
                    // a negative value that rounds to zero carries no sign
                    FormatCase{-4e-10, "0.000000000"}, FormatCase{6e-10, "0.000000001"},
                    // rounding carries
                    FormatCase{0.9999999996, "1.000000000"},
                    FormatCase{9.99999999951, "10.000000000"},
                    // ten significant digits bind from 10 upwards
                    FormatCase{123456.123456789, "123456.123500000"},
                    FormatCase{12345678901.5, "12345678900.000000000"},
                    FormatCase{1e20, "100000000000000000000.000000000"}));

struct ParseCase {
    const char *Text;
    double Value;
};

void PrintTo(const ParseCase &c, std::ostream *os) {
    *os << '"' << c.Text << '"';
}

class ParseAcceptTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseAcceptTest, ReturnsValue) {
    EXPECT_EQ(ParseNumber(GetParam().Text), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseAcceptTest,
    testing::Values(ParseCase{"10", 10.0}, ParseCase{"1E16", 1e16}, ParseCase{"1e16", 1e16},
                    ParseCase{"-5", -5.0}, ParseCase{"+5", 5.0}, ParseCase{".5", 0.5},
                    ParseCase{"5.", 5.0}, ParseCase{"1.5e-3", 1.5e-3}, ParseCase{"1.5E+3", 1500.0},
                    ParseCase{"0.067", 0.067}, ParseCase{"10000000000", 1e10},
                    ParseCase{"007", 7.0}, ParseCase{"0", 0.0}, ParseCase{"-0.0", 0.0},
                    ParseCase{"0.0", 0.0}, ParseCase{" 12.5", 12.5}, ParseCase{"12.5  ", 12.5},
                    ParseCase{"  -3e2  ", -300.0}, ParseCase{"1e-400", 0.0},
                    ParseCase{"4e-320", 4e-320}, ParseCase{"0e999999", 0.0},
                    ParseCase{"1.7976931348623157e308", 1.7976931348623157e308}));

class ParseRejectTest : public testing::TestWithParam<const char *> {};

TEST_P(ParseRejectTest, ThrowsConversionErrorNamingTheText) {
    const std::string text = GetParam();
    try {
        ParseNumber(text);
        FAIL() << "accepted '" << text << "'";
    } catch (const ConversionError &error) {
        EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid floating point value");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseRejectTest,
                         testing::Values("", " ", "  ", "abc", "1a", "a1", "-", "+", ".", "-.",
                                         "e5", "1e", "1e+", "1E-", "inf", "-inf", "INF", "nan",
                                         "NaN", "infinity", "0x10", "0x1p3", "1,5", "1.2.3",
                                         "1e5.5", "--5", "+-5", "5-", "1 000", "\t5", "5\n",
                                         "1e400", "-1e400", "1e99999999999999999999",
                                         "\xEF\xBC\x91"));

TEST(ParseNumberTest, NegativeZeroKeepsItsSign) {
    EXPECT_TRUE(std::signbit(ParseNumber("-0")));
    EXPECT_TRUE(std::signbit(ParseNumber("-1e-400")));
}

TEST(FormatRoundTripTest, GeneralTextParsesBackToTheRoundedValue) {
    // The general format is what fields receive, so it must read back through ParseNumber.
    for (const double value : {1e16, 1e10, 0.067, 300.0, 0.00005, -1.5e-7, 6.02214076e23}) {
        EXPECT_EQ(ParseNumber(FormatGeneral(value)), value) << FormatGeneral(value);
    }
}

class FormatShortestTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatShortestTest, WritesTheShortestTextThatReadsBack) {
    const FormatCase &c = GetParam();
    EXPECT_EQ(FormatShortest(c.Value), c.Text);
    const double back = ParseNumber(FormatShortest(c.Value));
    EXPECT_EQ(back, c.Value);
    EXPECT_EQ(std::signbit(back), std::signbit(c.Value));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatShortestTest,
    testing::Values(FormatCase{0.0, "0"}, FormatCase{-0.0, "-0"}, FormatCase{300.0, "300"},
                    FormatCase{0.33, "0.33"}, FormatCase{4.73, "4.73"}, FormatCase{1e16, "1E16"},
                    FormatCase{1e10, "10000000000"}, FormatCase{1500.0, "1500"},
                    FormatCase{1e-5, "1E-5"}, FormatCase{0.001, "0.001"},
                    FormatCase{-2.5e-7, "-2.5E-7"}, FormatCase{1e15, "1E15"},
                    FormatCase{999999999999999.0, "999999999999999"}, FormatCase{1e-4, "0.0001"},
                    // digits FormatGeneral's 15 would lose
                    FormatCase{0.1 + 0.2, "0.30000000000000004"},
                    FormatCase{1.0 / 3.0, "0.3333333333333333"}, FormatCase{1000.005, "1000.005"},
                    FormatCase{1234567890123456.7, "1.2345678901234568E15"},
                    FormatCase{4.9406564584124654e-324, "5E-324"},
                    FormatCase{1.7976931348623157e308, "1.7976931348623157E308"}));
std::size_t SignificantDigits(const std::string &text) {
    const std::string mantissa = text.substr(0, text.find_first_of("eE"));
    std::string digits;
    for (const char c : mantissa) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) {
            digits += c;
        }
    }
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    return digits.size();
}

TEST(FormatShortestRoundTripTest, FittedValuesKeepEveryBitWithNoDigitMore) {
    // Values a fit produces: every bit survives, with no digit more than needed.
    double value = 1.234567e13;
    for (int i = 0; i < 200; ++i) {
        value = std::nextafter(value * 1.37, 1e300);
        const std::string text = FormatShortest(value);
        ASSERT_EQ(ParseNumber(text), value) << text;
        // As many significant digits as the shortest round trip of std::to_chars.
        char buffer[64];
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        const std::string shortest(buffer, end);
        EXPECT_EQ(SignificantDigits(text), SignificantDigits(shortest)) << text << " " << shortest;
    }
}

} // namespace
} // namespace veltrane
