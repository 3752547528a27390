#include <gtest/gtest.h>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_fermi_dirac.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "io/numtext.h"
#include "physics/calculation.h"
#include "physics/fermidirac.h"
#include "physics/presets.h"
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

// The same integral in long double by a finer rule: within about 1e-17 of the integral up to
// eta = 1000, close enough to measure the library's own deviation.
long double PreciseHalf(double eta) {
    const long double top = std::sqrt(static_cast<long double>(std::max(eta, 0.0)) + 80);
    const int steps = 40000;
    const long double h = top / steps;
    auto f = [&](long double u) {
        return 2 * u * u / (1 + std::exp(u * u - static_cast<long double>(eta)));
    };
    long double sum = f(0) + f(top);
    for (int i = 1; i < steps; ++i) {
        sum += f(i * h) * (i % 2 ? 4 : 2);
    }
    return sum * h / 3 * 2 / std::sqrt(3.14159265358979323846264338327950288L);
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

TEST(FermiDiracHalfTest, LibraryStaysWellInsideTheErrorEnvelope) {
    // The fast sweep proves its bounds of the neutral level with this envelope: GSL's own
    // estimate and its actual deviation from the integral must stay far inside it.
    gsl_set_error_handler_off();
    std::vector<double> etas;
    for (double eta = -40; eta < 30; eta += 0.0137) {
        etas.push_back(eta);
    }
    for (double eta = 30; eta < 1e200; eta *= 1.01) {
        etas.push_back(eta);
    }
    for (const double eta : etas) {
        gsl_sf_result result;
        ASSERT_EQ(gsl_sf_fermi_dirac_half_e(eta, &result), GSL_SUCCESS) << eta;
        ASSERT_EQ(result.val, FermiDiracHalf(eta)) << eta;
        ASSERT_LE(result.err / result.val * 30, detail::HalfErrorEnvelope(eta)) << eta;
    }
    for (const double eta : {-41.0, -39.5, -20.0, -3.0, -1.0, -0.2, 0.0,  0.7,   1.0,   2.5,   4.0,
                             7.0,   7.99,  8.0,   10.0, 15.0, 29.9, 30.0, 100.0, 400.0, 1000.0}) {
        const long double precise = PreciseHalf(eta);
        const double deviation =
            static_cast<double>(std::fabs((FermiDiracHalf(eta) - precise) / precise));
        EXPECT_LE(deviation * 30, detail::HalfErrorEnvelope(eta)) << eta;
    }
    // The envelope never falls as eta rises, and NaN gets the widest.
    EXPECT_LE(detail::HalfErrorEnvelope(-1e300), detail::HalfErrorEnvelope(7.9));
    EXPECT_LE(detail::HalfErrorEnvelope(7.9), detail::HalfErrorEnvelope(8));
    EXPECT_EQ(detail::HalfErrorEnvelope(std::nan("")), detail::HalfErrorEnvelope(1e300));
}

TEST(FermiDiracHalfTest, OneSidedBoundsHoldForEveryArgumentBeyond) {
    // HalfAtMost(eta) must hold every value to its left, HalfAtLeast(eta) every value to its
    // right: near neighbours (where a non-monotonic library would show), far ones, and
    // arguments across the joins of the library's ranges, the exp() tail and the subnormals.
    std::mt19937_64 random(12);
    auto uniform = [&](double low, double high) { return Uniform(random, low, high); };
    std::vector<double> etas = {-745.5, -740, -708.4, -40.0, -39.99, -3, -1, 0,
                                1,      4,    7,      7.5,   8,      10, 30, 1e6};
    for (int i = 0; i < 4000; ++i) {
        etas.push_back(uniform(-60, 60));
        etas.push_back(std::pow(10.0, uniform(-3, 12)));
        etas.push_back(uniform(-760, -690));
    }
    for (const double eta : etas) {
        const double value = FermiDiracHalf(eta);
        const double atMost = detail::HalfAtMost(eta);
        const double atLeast = detail::HalfAtLeast(eta);
        ASSERT_LE(atLeast, value) << eta;
        ASSERT_GE(atMost, value) << eta;
        if (value > 1e-300) {
            ASSERT_LT((atMost - atLeast) / value, 1e-10) << eta; // tight enough to be useful
        }
        std::vector<double> left;
        std::vector<double> right;
        double below = eta;
        double above = eta;
        for (int k = 0; k < 8; ++k) {
            below = std::nextafter(below, -INFINITY);
            above = std::nextafter(above, INFINITY);
            left.push_back(below);
            right.push_back(above);
        }
        for (const double step : {1e-12, 1e-9, 1e-6, 1e-3, 0.3, 1.0, 1.5, 30.0}) {
            left.push_back(eta - step * std::max(1.0, std::fabs(eta)));
            right.push_back(eta + step * std::max(1.0, std::fabs(eta)));
        }
        for (const double e : left) {
            ASSERT_LE(FermiDiracHalf(e), atMost) << eta << " at " << e;
        }
        for (const double e : right) {
            ASSERT_GE(FermiDiracHalf(e), atLeast) << eta << " at " << e;
        }
    }
    // No bound where the value itself is none.
    EXPECT_TRUE(std::isnan(detail::HalfAtMost(std::nan(""))));
    EXPECT_TRUE(std::isnan(detail::HalfAtLeast(std::nan(""))));
    EXPECT_EQ(detail::HalfAtMost(1e300), std::numeric_limits<double>::infinity());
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
        // Boltzmann's search reaches into the band as Fermi-Dirac's does, so that the row is
        // charge-neutral, though less far: e^eta exceeds F1/2(eta), so the classical density
        // reaches the same value sooner.
        if (c.InConductionBand) {
            EXPECT_GT(b.Rows[0].FermiLevel, b.Rows[0].BandGap);
            EXPECT_LT(b.Rows[0].FermiLevel, row.FermiLevel);
        } else {
            EXPECT_LT(b.Rows[0].FermiLevel, 0);
            EXPECT_GT(b.Rows[0].FermiLevel, row.FermiLevel);
        }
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
    // Equal and nearly equal totals, and undoped, from far below a kelvin (where the balance
    // compares logarithms) up.
    ExpectFastMatchesReference(Sample("0.05", "400", "0.25",
                                      {{"P", "45", "1E15"}, {"As", "54", "1E15"}},
                                      {{"B", "45", "2E15"}}, fd));
    ExpectFastMatchesReference(Sample("0.05", "300", "0.25", {{"P", "45", "1000000000000001"}},
                                      {{"B", "45", "1E15"}}, fd));
    ExpectFastMatchesReference(Sample("0.01", "12", "0.01", {}, {}, fd));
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

class NullPublisher : public SweepPublisher {
  public:
    void Classification(SampleType) override {}
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &) override {}
    void Completion() override {}
};

TEST(FermiDiracSweepTest, FastSweepMatchesTheReferenceInDegenerateRegimes) {
    // Levels at a band edge (eta near 0), deep inside a band and crossing an edge as the
    // temperature rises; temperatures that jump across the range, so that Newton starts far
    // from the new level; and a sweep long enough to be computed on several threads.
    const CarrierStatistics fd = CarrierStatistics::FermiDirac;
    struct Case {
        const char *Name;
        RunInputs Inputs;
    };
    const Case cases[] = {
        {"Si Sb at the band edge", Sample("1", "1000", "3", {{"Sb", "39", "3E19"}}, {}, fd)},
        {"Si P deep in the band", Sample("1", "3000", "11", {{"P", "45", "1E22"}}, {}, fd)},
        {"Si B in the valence band", Sample("1", "1000", "4", {}, {{"B", "45", "2E20"}}, fd)},
        {"GaAs compensated", GalliumArsenide(Sample("1", "1000", "2", {{"Si", "6", "2E19"}},
                                                    {{"Zn", "24", "5E18"}}, fd))},
        {"Si jumping temperatures",
         Sample("0.5", "5000", "777", {{"Sb", "39", "1E20"}}, {{"B", "45", "1E16"}}, fd)},
        {"Si parallel",
         Sample("1", "1000", "0.2", {{"Sb", "39", "5E19"}}, {{"Al", "57", "1E19"}}, fd)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectFastMatchesReference(c.Inputs);
        // The comparison covers the passes settled by the proven bounds, not only the
        // pass-by-pass fallback.
        NullPublisher sink;
        SearchPassCounts counts;
        CalculateCarriersCounting(c.Inputs, sink, counts);
        EXPECT_LT(counts.Unbounded * 10, counts.Temperatures);
    }
}

TEST(FermiDiracSweepTest, WarmStartFromAnotherSampleChangesNothing) {
    // Newton starts from the last level found on its thread, whatever sample that was.
    const CarrierStatistics fd = CarrierStatistics::FermiDirac;
    const std::vector<RunInputs> samples = {
        Sample("300", "300", "1", {{"Sb", "39", "1E21"}}, {}, fd),
        GalliumArsenide(Sample("300", "300", "1", {}, {{"Zn", "24", "5E20"}}, fd)),
        Sample("2", "2", "1", {{"P", "45", "1E15"}}, {{"B", "45", "1E14"}}, fd),
        Sample("1500", "4000", "2500", {}, {}, fd),
        Sample("300", "900", "600", {{"Sb", "39", "3E19"}}, {}, fd),
    };
    for (std::size_t first = 0; first < samples.size(); ++first) {
        for (std::size_t second = 0; second < samples.size(); ++second) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
            ExpectFastMatchesReference(samples[first]);
            ExpectFastMatchesReference(samples[second]);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(FermiDiracSweepTest, FastSweepMatchesTheReferenceOnRandomDegenerateInputs) {
    // Random materials with every dopant entry from near to far past degeneracy, and a few
    // large temperature steps.
    std::mt19937_64 random(4096);
    auto uniform = [&](double low, double high) { return Uniform(random, low, high); };
    for (int round = 0; round < 80; ++round) {
        RunInputs inputs = RandomRunInputs(random, 22);
        inputs.Statistics = CarrierStatistics::FermiDirac;
        for (std::vector<DopantEntry> *list : {&inputs.Donors, &inputs.Acceptors}) {
            for (DopantEntry &entry : *list) {
                entry.Density = FormatGeneral(std::pow(10.0, uniform(18, 22.5)));
            }
        }
        const double start = ParseNumber(inputs.Parameters.Start);
        const double end = ParseNumber(inputs.Parameters.End);
        inputs.Parameters.Step = FormatGeneral((end - start) / uniform(1, 8) + start * 0.01);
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
