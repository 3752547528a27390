#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calculation.h"
#include "fermidirac.h"
#include "numtext.h"
#include "presets.h"
#include "randominputs.h"

namespace veltrane {
namespace {

class Collector : public SweepPublisher {
  public:
    std::vector<SampleType> Types;
    std::vector<double> Progresses;
    std::vector<ResultRecord> Rows;
    int Completions = 0;
    void Classification(SampleType type) override { Types.push_back(type); }
    void Progress(double temperature, double, double) override {
        Progresses.push_back(temperature);
    }
    void Row(const ResultRecord &record) override { Rows.push_back(record); }
    void Completion() override { ++Completions; }
};

RunInputs Sample(std::string start, std::string end, std::string step,
                 std::vector<DopantEntry> donors, std::vector<DopantEntry> acceptors,
                 CarrierStatistics statistics) {
    RunInputs inputs = ExampleInputs(); // silicon
    inputs.Parameters.Start = std::move(start);
    inputs.Parameters.End = std::move(end);
    inputs.Parameters.Step = std::move(step);
    inputs.Donors = std::move(donors);
    inputs.Acceptors = std::move(acceptors);
    inputs.Statistics = statistics;
    return inputs;
}

RunInputs GalliumArsenide(RunInputs inputs) {
    ApplyMaterial(*FindMaterial("GaAs"), inputs.Parameters);
    return inputs;
}

// (2/sqrt(pi)) * integral of sqrt(e) / (1 + exp(e - eta)), by Simpson's rule over e = u^2
// (which takes away the root's kink): an independent check of the library's values.
double IntegratedHalf(double eta) {
    const double top = std::sqrt(std::max(eta, 0.0) + 60);
    const int steps = 200000;
    const double h = top / steps;
    auto f = [&](double u) { return 2 * u * u / (1 + std::exp(u * u - eta)); };
    double sum = f(0) + f(top);
    for (int i = 1; i < steps; ++i) {
        sum += f(i * h) * (i % 2 ? 4 : 2);
    }
    return sum * h / 3 * 2 / std::sqrt(3.141592653589793);
}

TEST(FermiDiracHalfTest, KnownValuesAndLimits) {
    EXPECT_NEAR(FermiDiracHalf(0), 0.765147024625408, 1e-15);
    for (const double eta : {-10.0, -2.0, -0.5, 1.0, 3.0, 12.0, 35.0}) {
        EXPECT_NEAR(FermiDiracHalf(eta) / IntegratedHalf(eta), 1, 1e-10) << eta;
    }
    // Non-degenerate limit: e^eta, exactly below -40 (the subnormal tail included), and the
    // library joins it there without a step.
    for (const double eta : {-40.5, -100.0, -745.0}) {
        EXPECT_EQ(FermiDiracHalf(eta), std::exp(eta)) << eta;
    }
    EXPECT_GT(FermiDiracHalf(-740), 0);
    EXPECT_NEAR(FermiDiracHalf(-40) / std::exp(-40), 1, 1e-15);
    EXPECT_NEAR(FermiDiracHalf(-40) / FermiDiracHalf(std::nextafter(-40.0, -41.0)), 1, 1e-14);
    // Degenerate limit: eta^1.5 / Gamma(2.5) (1 + pi^2 / (8 eta^2) + ...).
    for (const double eta : {100.0, 1000.0, 1e6}) {
        const double leading = std::pow(eta, 1.5) / std::tgamma(2.5);
        const double sommerfeld = 1 + 3.141592653589793 * 3.141592653589793 / (8 * eta * eta);
        EXPECT_NEAR(FermiDiracHalf(eta) / (leading * sommerfeld), 1, 1e-7) << eta;
    }
    // Past the double range the density is +inf, and GSL's handler must not abort.
    EXPECT_EQ(FermiDiracHalf(1e300), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(FermiDiracHalf(std::nan(""))));
}

TEST(FermiDiracHalfTest, CheapBoundsHoldTheLibrarysValue) {
    // The fast sweep decides passes on these bounds: they must enclose, tightly, every value
    // the full pass would compute.
    std::mt19937_64 random(7);
    std::vector<double> etas = {-3.0, std::nextafter(-40.0, 0.0), -40.0, -8.0, -3.5, -20.0};
    for (int i = 0; i < 200000; ++i) {
        etas.push_back(std::uniform_real_distribution<double>(-42, -3)(random));
    }
    for (const double eta : etas) {
        const std::optional<detail::HalfBounds> bounds = detail::CheapHalfBounds(eta);
        ASSERT_TRUE(bounds) << eta;
        const double value = FermiDiracHalf(eta);
        ASSERT_LE(bounds->Low, value) << eta;
        ASSERT_GE(bounds->High, value) << eta;
        ASSERT_LT((bounds->High - bounds->Low) / value, 3e-13) << eta;
    }
    EXPECT_FALSE(detail::CheapHalfBounds(-2.99));
    EXPECT_FALSE(detail::CheapHalfBounds(std::nan("")));
}

TEST(FermiDiracSweepTest, NonDegenerateSamplesGiveBoltzmannsNumbers) {
    // Up to 600 K: beyond it intrinsic silicon's level comes within 6 kT of the bands, where
    // the two statistics part by more than 1e-3.
    const std::vector<RunInputs> samples = {
        Sample("30", "600", "10", {{"Sb", "39", "1E16"}}, {{"B", "45", "1E10"}},
               CarrierStatistics::Boltzmann),
        Sample("50", "600", "25", {}, {{"B", "45", "1E15"}}, CarrierStatistics::Boltzmann),
        // Equal totals: the search replaces the closed intrinsic formulas.
        Sample("200", "800", "50", {}, {}, CarrierStatistics::Boltzmann),
    };
    for (std::size_t k = 0; k < samples.size(); ++k) {
        RunInputs fermi = samples[k];
        fermi.Statistics = CarrierStatistics::FermiDirac;
        Collector b;
        Collector f;
        CalculateCarriers(samples[k], b);
        CalculateCarriers(fermi, f);
        ASSERT_EQ(f.Types, b.Types) << k;
        ASSERT_EQ(f.Rows.size(), b.Rows.size()) << k;
        for (std::size_t i = 0; i < b.Rows.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(k) + " T " +
                         std::to_string(b.Rows[i].Temperature));
            EXPECT_EQ(f.Rows[i].Temperature, b.Rows[i].Temperature);
            EXPECT_EQ(f.Rows[i].BandGap, b.Rows[i].BandGap);
            EXPECT_NEAR(f.Rows[i].ElectronDensity / b.Rows[i].ElectronDensity, 1, 1e-3);
            EXPECT_NEAR(f.Rows[i].HoleDensity / b.Rows[i].HoleDensity, 1, 1e-3);
            EXPECT_NEAR(f.Rows[i].FermiLevel / b.Rows[i].FermiLevel, 1, 1e-3);
        }
    }
}

TEST(FermiDiracSweepTest, HeavyDopingPutsTheLevelInsideABand) {
    struct Case {
        const char *Name;
        RunInputs Inputs;
        bool InConductionBand;
    };
    const Case cases[] = {
        {"Si Sb 1e21", Sample("300", "300", "1", {{"Sb", "39", "1E21"}}, {}, {}), true},
        {"GaAs Zn 5e20", GalliumArsenide(Sample("300", "300", "1", {}, {{"Zn", "24", "5E20"}}, {})),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        RunInputs fermi = c.Inputs;
        fermi.Statistics = CarrierStatistics::FermiDirac;
        Collector b;
        Collector f;
        CalculateCarriers(c.Inputs, b);
        CalculateCarriers(fermi, f);
        ASSERT_EQ(f.Rows.size(), 1u);
        const ResultRecord &row = f.Rows[0];
        if (c.InConductionBand) {
            EXPECT_GT(row.FermiLevel, row.BandGap);
        } else {
            EXPECT_LT(row.FermiLevel, 0);
        }
        // Boltzmann's search cannot leave the gap, so its majority density stops at the band's
        // effective density of states.
        EXPECT_GE(b.Rows[0].FermiLevel, 0);
        EXPECT_LE(b.Rows[0].FermiLevel, b.Rows[0].BandGap);
    }
}

// Demands that the fast sweep publish exactly, bit for bit, what the plain loop publishes.
void ExpectFastMatchesReference(const RunInputs &inputs) {
    Collector fast;
    Collector reference;
    CalculateCarriers(inputs, fast);
    CalculateCarriersReference(inputs, reference);
    ASSERT_EQ(fast.Types, reference.Types);
    ASSERT_EQ(fast.Completions, 1);
    ASSERT_EQ(reference.Completions, 1);
    ASSERT_EQ(fast.Progresses, reference.Progresses);
    ASSERT_EQ(fast.Rows.size(), reference.Rows.size());
    ASSERT_FALSE(fast.Rows.empty());
    for (std::size_t i = 0; i < fast.Rows.size(); ++i) {
        ASSERT_EQ(0, std::memcmp(&fast.Rows[i], &reference.Rows[i], sizeof(ResultRecord)))
            << "row " << i << " at T = " << reference.Rows[i].Temperature << ": Ef "
            << fast.Rows[i].FermiLevel << " vs " << reference.Rows[i].FermiLevel;
    }
}

TEST(FermiDiracSweepTest, FastSweepMatchesTheReferenceOnFixedSamples) {
    const CarrierStatistics fd = CarrierStatistics::FermiDirac;
    ExpectFastMatchesReference(Sample("1", "1000", "0.5",
                                      {{"Sb", "39", "1E16"}, {"P", "45", "3E15"}},
                                      {{"B", "45", "1E15"}, {"Al", "57", "2E14"}}, fd));
    ExpectFastMatchesReference(Sample("1", "1000", "1", {{"Sb", "39", "1E21"}}, {}, fd));
    ExpectFastMatchesReference(
        GalliumArsenide(Sample("1", "1000", "1", {}, {{"Zn", "24", "5E20"}}, fd)));
    ExpectFastMatchesReference(Sample("1", "1000", "7", {}, {}, fd));
    ExpectFastMatchesReference(
        Sample("0.01", "3", "0.01", {{"P", "45", "1E18"}}, {{"B", "45", "1E18"}}, fd));
}

TEST(FermiDiracSweepTest, FastSweepMatchesTheReferenceOnRandomInputs) {
    // Material parameters, dopant mixes and temperatures across and beyond physical ranges,
    // with densities up to far past degeneracy.
    std::mt19937_64 random(1221);
    for (int round = 0; round < 120; ++round) {
        RunInputs inputs = RandomRunInputs(random, 23);
        inputs.Statistics = CarrierStatistics::FermiDirac;
        const ParameterTexts &p = inputs.Parameters;
        SCOPED_TRACE("round " + std::to_string(round) + " start " + p.Start + " step " + p.Step);
        ExpectFastMatchesReference(inputs);
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace veltrane
