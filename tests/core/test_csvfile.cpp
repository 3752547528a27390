#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/csvfile.h"

namespace veltrane {
namespace {

// The table of the silicon example at two temperatures, as the results table shows them.
TEST(ComposeCsv, HeaderThenOneLinePerRecordInTableFormats) {
    const std::vector<ResultRecord> records{
        {300, 9.968514647e15, 3.766922657e3, 0.918743634, 1.124519231},
        {10, 0, 1e-300, 0.5, 1.17},
    };
    EXPECT_EQ(ComposeCsv(records),
              "Temperature[K],Density of free electrons[cm^-3],Density of free holes[cm^-3],"
              "Fermi energy level[eV],Energy bandgap[eV]\n"
              "300,9.968514647E+15,3.766922657E+3,0.918743634,1.124519231\n"
              "10,0.000000000E+0,1.000000000E-300,0.500000000,1.170000000\n");
}

TEST(ComposeCsv, NoRecordsGiveTheHeaderAlone) {
    EXPECT_EQ(ComposeCsv({}), std::string(kCsvHeader));
}

} // namespace
} // namespace veltrane
