#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/measured.h"

namespace veltrane {
namespace {

struct Good {
    const char *Name;
    std::string Text;
    std::vector<MeasuredPoint> Points;
    bool HasSigma;
};

TEST(MeasuredData, ReadsEverySeparatorHeaderCommentAndLineEnd) {
    const std::vector<Good> cases = {
        {"commas with sigma",
         "40, 5.8e11, 1.7e10\n50,1.8E13,5.5e11\n",
         {{40, 5.8e11, 1.7e10}, {50, 1.8e13, 5.5e11}},
         true},
        {"tabs and spaces",
         "40\t5.8e11\n  50    1.8e13  \n",
         {{40, 5.8e11, 0}, {50, 1.8e13, 0}},
         false},
        {"header, comments, blanks, CR LF",
         "# Hall run 3\r\nT[K], n[cm^-3]\r\n\r\n   \r\n# more\r\n300, 1e15\r\n",
         {{300, 1e15, 0}},
         false},
        {"header after comments, UTF-8 sigma",
         "# x\n\nT\tn\t\xCF\x83\n10\t2\t0.5",
         {{10, 2, 0.5}},
         true},
        {"byte-order mark and no final line end",
         "\xEF\xBB\xBF"
         "77 3e14",
         {{77, 3e14, 0}},
         false},
        {"exponent forms and a plus sign", "+1.5E2 1e+15\n", {{150, 1e15, 0}}, false},
    };
    for (const Good &c : cases) {
        SCOPED_TRACE(c.Name);
        const MeasuredData data = ParseMeasuredData(c.Text, "m.txt");
        EXPECT_EQ(data.HasSigma, c.HasSigma);
        ASSERT_EQ(data.Points.size(), c.Points.size());
        for (std::size_t i = 0; i < c.Points.size(); ++i) {
            EXPECT_EQ(data.Points[i].Temperature, c.Points[i].Temperature);
            EXPECT_EQ(data.Points[i].Density, c.Points[i].Density);
            EXPECT_EQ(data.Points[i].Sigma, c.Points[i].Sigma);
        }
    }
}

TEST(MeasuredData, RefusesWithTheFileAndTheLine) {
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {"40 5e11\n\n# c\n50 -1e12\n", "measured.txt line 4: the density is not a positive number"},
        {"40 0\n", "measured.txt line 1: the density is not a positive number"},
        {"0 1e12\n", "measured.txt line 1: the temperature is not a positive number"},
        {"-3 1e12\n", "measured.txt line 1: the temperature is not a positive number"},
        {"40 1e12 0\n", "measured.txt line 1: the uncertainty is not a positive number"},
        {"40 1e12\n50 1e1x\n", "measured.txt line 2: the density '1e1x' is not a number"},
        // Only the first line may be a header.
        {"T n\nT n\n", "measured.txt line 2: the temperature 'T' is not a number"},
        {"40 1e12\nT n\n", "measured.txt line 2: the temperature 'T' is not a number"},
        {"40\n",
         "measured.txt line 1: expected 2 or 3 fields (T, density and optionally sigma), found 1"},
        {"40 1 2 3\n",
         "measured.txt line 1: expected 2 or 3 fields (T, density and optionally sigma), found 4"},
        {"40,,1e12\n", "measured.txt line 1: a field is empty (two separators in a row)"},
        {"40, 1e12,\n", "measured.txt line 1: a field is empty (two separators in a row)"},
        {"40 1e12 1e10\n50 2e12\n", "measured.txt line 2: no uncertainty, but line 1 has one (give "
                                    "it on every line or on none)"},
        {"40 1e12\n\n50 2e12 1e10\n", "measured.txt line 3: an uncertainty, but line 1 has none "
                                      "(give it on every line or on none)"},
        // A first line of words is a header; later ones are errors.
        {"40 1e12\n1e999 1e12\n", "measured.txt line 2: the temperature '1e999' is not a number"},
        {"40 1e12\nnan 1e12\n", "measured.txt line 2: the temperature 'nan' is not a number"},
        // A first line with a number in it is a point, typo or not.
        {"inf 1e12\n", "measured.txt line 1: the temperature 'inf' is not a number"},
        {"30, 9.156244e+1O, 2.747e+09\n40, 9.79e+12, 2.9e+11\n",
         "measured.txt line 1: the density '9.156244e+1O' is not a number"},
        {"# T[K], n[cm^-3]\n\nT1 3e14\n",
         "measured.txt line 3: the temperature 'T1' is not a number"},
        {"40K 5e11 1e10\n", "measured.txt line 1: the temperature '40K' is not a number"},
        {"", "measured.txt: no measured points"},
        {"# only a comment\nT n\n", "measured.txt: no measured points"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            ParseMeasuredData(c.Text, "measured.txt");
            ADD_FAILURE() << "accepted";
        } catch (const MeasuredDataError &error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
}

TEST(MeasuredData, AMissingFileIsAMeasuredDataError) {
    EXPECT_THROW(ReadMeasuredData("/nonexistent/measured.txt"), MeasuredDataError);
}

} // namespace
} // namespace veltrane
