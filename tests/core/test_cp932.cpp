#include <gtest/gtest.h>

#include <stdexcept>

#include "io/cp932.h"

namespace veltrane {
namespace {

TEST(Cp932, ConvertsBothWays) {
    struct Case {
        const char *Utf8, *Cp932;
    };
    for (const Case c : {Case{"", ""}, Case{"C:\\x ~", "C:\\x ~"}, Case{"\u03b1", "\x83\xBF"},
                         Case{"\u22bf", "\x87\x99"}, Case{"\uff71", "\xB1"},
                         Case{"\u30b7\u30ea\u30b3\u30f3", "\x83\x56\x83\x8A\x83\x52\x83\x93"}}) {
        EXPECT_EQ(Utf8ToCp932(c.Utf8), c.Cp932);
        EXPECT_EQ(Cp932ToUtf8(c.Cp932), c.Utf8);
    }
}

TEST(Cp932, RefusesWhatItCannotConvert) {
    EXPECT_THROW(Utf8ToCp932("\u20ac"), std::runtime_error);
    EXPECT_THROW(Utf8ToCp932("a\xC3"), std::runtime_error);
    EXPECT_THROW(Cp932ToUtf8("\x80"), std::runtime_error);
    EXPECT_THROW(Cp932ToUtf8("ab\x83"), std::runtime_error);
}

} // namespace
} // namespace veltrane
