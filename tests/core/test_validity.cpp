#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/calculation.h"
#include "physics/validity.h"

namespace veltrane {
namespace {

// A row at temperature t whose level lies `fromEc` eV below a 1.1 eV gap's conduction band.
ResultRecord Row(double t, double fromEc, double gap = 1.1) {
    return {t, 1, 1, gap - fromEc, gap};
}

struct WatchCase {
    const char *Name;
    CarrierStatistics Statistics;
    std::vector<ResultRecord> Rows;
    std::vector<Warning> Expected;
};

// At 100 K, 3 kT is 25.9 meV; at 300 K, 77.6 meV.
TEST(ValidityWatchTest, NamesEachRangeWhereTheRowsAreNotValid) {
    const std::string advice = "; use Fermi-Dirac statistics";
    constexpr WarningKind kValidity = WarningKind::BoltzmannValidity;
    const WatchCase cases[] = {
        {"inside the gap", CarrierStatistics::Boltzmann, {Row(100, 0.5), Row(300, 0.5)}, {}},
        {"one range",
         CarrierStatistics::Boltzmann,
         {Row(100, 0.5), Row(200, 0.01), Row(300, -0.01), Row(400, 0.5)},
         {{kValidity,
           "Boltzmann statistics is not valid from 200 K to 300 K: the Fermi level reaches the "
           "conduction band" +
               advice}}},
        {"single temperatures and two ranges",
         CarrierStatistics::Boltzmann,
         {Row(100, 0.02), Row(200, 0.5), Row(300, 0.05), Row(400, 0.06), Row(500, 0.5)},
         {{kValidity,
           "Boltzmann statistics is not valid at 100 K and from 300 K to 400 K: the Fermi "
           "level reaches the conduction band" +
               advice}}},
        {"valence band",
         CarrierStatistics::Boltzmann,
         {Row(100, 1.09), Row(200, 1.12)},
         {{kValidity,
           "Boltzmann statistics is not valid from 100 K to 200 K: the Fermi level reaches the "
           "valence band" +
               advice}}},
        {"Fermi-Dirac holds in the band",
         CarrierStatistics::FermiDirac,
         {Row(100, -0.1), Row(200, 1.2)},
         {}},
        {"negative gap under either statistics",
         CarrierStatistics::FermiDirac,
         {Row(1000, 0.3, 0.5), Row(2000, -0.1, -0.2), Row(3000, -0.2, -0.5)},
         {{WarningKind::NegativeBandGap,
           "The band gap is negative from 2000 K to 3000 K: the Varshni form is used far outside "
           "its range"}}},
        {"many ranges are cut short",
         CarrierStatistics::Boltzmann,
         {Row(10, 0), Row(20, 0.5), Row(30, 0), Row(40, 0.5), Row(50, 0), Row(60, 0.5), Row(70, 0),
          Row(80, 0.5), Row(90, 0), Row(100, 0.5), Row(110, 0)},
         {{kValidity,
           "Boltzmann statistics is not valid at 10 K, at 30 K, at 50 K, at 70 K and in 2 more "
           "ranges: the Fermi level reaches the conduction band" +
               advice}}},
        {"both bands and a negative gap, in that order",
         CarrierStatistics::Boltzmann,
         {Row(100, 0.01), Row(200, 1.09), Row(300, 0.3, -0.1)},
         {{kValidity,
           "Boltzmann statistics is not valid at 100 K: the Fermi level reaches the conduction "
           "band" +
               advice},
          {kValidity,
           "Boltzmann statistics is not valid from 200 K to 300 K: the Fermi level reaches "
           "the valence band" +
               advice},
          {WarningKind::NegativeBandGap,
           "The band gap is negative at 300 K: the Varshni form is used far outside its range"}}},
    };
    for (const WatchCase &c : cases) {
        ValidityWatch watch(c.Statistics);
        for (const ResultRecord &row : c.Rows) {
            watch.Observe(row);
        }
        EXPECT_EQ(watch.Warnings(), c.Expected) << c.Name;
    }
}

} // namespace
} // namespace veltrane
