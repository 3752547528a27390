#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include "io/numtext.h"
#include "physics/calculation.h"
#include "physics/presets.h"
#include "physics/samplestate.h"

namespace veltrane {
namespace {

class RowCollector : public SweepPublisher {
  public:
    std::vector<ResultRecord> Rows;
    void Classification(SampleType) override {}
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &record) override { Rows.push_back(record); }
    void Completion() override {}
};

RunInputs SiliconWith(std::vector<DopantEntry> donors, std::vector<DopantEntry> acceptors) {
    RunInputs inputs = ExampleInputs();
    inputs.Donors = std::move(donors);
    inputs.Acceptors = std::move(acceptors);
    return inputs;
}

// Gallium arsenide's small Nc: 1E18 shallow donors put Ef well inside the conduction band.
RunInputs Degenerate() {
    RunInputs inputs =
        SiliconWith({{"Te", "3", "1E18"}, {"Si", "2", "2E17"}}, {{"Zn", "24", "1E16"}});
    ApplyMaterial(*FindMaterial("GaAs"), inputs.Parameters);
    return inputs;
}

struct Sample {
    const char *Name;
    RunInputs Inputs;
};

std::vector<Sample> Samples() {
    return {
        {"example", ExampleInputs()},
        {"undoped", SiliconWith({}, {})},
        {"equal_totals", SiliconWith({{"Sb", "39", "1E16"}}, {{"B", "45", "1E16"}})},
        {"compensated_several",
         SiliconWith({{"P", "45", "3E16"}, {"As", "54", "2E15"}, {"Sb", "39", "7E14"}},
                     {{"B", "45", "1E16"}, {"Ga", "72", "4E15"}, {"In", "157", "2E14"}})},
        {"p_type", SiliconWith({{"P", "45", "1E14"}}, {{"B", "45", "5E15"}, {"Al", "57", "1E15"}})},
        {"degenerate_gaas", Degenerate()},
    };
}

const char *Named(CarrierStatistics statistics) {
    return statistics == CarrierStatistics::FermiDirac ? "fermi-dirac" : "boltzmann";
}

// Ef, n, p and Eg are the very bits of the row the sweep publishes at that temperature, for
// every kind of sample and both statistics, also where the Boltzmann run takes the closed form.
TEST(SampleStateTest, EqualsTheSweepsRowBitForBit) {
    for (const Sample &sample : Samples()) {
        for (const CarrierStatistics statistics :
             {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
            SCOPED_TRACE(std::string(sample.Name) + " " + Named(statistics));
            RunInputs inputs = sample.Inputs;
            inputs.Statistics = statistics;
            RowCollector sweep;
            ASSERT_TRUE(CalculateCarriers(inputs, sweep));
            ASSERT_EQ(sweep.Rows.size(), 100u);
            CalculationState run;
            ReadRunInputs(run, inputs);
            const bool intrinsic = DecideType(run) == SampleType::Intrinsic;
            for (const std::size_t index : {0u, 4u, 19u, 29u, 59u, 99u}) {
                const ResultRecord &row = sweep.Rows[index];
                SCOPED_TRACE(row.Temperature);
                const SampleState state = StateAt(sample.Inputs, row.Temperature, statistics);
                EXPECT_EQ(state.FermiLevel, row.FermiLevel);
                EXPECT_EQ(state.ElectronDensity, row.ElectronDensity);
                EXPECT_EQ(state.HoleDensity, row.HoleDensity);
                EXPECT_EQ(state.BandGap, row.BandGap);
                EXPECT_EQ(state.ConductionEdge, state.BandGap);
                EXPECT_EQ(state.ValenceEdge, 0);
                EXPECT_EQ(state.TreatedAsIntrinsic,
                          intrinsic && statistics == CarrierStatistics::Boltzmann);
                if (state.TreatedAsIntrinsic) {
                    EXPECT_EQ(state.IntrinsicDensity, row.ElectronDensity);
                    EXPECT_EQ(state.IntrinsicLevel, row.FermiLevel);
                }
                // The mass-action law of the non-degenerate model.
                if (statistics == CarrierStatistics::Boltzmann && row.Temperature >= 200) {
                    EXPECT_NEAR(state.ElectronDensity * state.HoleDensity /
                                    (state.IntrinsicDensity * state.IntrinsicDensity),
                                1, 1e-9);
                }
            }
        }
    }
}

// A run at given temperatures (any order, repeats, between the sweep's steps) publishes each
// temperature's StateAt record, and the state made from that record is StateAt's, field by
// field: what the Python module's state() over an array rests on.
TEST(SampleStateTest, RunAtGivenTemperaturesAndStatesFromItsRecords) {
    const std::vector<double> temperatures = {300, 47.5, 1000, 12.25, 300, 155, 3.5, 600};
    for (const Sample &sample : Samples()) {
        for (const CarrierStatistics statistics :
             {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
            SCOPED_TRACE(std::string(sample.Name) + " " + Named(statistics));
            RunInputs inputs = sample.Inputs;
            inputs.Statistics = statistics;
            const CarrierRun run(inputs, temperatures);
            RowCollector rows;
            ASSERT_TRUE(run.Publish(rows));
            ASSERT_EQ(rows.Rows.size(), temperatures.size());
            for (std::size_t i = 0; i < temperatures.size(); ++i) {
                SCOPED_TRACE(temperatures[i]);
                const SampleState expected = StateAt(inputs, temperatures[i], statistics);
                const SampleState state =
                    StateFromRecord(run.Inputs(), run.Kind(), inputs, rows.Rows[i], statistics);
                EXPECT_EQ(rows.Rows[i].Temperature, temperatures[i]);
                for (const auto field :
                     {&SampleState::BandGap, &SampleState::FermiLevel, &SampleState::IntrinsicLevel,
                      &SampleState::ElectronDensity, &SampleState::HoleDensity,
                      &SampleState::ConductionDos, &SampleState::ValenceDos,
                      &SampleState::IntrinsicDensity}) {
                    EXPECT_EQ(state.*field, expected.*field);
                }
                EXPECT_EQ(state.TreatedAsIntrinsic, expected.TreatedAsIntrinsic);
                EXPECT_EQ(state.Warnings, expected.Warnings);
                ASSERT_EQ(state.Donors.size(), expected.Donors.size());
                for (std::size_t k = 0; k < state.Donors.size(); ++k) {
                    EXPECT_EQ(state.Donors[k].Level, expected.Donors[k].Level);
                    EXPECT_EQ(state.Donors[k].IonisedFraction, expected.Donors[k].IonisedFraction);
                }
                ASSERT_EQ(state.Acceptors.size(), expected.Acceptors.size());
                for (std::size_t k = 0; k < state.Acceptors.size(); ++k) {
                    EXPECT_EQ(state.Acceptors[k].IonisedDensity,
                              expected.Acceptors[k].IonisedDensity);
                }
            }
        }
    }
}

// Every field of two states, the dopant entries' and the warnings too, to the bit.
void ExpectSameState(const SampleState &got, const SampleState &expected) {
    for (const auto field :
         {&SampleState::Temperature, &SampleState::BandGap, &SampleState::ConductionEdge,
          &SampleState::ValenceEdge, &SampleState::FermiLevel, &SampleState::IntrinsicLevel,
          &SampleState::ThermalEnergy, &SampleState::ElectronDensity, &SampleState::HoleDensity,
          &SampleState::ConductionDos, &SampleState::ValenceDos, &SampleState::IntrinsicDensity,
          &SampleState::GapNarrowing}) {
        EXPECT_EQ(got.*field, expected.*field);
    }
    EXPECT_EQ(got.Statistics, expected.Statistics);
    EXPECT_EQ(got.TreatedAsIntrinsic, expected.TreatedAsIntrinsic);
    EXPECT_EQ(got.Warnings, expected.Warnings);
    for (const auto list : {&SampleState::Donors, &SampleState::Acceptors}) {
        ASSERT_EQ((got.*list).size(), (expected.*list).size());
        for (std::size_t k = 0; k < (got.*list).size(); ++k) {
            const DopantState &a = (got.*list)[k];
            const DopantState &b = (expected.*list)[k];
            EXPECT_EQ(a.Name, b.Name);
            for (const auto field :
                 {&DopantState::Energy, &DopantState::Density, &DopantState::Level,
                  &DopantState::IonisedFraction, &DopantState::IonisedDensity}) {
                EXPECT_EQ(a.*field, b.*field);
            }
        }
    }
}

// Enough temperatures for several threads, out of order, repeated, and reaching into the
// Boltzmann warnings (Ef near a band edge in the cold) of some samples.
std::vector<double> ManyTemperatures() {
    std::vector<double> temperatures;
    for (std::size_t k = 0; k < 4500; ++k) {
        temperatures.push_back(3.5 + static_cast<double>((k * 7919) % 4500) * 0.25);
    }
    temperatures.insert(temperatures.end(), {300, 3.5, 300});
    return temperatures;
}

// VisitRunStates hands each index once, and its state is StateFromRecord of the row Publish
// gives there, every field to the bit, for every kind of sample and both statistics: one state
// filled again and again for many temperatures keeps nothing of the one before.
TEST(SampleStateTest, VisitRunStatesIsTheStateOfEachPublishedRow) {
    const std::vector<double> temperatures = ManyTemperatures();
    for (const Sample &sample : Samples()) {
        for (const CarrierStatistics statistics :
             {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
            SCOPED_TRACE(std::string(sample.Name) + " " + Named(statistics));
            RunInputs inputs = sample.Inputs;
            inputs.Statistics = statistics;
            const CarrierRun run(inputs, temperatures);
            RowCollector rows;
            ASSERT_TRUE(run.Publish(rows));
            std::vector<SampleState> states(temperatures.size());
            std::vector<int> visits(temperatures.size());
            ASSERT_TRUE(VisitRunStates(run, inputs, [&](std::size_t i, const SampleState &state) {
                states[i] = state;
                ++visits[i];
            }));
            for (std::size_t i = 0; i < temperatures.size(); ++i) {
                SCOPED_TRACE(temperatures[i]);
                ASSERT_EQ(visits[i], 1);
                ExpectSameState(states[i], StateFromRecord(run.Inputs(), run.Kind(), inputs,
                                                           rows.Rows[i], statistics));
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
}

// A temperature the model overflows at fails VisitRunStates as it fails the run, whatever the
// threads reach first; a cancel flag stops it within a temperature and it returns false.
TEST(SampleStateTest, VisitRunStatesThrowsAsTheRunAndStopsWhenCancelled) {
    for (const CarrierStatistics statistics :
         {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
        SCOPED_TRACE(Named(statistics));
        RunInputs inputs = ExampleInputs();
        inputs.Statistics = statistics;
        std::vector<double> temperatures(5000, 300.0);
        temperatures[3100] = 1E300;
        temperatures[4700] = 1E-300;
        const CarrierRun run(inputs, temperatures);
        std::string runMessage;
        try {
            RowCollector rows;
            run.Publish(rows);
        } catch (const OverflowError &error) {
            runMessage = error.what();
        }
        ASSERT_FALSE(runMessage.empty());
        try {
            VisitRunStates(run, inputs, [](std::size_t, const SampleState &) {});
            ADD_FAILURE() << "the overflow was not thrown";
        } catch (const OverflowError &error) {
            EXPECT_EQ(error.what(), runMessage);
        }

        const CarrierRun fine(inputs, std::vector<double>(5000, 300.0));
        std::atomic<bool> cancel = false;
        std::atomic<std::size_t> visited = 0;
        EXPECT_FALSE(VisitRunStates(
            fine, inputs,
            [&](std::size_t, const SampleState &) {
                if (++visited == 10) {
                    cancel = true;
                }
            },
            &cancel));
        EXPECT_LT(visited.load(), 5000u);
        cancel = true;
        visited = 0;
        EXPECT_FALSE(VisitRunStates(
            fine, inputs, [&](std::size_t, const SampleState &) { ++visited; }, &cancel));
        EXPECT_EQ(visited.load(), 0u);
    }
}

// The entries' fractions are those the neutrality search balanced: n plus the ionised
// acceptors equals p plus the ionised donors at the state's Ef, entry by entry summed here.
TEST(SampleStateTest, EntriesBalanceTheChargeAtTheFermiLevel) {
    for (const Sample &sample : Samples()) {
        for (const CarrierStatistics statistics :
             {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
            for (const double temperature : {20.0, 77.0, 300.0, 650.0}) {
                SCOPED_TRACE(std::string(sample.Name) + " " + Named(statistics) + " " +
                             std::to_string(temperature));
                const SampleState state = StateAt(sample.Inputs, temperature, statistics);
                ASSERT_EQ(state.Donors.size(), sample.Inputs.Donors.size());
                ASSERT_EQ(state.Acceptors.size(), sample.Inputs.Acceptors.size());
                double negative = state.ElectronDensity;
                double positive = state.HoleDensity;
                for (std::size_t i = 0; i < state.Donors.size(); ++i) {
                    const DopantState &d = state.Donors[i];
                    EXPECT_EQ(d.Name, sample.Inputs.Donors[i].Species);
                    EXPECT_NEAR(d.Level, state.BandGap - d.Energy / 1000, 1e-12);
                    EXPECT_GE(d.IonisedFraction, 0);
                    EXPECT_LE(d.IonisedFraction, 1);
                    EXPECT_NEAR(d.IonisedDensity, d.IonisedFraction * d.Density, 1e-12 * d.Density);
                    positive += d.IonisedDensity;
                }
                for (const DopantState &a : state.Acceptors) {
                    EXPECT_NEAR(a.Level, a.Energy / 1000, 1e-12);
                    negative += a.IonisedDensity;
                }
                if (state.TreatedAsIntrinsic) {
                    continue; // the closed form does not balance the dopants
                }
                if (statistics == CarrierStatistics::Boltzmann &&
                    (state.FermiLevel > state.BandGap - 1e-12 || state.FermiLevel < 1e-12)) {
                    continue; // a search interval that ends at the band edge holds no balance
                }
                EXPECT_NEAR(negative / positive, 1, 1e-9);
            }
        }
    }
}

double AtIntegrand(double e, void *params) {
    const auto *f = static_cast<const std::function<double(double)> *>(params);
    return (*f)(e);
}

// The integral of f over [0, inf) by GSL's adaptive quadrature.
double Integral(const std::function<double(double)> &f) {
    gsl_set_error_handler_off();
    gsl_integration_workspace *workspace = gsl_integration_workspace_alloc(1000);
    gsl_function function{&AtIntegrand, const_cast<std::function<double(double)> *>(&f)};
    double result = 0;
    double error = 0;
    const int status =
        gsl_integration_qagiu(&function, 0, 0, 1e-10, 1000, workspace, &result, &error);
    gsl_integration_workspace_free(workspace);
    EXPECT_EQ(status, GSL_SUCCESS) << gsl_strerror(status);
    return result;
}

TEST(SampleStateTest, DistributionsIntegrateToTheCarrierDensities) {
    for (const Sample &sample : Samples()) {
        for (const CarrierStatistics statistics :
             {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
            for (const double temperature : {100.0, 300.0, 800.0}) {
                SCOPED_TRACE(std::string(sample.Name) + " " + Named(statistics) + " " +
                             std::to_string(temperature));
                const SampleState s = StateAt(sample.Inputs, temperature, statistics);
                const double kt = s.ThermalEnergy;
                // Over the distance from the band edge, in units of kT.
                const double n = Integral([&](double e) {
                    return ElectronDistribution(s, s.ConductionEdge + e * kt) * kt;
                });
                const double p = Integral(
                    [&](double e) { return HoleDistribution(s, s.ValenceEdge - e * kt) * kt; });
                EXPECT_NEAR(n / s.ElectronDensity, 1, 1e-6);
                EXPECT_NEAR(p / s.HoleDensity, 1, 1e-6);
                // Nothing on the far side of the edges.
                EXPECT_EQ(ElectronDistribution(s, s.ConductionEdge - 0.01), 0);
                EXPECT_EQ(HoleDistribution(s, s.ValenceEdge + 0.01), 0);
            }
        }
    }
}

// Deep in the band both statistics give the same tail; near the edge of a degenerate band the
// Fermi-Dirac occupancy saturates where Boltzmann's exceeds 1.
TEST(SampleStateTest, DistributionsFollowTheirStatistics) {
    const RunInputs light = ExampleInputs();
    const SampleState b = StateAt(light, 300, CarrierStatistics::Boltzmann);
    const SampleState f = StateAt(light, 300, CarrierStatistics::FermiDirac);
    const double e = b.ConductionEdge + 10 * b.ThermalEnergy;
    EXPECT_NEAR(ElectronDistribution(f, e) / ElectronDistribution(b, e), 1, 1e-3);

    const SampleState d = StateAt(Degenerate(), 300, CarrierStatistics::FermiDirac);
    ASSERT_GT(d.FermiLevel, d.ConductionEdge); // degenerate: Ef inside the band
    // Below Ef the states are nearly full: g_c f is within a few per cent of g_c itself.
    const double kt = d.ThermalEnergy;
    const double below = d.ConductionEdge + 0.5 * (d.FermiLevel - d.ConductionEdge);
    const double gc = 2 / std::sqrt(M_PI) * d.ConductionDos * std::sqrt(below - d.ConductionEdge) /
                      std::pow(kt, 1.5);
    EXPECT_NEAR(ElectronDistribution(d, below) / gc,
                1 / (1 + std::exp((below - d.FermiLevel) / kt)), 1e-9);
}

TEST(SampleStateTest, FractionsAtTheLimits) {
    const RunInputs example = ExampleInputs(); // Sb 1E16 against B 1E10
    // Full ionisation once kT is well above the donor depth.
    const SampleState hot = StateAt(example, 600, CarrierStatistics::Boltzmann);
    EXPECT_GT(hot.Donors[0].IonisedFraction, 0.999);
    EXPECT_GT(hot.Acceptors[0].IonisedFraction, 0.999);
    // Freeze-out: the donor electrons return to their atoms; the few acceptors stay filled by
    // them (compensation) and n tends to zero.
    const SampleState cold = StateAt(example, 20, CarrierStatistics::Boltzmann);
    EXPECT_LT(cold.Donors[0].IonisedFraction, 1e-3);
    EXPECT_GT(cold.Acceptors[0].IonisedFraction, 0.999999);
    EXPECT_LT(cold.ElectronDensity, 1e-3 * cold.Donors[0].Density);
    for (const CarrierStatistics statistics :
         {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
        const SampleState frozen = StateAt(example, 10, statistics);
        EXPECT_LT(frozen.Donors[0].IonisedFraction, 1e-5);
    }
}

// Half-compensated samples: the majority level gives its carriers to the minority dopant, so
// it is half ionised (a little more as free carriers appear) and Ef sits where the occupancy
// with its degeneracy factor says: kT ln 2 below a donor level, kT ln 4 above an acceptor level.
TEST(SampleStateTest, FermiLevelPinnedAtADominantLevel) {
    struct Case {
        const char *Name;
        RunInputs Inputs;
        bool DonorPinned;
    };
    const Case cases[] = {
        {"donor", SiliconWith({{"Sb", "39", "1E17"}}, {{"B", "45", "5E16"}}), true},
        {"acceptor", SiliconWith({{"P", "45", "5E16"}}, {{"B", "45", "1E17"}}), false},
        {"donor_among_others",
         SiliconWith({{"As", "54", "2E17"}, {"Te", "200", "1E13"}}, {{"Ga", "72", "1E17"}}), true},
    };
    for (const Case &c : cases) {
        for (const CarrierStatistics statistics :
             {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
            for (const double temperature : {30.0, 60.0}) {
                SCOPED_TRACE(std::string(c.Name) + " " + Named(statistics) + " " +
                             std::to_string(temperature));
                const SampleState s = StateAt(c.Inputs, temperature, statistics);
                const DopantState &pinned = c.DonorPinned ? s.Donors[0] : s.Acceptors[0];
                EXPECT_NEAR(pinned.IonisedFraction, 0.5, 0.01);
                const double offset = c.DonorPinned ? -std::log(2.0) : std::log(4.0);
                EXPECT_NEAR((s.FermiLevel - pinned.Level) / s.ThermalEnergy, offset, 0.03);
            }
        }
    }
}

// The warnings of a run of the one temperature, kind for kind and word for word.
std::vector<Warning> RunWarnings(RunInputs inputs, double temperature,
                                 CarrierStatistics statistics) {
    class Collector : public RowCollector {
      public:
        std::vector<Warning> Warned;
        void Warnings(const std::vector<Warning> &warnings) override { Warned = warnings; }
    } collector;
    inputs.Parameters.Start = inputs.Parameters.End = FormatShortest(temperature);
    inputs.Parameters.Step = "1";
    inputs.Statistics = statistics;
    CalculateCarriers(inputs, collector);
    return collector.Warned;
}

// A state says what a run says of its row at that temperature: Boltzmann statistics near or in
// a band, a negative band gap (the Varshni form far past its range, under either statistics).
TEST(SampleStateTest, WarnsAsTheRunOfThatTemperature) {
    const std::string advice = "; use Fermi-Dirac statistics";
    struct Case {
        const char *Name;
        RunInputs Inputs;
        double Temperature;
        CarrierStatistics Statistics;
        std::vector<Warning> Expected;
    };
    const Case cases[] = {
        {"example", ExampleInputs(), 300, CarrierStatistics::Boltzmann, {}},
        {"Si:P 1E20",
         SiliconWith({{"P", "45", "1E20"}}, {}),
         300,
         CarrierStatistics::Boltzmann,
         {{WarningKind::BoltzmannValidity,
           "Boltzmann statistics is not valid at 300 K: the Fermi level reaches the conduction "
           "band" +
               advice}}},
        {"Si:P 1E20, Fermi-Dirac",
         SiliconWith({{"P", "45", "1E20"}}, {}),
         300,
         CarrierStatistics::FermiDirac,
         {}},
        {"Si:B 1E20",
         SiliconWith({}, {{"B", "45", "1E20"}}),
         300,
         CarrierStatistics::Boltzmann,
         {{WarningKind::BoltzmannValidity,
           "Boltzmann statistics is not valid at 300 K: the Fermi level reaches the valence band" +
               advice}}},
        {"negative gap",
         ExampleInputs(),
         5000,
         CarrierStatistics::FermiDirac,
         {{WarningKind::NegativeBandGap,
           "The band gap is negative at 5000 K: the Varshni form is used far outside its "
           "range"}}},
    };
    for (const Case &c : cases) {
        const SampleState state = StateAt(c.Inputs, c.Temperature, c.Statistics);
        EXPECT_EQ(state.Warnings, c.Expected) << c.Name;
        EXPECT_EQ(state.Warnings, RunWarnings(c.Inputs, c.Temperature, c.Statistics)) << c.Name;
    }
    // Far past its range the gap is hundreds of eV below zero; the state still says so.
    const SampleState hot = StateAt(ExampleInputs(), 1e6, CarrierStatistics::Boltzmann);
    EXPECT_LT(hot.BandGap, -400);
    ASSERT_FALSE(hot.Warnings.empty());
    EXPECT_EQ(hot.Warnings.back().Kind, WarningKind::NegativeBandGap);
}

TEST(SampleStateTest, RefusesTemperaturesThatAreNotPositive) {
    for (const double temperature : {0.0, -5.0, std::nan(""), HUGE_VAL}) {
        EXPECT_THROW(StateAt(ExampleInputs(), temperature, CarrierStatistics::Boltzmann),
                     std::invalid_argument);
    }
}

// Where the model overflows, a run stops with OverflowError; the state refuses the same
// temperature with the same error instead of showing numbers that are not finite.
TEST(SampleStateTest, RefusesTemperaturesTheRunRefuses) {
    for (const CarrierStatistics statistics :
         {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
        for (const char *temperature : {"1E300", "1E-300"}) {
            RunInputs inputs = ExampleInputs();
            inputs.Parameters.Start = inputs.Parameters.End = temperature;
            inputs.Statistics = statistics;
            std::string runMessage;
            try {
                RowCollector sink;
                CalculateCarriers(inputs, sink);
            } catch (const OverflowError &error) {
                runMessage = error.what();
            }
            ASSERT_FALSE(runMessage.empty()) << temperature;
            try {
                StateAt(inputs, std::stod(temperature), statistics);
                ADD_FAILURE() << temperature << " K was not refused";
            } catch (const OverflowError &error) {
                EXPECT_EQ(error.what(), runMessage);
            }
        }
    }
}

} // namespace
} // namespace veltrane
