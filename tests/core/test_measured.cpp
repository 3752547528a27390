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

// The columns beyond a density, as a test states them: a name, values and sigmas.
struct Expected {
    MeasuredQuantity Quantity;
    std::vector<double> Values;
    std::vector<double> Sigmas;
    std::string RawName;
};

TEST(MeasuredData, ReadsNamedColumnsUnitsSigmasAndTheRawVoltages) {
    // R_H = 1e4 U_H d / (I B) and rho = (U / I) w d / L with the keys of the raw file below.
    const double hall = 1e4 * 0.1 / (0.03 * 0.3);
    const double resistivity = 0.5 * 0.1 / (0.03 * 1.2);
    const struct {
        const char *Name;
        std::string Text;
        std::vector<double> Temperatures;
        bool HasDensity;
        std::string DensityName;
        std::vector<Expected> Columns;
    } cases[] = {
        {"rho and R_H with units, R_H of either sign",
         "# p-Ge\nT[K], rho[Ohm cm], R_H[cm^3/C]\n300, 2.5, 1500\n400, 0.2, -3.5\n",
         {300, 400},
         false,
         "",
         {{MeasuredQuantity::Resistivity, {2.5, 0.2}, {}, ""},
          {MeasuredQuantity::HallCoefficient, {1500, -3.5}, {}, ""}}},
        {"sigma right after a column, sigma_<name> before its column, tabs",
         "T\tsigma_R_H\tR_H\trho\t\xCF\x83\n300\t20\t-1500\t2.5\t0.05\n",
         {300},
         false,
         "",
         {{MeasuredQuantity::HallCoefficient, {-1500}, {20}, ""},
          {MeasuredQuantity::Resistivity, {2.5}, {0.05}, ""}}},
        {"names in any case, Greek letters, unit spellings and units standing apart",
         "t [K]  \xCF\x81 [\xCE\xA9\xC2\xB7"
         "cm]  Mu_H [cm\xC2\xB2/(V s)]  N_H [cm\xE2\x81\xBB\xC2\xB3]\n"
         "77 0.5 3900 1e15\n",
         {77},
         false,
         "",
         {{MeasuredQuantity::Resistivity, {0.5}, {}, ""},
          {MeasuredQuantity::HallMobility, {3900}, {}, ""},
          {MeasuredQuantity::HallDensity, {1e15}, {}, ""}}},
        {"a density beside the Hall quantities",
         "T, p, sigma_p, rho\n300, 1e15, 3e13, 4\n",
         {300},
         true,
         "p",
         {{MeasuredQuantity::Resistivity, {4}, {}, ""}}},
        {"the raw voltages with the geometry among the comments, anywhere",
         "# thickness_cm = 0.1\n# Current_A=0.03\nT  U_H[V]  sigma  U[V]\n"
         "# field_T = 0.3\n# length_cm = 1.2\n# width_cm = 0.5\n300  -0.0045  0.0001  0.25\n",
         {300},
         false,
         "",
         {{MeasuredQuantity::HallCoefficient, {-0.0045 * hall}, {0.0001 * hall}, "U_H"},
          {MeasuredQuantity::Resistivity, {0.25 * resistivity}, {}, "U"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const MeasuredData data = ParseMeasuredData(c.Text, "m.txt");
        EXPECT_EQ(data.HasDensity, c.HasDensity);
        EXPECT_EQ(data.DensityName, c.DensityName);
        EXPECT_TRUE(data.UnknownName.empty());
        ASSERT_EQ(data.Points.size(), c.Temperatures.size());
        for (std::size_t i = 0; i < c.Temperatures.size(); ++i) {
            EXPECT_EQ(data.Points[i].Temperature, c.Temperatures[i]);
            if (!c.HasDensity) {
                EXPECT_EQ(data.Points[i].Density, 0);
            }
        }
        ASSERT_EQ(data.Columns.size(), c.Columns.size());
        for (std::size_t k = 0; k < c.Columns.size(); ++k) {
            const MeasuredColumn &column = data.Columns[k];
            EXPECT_EQ(column.Quantity, c.Columns[k].Quantity) << k;
            EXPECT_EQ(column.RawName, c.Columns[k].RawName) << k;
            ASSERT_EQ(column.Values.size(), c.Columns[k].Values.size()) << k;
            ASSERT_EQ(column.Sigmas.size(), c.Columns[k].Sigmas.size()) << k;
            for (std::size_t i = 0; i < column.Values.size(); ++i) {
                EXPECT_DOUBLE_EQ(column.Values[i], c.Columns[k].Values[i]) << k;
            }
            for (std::size_t i = 0; i < column.Sigmas.size(); ++i) {
                EXPECT_DOUBLE_EQ(column.Sigmas[i], c.Columns[k].Sigmas[i]) << k;
            }
        }
    }
    const MeasuredData withDensity =
        ParseMeasuredData("T, p, sigma_p, rho\n300, 1e15, 3e13, 4\n", "m.txt");
    EXPECT_EQ(withDensity.Points[0].Density, 1e15);
    EXPECT_EQ(withDensity.Points[0].Sigma, 3e13);
    EXPECT_TRUE(withDensity.HasSigma);
    const MeasuredData raw = ParseMeasuredData(cases[4].Text, "m.txt");
    EXPECT_EQ(raw.Columns[0].RawValues, std::vector<double>{-0.0045});
    EXPECT_EQ(raw.Columns[0].RawSigmas, std::vector<double>{0.0001});
}

TEST(MeasuredData, AHeaderWithANameItDoesNotKnowIsReadByPosition) {
    const struct {
        std::string Text;
        std::string Unknown;
        std::string DensityName;
        bool HasSigma;
    } cases[] = {
        // Names of no column: the fields are T, density and sigma, as they always were.
        {"Temp, dens, err\n40, 5e11, 1e10\n", "Temp", "", true},
        {"T\tdensity\n40\t5e11\n", "density", "", false},
        {"T  n[1/m^3 ]x\n40 5e11\n", "n[1/m^3 ]x", "", false},
        // Today's headers of a density are its names and read the same way, with no note.
        {"T[K], n[cm^-3], sigma[cm^-3]\n40, 5e11, 1e10\n", "", "n", true},
        {"T p \xCF\x83\n40 5e11 1e10\n", "", "p", true},
        {"T p\n40 5e11\n", "", "p", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        const MeasuredData data = ParseMeasuredData(c.Text, "m.txt");
        EXPECT_EQ(data.UnknownName, c.Unknown);
        EXPECT_EQ(data.DensityName, c.DensityName);
        EXPECT_TRUE(data.HasDensity);
        EXPECT_TRUE(data.Columns.empty());
        EXPECT_EQ(data.HasSigma, c.HasSigma);
        ASSERT_EQ(data.Points.size(), 1u);
        EXPECT_EQ(data.Points[0].Temperature, 40);
        EXPECT_EQ(data.Points[0].Density, 5e11);
    }
}

TEST(MeasuredData, RefusesABadNamedFileWithTheLine) {
    const std::string geometry = "# current_A = 0.03\n# field_T = 0.3\n";
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {"T rho foo\n300 1 2\n",
         "m.txt line 1: unknown column 'foo': the columns are T, n or p, rho, R_H, n_H, mu_H, U_H "
         "or U, each optionally followed by its sigma"},
        {geometry + "T U_H\n300 0.001\n",
         "m.txt line 3: U_H needs the line '# thickness_cm = ...' (the sample's thickness in cm) "
         "among the file's comment lines"},
        {"# thickness_cm = 0.1\n" + geometry + "\nT U\n300 0.001\n",
         "m.txt line 5: U needs the line '# width_cm = ...' (the sample's width in cm) among the "
         "file's comment lines"},
        {"# thickness_cm = 1mm\n" + geometry + "T U_H\n300 0.001\n",
         "m.txt line 1: thickness_cm '1mm' is not a number"},
        {"# thickness_cm = 0.1\n" + geometry + "# thickness_cm = 0.1\nT U_H\n300 0.001\n",
         "m.txt line 4: thickness_cm is given twice (also on line 1)"},
        {"T rho\n300 2\n310 -1\n", "m.txt line 3: the resistivity is not a positive number"},
        {"T rho\n300 0\n", "m.txt line 2: the resistivity is not a positive number"},
        {"T R_H sigma\n300 -5 0\n",
         "m.txt line 2: the uncertainty of the Hall coefficient is not a positive number"},
        {"T mu_H sigma_mu_H\n300 3900 -2\n",
         "m.txt line 2: the uncertainty of the Hall mobility is not a positive number"},
        {"T, rho, R_H\n\n300, 1, -4e3x\n",
         "m.txt line 3: the Hall coefficient '-4e3x' is not a number"},
        {"T rho R_H\n300 1\n", "m.txt line 2: expected 3 fields (T, rho, R_H), found 2"},
        {"T rho\nT rho\n", "m.txt line 2: the temperature 'T' is not a number"},
        {"T rho rho\n", "m.txt line 1: the column rho is named twice"},
        {"T rho R_H RHO\n", "m.txt line 1: the column rho is named twice"},
        {"T rho U\n", "m.txt line 1: rho and U both give the resistivity: give one"},
        {"T U_H R_H\n", "m.txt line 1: U_H and R_H both give the Hall coefficient: give one"},
        {"T n p rho\n", "m.txt line 1: n and p both name a carrier density: give one"},
        {"T[K] rho[mOhm cm]\n", "m.txt line 1: the unit of rho is Ohm cm, not mOhm cm"},
        {"T[C], rho\n", "m.txt line 1: the unit of T is K, not C"},
        {"T, R_H, sigma[cm^3/As]\n", "m.txt line 1: the unit of sigma is cm^3/C, not cm^3/As"},
        {"T sigma rho\n", "m.txt line 1: 'sigma' must follow the column it belongs to (or be named "
                          "sigma_<column>)"},
        {"T rho sigma_mu_H\n",
         "m.txt line 1: sigma_mu_H belongs to no column: the header has no mu_H"},
        {"T rho sigma sigma_rho\n", "m.txt line 1: rho has two sigma columns"},
        {"rho R_H\n1 2\n", "m.txt line 1: no column T (the temperature in K)"},
        {"# only the header\nT, rho\n", "m.txt: no measured points"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            ParseMeasuredData(c.Text, "m.txt");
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
