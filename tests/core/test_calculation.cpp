/*
 * Exercises the carrier calculation from text inputs to published rows: reading and unit
 * conversion, the n/p/intrinsic decision, counting and spacing of sweep temperatures, refusals,
 * cancellation, freeze-out, degenerate doping and overflow. RecordingPublisher implements
 * SweepPublisher and logs each callback as an Event in call order, so a test can check both what
 * was published and in which sequence. The builders Silicon, With, Material and ManySpecies derive
 * RunInputs from ExampleInputs by replacing sweep texts, dopant lists or material parameters.
 * ExpectFastMatchesReference runs CalculateCarriers and CalculateCarriersReference on the same
 * inputs and requires bit-identical rows, events, warnings and overflow points.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "io/numtext.h"
#include "physics/calculation.h"
#include "physics/presets.h"
#include "randominputs.h"

namespace veltrane {
namespace {

// Records every publication call in order.
class RecordingPublisher : public SweepPublisher {
  public:
    // One value per callback whose position in the sequence is checked; warnings are stored in
    // Warned and get no Kind, so they never shift event positions.
    enum class Kind { Classification, Progress, Row, Completion };
    // Progress fills Temperature, Start and End, and Row fills only Temperature; Classification
    // and Completion leave all three at zero.
    struct Event {
        Kind What;
        double Temperature = 0;
        double Start = 0;
        double End = 0;
    };

    // Every recorded callback in arrival order; for a complete sweep the Progress and Row of the
    // i-th temperature sit at indices 1 + 2i and 2 + 2i.
    std::vector<Event> Events;
    // Full copies of the published records, indexed like the temperatures of the sweep.
    std::vector<ResultRecord> Rows;
    // One entry per Classification call, so a vector of size one also proves the classification
    // came only once.
    std::vector<SampleType> Types;

    void Classification(SampleType type) override {
        Types.push_back(type);
        Events.push_back({Kind::Classification});
    }
    void Progress(double temperature, double start, double end) override {
        Events.push_back({Kind::Progress, temperature, start, end});
    }
    void Row(const ResultRecord &record) override {
        Rows.push_back(record);
        // The event keeps only the temperature, which ExpectPublicationOrder matches against the
        // Progress event just before it; the whole record lives in Rows.
        Events.push_back({Kind::Row, record.Temperature});
    }
    // Assigns instead of appending, so only the last warning list survives; adds no Event, which
    // keeps the count 2 * rows + 2 valid for runs that warn.
    void Warnings(const std::vector<Warning> &warnings) override { Warned = warnings; }
    void Completion() override { Events.push_back({Kind::Completion}); }

    std::vector<Warning> Warned;

    // Linear search by exact double equality, returning the first match or nullptr; the pointer
    // stays valid only until Rows grows again.
    const ResultRecord *RowAt(double temperature) const {
        for (const ResultRecord &row : Rows) {
            if (row.Temperature == temperature) {
                return &row;
            }
        }
        return nullptr;
    }
};

using Kind = RecordingPublisher::Kind;

// Keeps the example's material texts, replaces the three sweep texts and removes every dopant, so
// the result is undoped unless a caller adds species.
RunInputs Silicon(std::string start, std::string end, std::string step) {
    RunInputs inputs = ExampleInputs();
    inputs.Parameters.Start = std::move(start);
    inputs.Parameters.End = std::move(end);
    inputs.Parameters.Step = std::move(step);
    inputs.Donors.clear();
    inputs.Acceptors.clear();
    return inputs;
}

// Turns a record into its displayed cell texts so expectations compare, and failures print, what a
// user would read.
std::vector<std::string> Cells(const ResultRecord &record) {
    const RowTexts texts = FormatResultRow(record);
    return {std::begin(texts.Cells), std::end(texts.Cells)};
}

// The calls arrive as Classification, (Progress T, Row T) per temperature, Completion.
void ExpectPublicationOrder(const RecordingPublisher &p, double start, double end) {
    // One Classification, one Completion and two events per row; for the 100-row example that is
    // 202 events.
    ASSERT_EQ(p.Events.size(), 2 * p.Rows.size() + 2);
    EXPECT_EQ(p.Events.front().What, Kind::Classification);
    EXPECT_EQ(p.Events.back().What, Kind::Completion);
    for (std::size_t i = 0; i < p.Rows.size(); ++i) {
        // For i = 0 the pair is Events[1] and Events[2], right after the Classification at index
        // 0.
        const auto &progress = p.Events[1 + 2 * i];
        const auto &row = p.Events[2 + 2 * i];
        ASSERT_EQ(progress.What, Kind::Progress) << i;
        ASSERT_EQ(row.What, Kind::Row) << i;
        EXPECT_EQ(progress.Temperature, p.Rows[i].Temperature) << i;
        // Every Progress carries the whole sweep's start and end, compared exactly as doubles.
        EXPECT_EQ(progress.Start, start);
        EXPECT_EQ(progress.End, end);
    }
}

// The default example must give the same documented table from both entry points.
TEST(ExampleRunTest, DefaultExampleIsNTypeWithDocumentedRows) {
    for (const bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference" : "fast");
        RecordingPublisher publisher;
        if (reference) {
            CalculateCarriersReference(ExampleInputs(), publisher);
        } else {
            CalculateCarriers(ExampleInputs(), publisher);
        }
        ASSERT_EQ(publisher.Types, std::vector<SampleType>{SampleType::NType});
        // From 10 K to 1000 K in steps of 10: (1000 - 10) / 10 + 1 = 100 temperatures.
        ASSERT_EQ(publisher.Rows.size(), 100u);
        ExpectPublicationOrder(publisher, 10, 1000);
        const ResultRecord *at300 = publisher.RowAt(300);
        ASSERT_NE(at300, nullptr);
        EXPECT_EQ(Cells(*at300),
                  (std::vector<std::string>{"300", "9.968514647E+15", "3.766922657E+3",
                                            "0.918743634", "1.124519231"}));
        const ResultRecord &at10 = publisher.Rows.front();
        EXPECT_EQ(at10.Temperature, 10);
        // At 10 K the minority hole density of this n-type example is exactly zero, and the
        // formatter writes zero with the same nine-digit mantissa as any other value.
        EXPECT_EQ(at10.HoleDensity, 0);
        EXPECT_EQ(Cells(at10)[2], "0.000000000E+0");
        EXPECT_EQ(publisher.Rows.back().Temperature, 1000);
    }
}

// Without dopants the decision is Intrinsic, and every row carries equal electron and hole
// densities.
TEST(ExampleRunTest, UndopedSiliconTakesTheIntrinsicPath) {
    RecordingPublisher publisher;
    CalculateCarriers(Silicon("10", "1000", "10"), publisher);
    ASSERT_EQ(publisher.Types, std::vector<SampleType>{SampleType::Intrinsic});
    const ResultRecord *at300 = publisher.RowAt(300);
    ASSERT_NE(at300, nullptr);
    EXPECT_EQ(Cells(*at300), (std::vector<std::string>{"300", "6.127856369E+9", "6.127856369E+9",
                                                       "0.549003653", "1.124519231"}));
    for (const ResultRecord &row : publisher.Rows) {
        EXPECT_EQ(row.HoleDensity, row.ElectronDensity); // p is published as n
    }
}

// Each SampleType maps to three fixed C strings, compared by content rather than by pointer.
TEST(ClassificationTextsTest, Table) {
    struct Case {
        SampleType Type;
        const char *Majority, *Minority, *Name;
    };
    for (const Case &c :
         {Case{SampleType::PType, "hole", "electron", "p-type"},
          Case{SampleType::NType, "electron", "hole", "n-type"},
          Case{SampleType::Intrinsic, "electron or hole", "electron or hole", "Intrinsic"}}) {
        const Classification texts = ClassificationTexts(c.Type);
        EXPECT_STREQ(texts.Majority, c.Majority);
        EXPECT_STREQ(texts.Minority, c.Minority);
        EXPECT_STREQ(texts.Type, c.Name);
    }
}

// Densities are texts as a user would type them; each entry gets the same name and energy, so only
// the totals can decide the type.
struct TypeCase {
    const char *Name;
    std::vector<const char *> Donors;
    std::vector<const char *> Acceptors;
    SampleType Expected;
};

// Lets googletest print a failing parameter by its name instead of dumping its bytes.
void PrintTo(const TypeCase &c, std::ostream *os) {
    *os << c.Name;
}

class DecideTypeTest : public testing::TestWithParam<TypeCase> {};

// Checks DecideType on freshly read state and the classification a full one-temperature run
// publishes, so both paths agree with the table.
TEST_P(DecideTypeTest, ComparesTotalsExactly) {
    RunInputs inputs = Silicon("300", "300", "1");
    for (const char *density : GetParam().Donors) {
        inputs.Donors.push_back({"P", "45", density});
    }
    for (const char *density : GetParam().Acceptors) {
        inputs.Acceptors.push_back({"B", "45", density});
    }
    CalculationState state;
    ReadRunInputs(state, inputs);
    // ReadRunInputs fills the state first; DecideType only looks at what was read.
    EXPECT_EQ(DecideType(state), GetParam().Expected);
    RecordingPublisher publisher;
    CalculateCarriers(inputs, publisher);
    EXPECT_EQ(publisher.Types, std::vector<SampleType>{GetParam().Expected});
}

// Worked numbers for the entry-order cases: each "1" becomes 1e6 m^-3 and each "1E16" 1e22 m^-3.
// Doubles near 1e22 are about 2.1e6 apart, so 1e22 + 1e6 rounds back to 1e22 twice and the totals
// stay equal, while 1e6 + 1e6 = 2e6 is past half that spacing and survives the addition of 1e22,
// leaving donors ahead.
INSTANTIATE_TEST_SUITE_P(
    Table, DecideTypeTest,
    testing::Values(
        TypeCase{"none", {}, {}, SampleType::Intrinsic},
        TypeCase{"donors_only", {"1E16"}, {}, SampleType::NType},
        TypeCase{"acceptors_only", {}, {"1E10"}, SampleType::PType},
        TypeCase{"more_donors", {"1E16"}, {"10000000000"}, SampleType::NType},
        TypeCase{"more_acceptors", {"1E15"}, {"2E15"}, SampleType::PType},
        TypeCase{"equal", {"1E16"}, {"1E16"}, SampleType::Intrinsic},
        TypeCase{"one_vs_two", {"2E16"}, {"1E16", "1E16"}, SampleType::Intrinsic},
        // totals are summed in entry order: small densities after a large one
        // vanish in the rounding, before it they add up
        TypeCase{"absorbed_in_entry_order", {"1E16", "1", "1"}, {"1E16"}, SampleType::Intrinsic},
        TypeCase{"added_in_entry_order", {"1", "1", "1E16"}, {"1E16"}, SampleType::NType},
        TypeCase{"zero_densities", {"0"}, {"0", "0"}, SampleType::Intrinsic}),
    [](const testing::TestParamInfo<TypeCase> &param) { return std::string(param.param.Name); });

// Equal totals send a compensated sample down the intrinsic path, where the dopant energies and
// densities play no part.
TEST(DecideTypeTest, EqualTotalsIgnoreTheDopantLevels) {
    // Compensated silicon follows the undoped curve exactly.
    RunInputs compensated = Silicon("10", "1000", "10");
    compensated.Donors.push_back({"Sb", "39", "1E16"});
    compensated.Acceptors.push_back({"B", "45", "1E16"});
    RecordingPublisher doped;
    RecordingPublisher undoped;
    CalculateCarriers(compensated, doped);
    CalculateCarriers(Silicon("10", "1000", "10"), undoped);
    ASSERT_EQ(doped.Rows.size(), undoped.Rows.size());
    // A byte comparison of whole records demands identical bits, stricter than comparing the
    // values with ==.
    EXPECT_EQ(0, std::memcmp(doped.Rows.data(), undoped.Rows.data(),
                             doped.Rows.size() * sizeof(ResultRecord)));
}

// The example already holds one donor (39 meV, 1E16) and one acceptor (1E10); a second donor at 45
// meV, 3E15 shows how lists are converted and summed.
TEST(ReadRunInputsTest, ConvertsToSiUnits) {
    RunInputs inputs = ExampleInputs();
    inputs.Donors.push_back({"P", "45", "3E15"});
    CalculationState state;
    ReadRunInputs(state, inputs);
    using C = PhysicalConstants;
    // Exact equality requires ReadRunInputs to form each value with this same multiplication,
    // masses scaled by the electron rest mass and the gap from eV to J.
    EXPECT_EQ(state.ElectronDosMass, 0.33 * C::ElectronRestMass);
    EXPECT_EQ(state.HoleDosMass, 0.55 * C::ElectronRestMass);
    EXPECT_EQ(state.GapAtZero, 1.17 * C::ElementaryCharge);
    EXPECT_EQ(state.VarshniAlpha, 4.73 * 0.0001);
    EXPECT_EQ(state.VarshniBeta, 636);
    EXPECT_EQ(state.ValleyCount, 6);
    // Ionisation energies go from meV to J, times the elementary charge and 0.001, in entry order.
    EXPECT_EQ(state.DonorEnergy, (std::vector<double>{39 * C::ElementaryCharge * 0.001,
                                                      45 * C::ElementaryCharge * 0.001}));
    // Densities go from cm^-3 to m^-3 by a factor of 1e6, and the totals are sums of the converted
    // values.
    EXPECT_EQ(state.DonorDensity, (std::vector<double>{1e16 * 1000000, 3e15 * 1000000}));
    EXPECT_EQ(state.DonorTotal, 1e16 * 1000000 + 3e15 * 1000000);
    EXPECT_EQ(state.AcceptorTotal, 1e10 * 1000000);
    EXPECT_EQ(state.StartTemperature, 10);
    EXPECT_EQ(state.EndTemperature, 1000);
    EXPECT_EQ(state.StepTemperature, 10);
}

// Field i gets the text "bad" followed by i; at step i the fields before it are repaired, so the
// error must name field i exactly when fields are read in the listed order.
TEST(ReadRunInputsTest, ReportsTheFirstBadTextInReadingOrder) {
    RunInputs inputs = ExampleInputs();
    inputs.Donors.push_back({"P", "45", "3E15"});
    ParameterTexts &p = inputs.Parameters;
    // The reading order; every field gets its own bad text, then they are repaired one by one.
    std::vector<std::string *> order = {&p.ElectronMass,
                                        &p.HoleMass,
                                        &p.GapAtZero,
                                        &p.Alpha,
                                        &p.Beta,
                                        &p.ValleyCount,
                                        &inputs.Donors[0].Energy,
                                        &inputs.Donors[0].Density,
                                        &inputs.Donors[1].Energy,
                                        &inputs.Donors[1].Density,
                                        &inputs.Acceptors[0].Energy,
                                        &inputs.Acceptors[0].Density,
                                        &p.Start,
                                        &p.End,
                                        &p.Step};
    std::vector<std::string> good;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The good text is saved before it is overwritten, so each field can be restored after its
        // step.
        good.push_back(*order[i]);
        *order[i] = "bad" + std::to_string(i);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        RecordingPublisher publisher;
        try {
            // Reading errors surface from CalculateCarriers as ConversionError, whose message
            // quotes the offending text.
            CalculateCarriers(inputs, publisher);
            FAIL() << "no conversion error at step " << i;
        } catch (const ConversionError &error) {
            EXPECT_STREQ(
                error.what(),
                ("'bad" + std::to_string(i) + "' is not a valid floating point value").c_str());
        }
        // A reading error must stop the run before the first Classification.
        EXPECT_TRUE(publisher.Events.empty()) << "published before the reading phase ended";
        *order[i] = good[i];
    }
    CalculationState state;
    // With every field restored, reading succeeds, which shows the saved texts were written back
    // correctly.
    EXPECT_NO_THROW(ReadRunInputs(state, inputs));
}

// ReadRunInputs writes each field as soon as it is read and does not roll back, so a failure on
// Beta leaves the earlier fields set and Beta at the state's default.
TEST(ReadRunInputsTest, FieldsReadBeforeTheErrorKeepTheirValues) {
    RunInputs inputs = ExampleInputs();
    inputs.Parameters.Beta = "";
    CalculationState state;
    EXPECT_THROW(ReadRunInputs(state, inputs), ConversionError);
    EXPECT_EQ(state.ElectronDosMass, 0.33 * PhysicalConstants::ElectronRestMass);
    EXPECT_EQ(state.VarshniAlpha, 4.73 * 0.0001);
    EXPECT_EQ(state.VarshniBeta, 0);
}

// An empty Expected means CountTemperatures refuses the sweep.
struct CountCase {
    double Start, End, Step;
    std::optional<std::size_t> Expected;
};

class CountTemperaturesTest : public testing::TestWithParam<CountCase> {};

// Start, end and step are passed as doubles, bypassing text parsing.
TEST_P(CountTemperaturesTest, FollowsTheRunningSum) {
    const CountCase &c = GetParam();
    EXPECT_EQ(CountTemperatures(c.Start, c.End, c.Step), c.Expected);
}

// Worked cases: 10 to 15 by 100 gives only the start; 1 to 1000 by 0.005 gives 999 / 0.005 + 1 =
// 199801; start above end gives 0; a zero or negative step is refused. The last two rows bracket
// the default limit: 1 to 1000000 by 1 gives 1000000 and is accepted, while 0 to 1000000 gives
// 1000001 and is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CountTemperaturesTest,
    testing::Values(CountCase{10, 1000, 10, 100}, CountCase{10, 10, 10, 1},
                    CountCase{10, 15, 100, 1}, CountCase{10, 11, 0.1, 11},
                    CountCase{1, 1000, 0.005, 199801}, CountCase{20, 10, 1, 0},
                    CountCase{300, 301, 1e-20, std::nullopt}, // never gets past 300
                    // 300 + 1e-20 is 300, the end: the one temperature
                    CountCase{300, 300, 1e-20, 1}, CountCase{1e300, 1e300, 1, 1},
                    CountCase{1, 1000, 0, std::nullopt}, CountCase{1, 1000, -1, std::nullopt},
                    CountCase{0.001, 1000, 0.0001, std::nullopt}, // ten million temperatures
                    CountCase{1, 1000000, 1, 1000000}, CountCase{0, 1000000, 1, std::nullopt}));

// The fourth argument is the limit: 1 to 5 by 1 makes 5 temperatures, accepted with a limit of 5
// and refused with 4.
TEST(CountTemperaturesTest, LimitIsInclusive) {
    EXPECT_EQ(CountTemperatures(1, 5, 1, 5), 5u);
    EXPECT_EQ(CountTemperatures(1, 5, 1, 4), std::nullopt);
}

// The k-th temperature is start + k * step, computed anew, so the end is exactly 11 (repeated
// addition of the step drifts below it here).
TEST(SweepTest, FractionalStepPublishesStartPlusKSteps) {
    RecordingPublisher publisher;
    CalculateCarriers(Silicon("10", "11", "0.1"), publisher);
    ASSERT_EQ(publisher.Rows.size(), 11u);
    for (std::size_t k = 0; k < publisher.Rows.size(); ++k) {
        // The expected value is the same double expression, 10 + k * 0.1, so the match is exact.
        EXPECT_EQ(publisher.Rows[k].Temperature, 10 + static_cast<double>(k) * 0.1);
    }
    EXPECT_EQ(publisher.Rows.back().Temperature, 11.0);
    // The counter and the sweep agree on the count, here 11.
    EXPECT_EQ(publisher.Rows.size(), CountTemperatures(10, 11, 0.1));
}

// A thousandth of a kelvin over a wide range: every temperature reads as the clean decimal a
// user expects, and the end is there; so is the end of 0.5 K to 3 K in tenths, which a running
// sum of the steps misses.
TEST(SweepTest, FineStepsGiveCleanTemperaturesAndKeepTheEnd) {
    // Count is (end - start) / step + 1, so 996501, 26 and 101; Decimals is the most digits a
    // temperature may show after its point.
    struct Grid {
        const char *Start, *End, *Step;
        std::size_t Count;
        int Decimals;
    };
    for (const Grid &grid : {Grid{"3.5", "1000", "0.001", 996501, 3},
                             Grid{"0.5", "3", "0.1", 26, 1}, Grid{"1", "2", "0.01", 101, 2}}) {
        // A CarrierRun plans the sweep without publishing, so the temperature list can be
        // inspected directly.
        const CarrierRun run(Silicon(grid.Start, grid.End, grid.Step));
        const std::vector<double> &temperatures = run.TemperatureList();
        ASSERT_EQ(temperatures.size(), grid.Count) << grid.Step;
        // The last temperature must format to exactly the end text the user typed.
        EXPECT_EQ(FormatGeneral(temperatures.back()), grid.End);
        for (std::size_t k = 0; k < temperatures.size(); ++k) {
            const std::string text = FormatGeneral(temperatures[k]);
            const std::size_t point = text.find('.');
            // A text without a point passes; otherwise it may not carry more decimals than the
            // step, so 3.501 passes for a step of 0.001 while a value with rounding noise in its
            // trailing digits fails.
            ASSERT_TRUE(point == std::string::npos ||
                        text.size() - point - 1 <= static_cast<std::size_t>(grid.Decimals))
                << "temperature " << k << " reads " << text;
        }
    }
}

// A step of 1E-20 never moves 300 K forward, and 0.0000001 from 300 to 301 gives about ten million
// temperatures; both entry points must refuse either before any callback.
TEST(SweepTest, EndlessOrOverlongSweepIsRefusedBeforePublishing) {
    for (const char *step : {"1E-20", "0.0000001"}) {
        for (const bool reference : {false, true}) {
            RecordingPublisher publisher;
            const RunInputs inputs = Silicon("300", "301", step);
            try {
                if (reference) {
                    CalculateCarriersReference(inputs, publisher);
                } else {
                    CalculateCarriers(inputs, publisher);
                }
                FAIL() << "accepted step " << step;
            } catch (const TooManyStepsError &error) {
                // The message is compared with the shared constant, so the texts cannot drift
                // apart.
                EXPECT_STREQ(error.what(), kTooManyStepsMessage);
            }
            EXPECT_TRUE(publisher.Events.empty());
        }
    }
}

// An empty sweep still announces the classification and completes, with no Progress or Row in
// between.
TEST(SweepTest, StartAboveEndPublishesOnlyClassificationAndCompletion) {
    RecordingPublisher publisher;
    CalculateCarriers(Silicon("20", "10", "1"), publisher);
    ASSERT_EQ(publisher.Events.size(), 2u);
    EXPECT_EQ(publisher.Events[0].What, Kind::Classification);
    EXPECT_EQ(publisher.Events[1].What, Kind::Completion);
}

// --- The fast sweep against the plain loop -------------------------------------------------

bool SameBits(double a, double b) {
    // Compares object representations, so NaNs with the same bits count as equal and 0.0 differs
    // from -0.0, unlike ==.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs both sweeps on the same inputs and demands identical publications.
// Both stop alike, too, where the model overflows.
void ExpectFastMatchesReference(const RunInputs &inputs) {
    RecordingPublisher fast;
    RecordingPublisher reference;
    std::optional<double> fastOverflow;
    std::optional<double> referenceOverflow;
    try {
        CalculateCarriers(inputs, fast);
    } catch (const OverflowError &error) {
        fastOverflow = error.Temperature;
    }
    try {
        CalculateCarriersReference(inputs, reference);
    } catch (const OverflowError &error) {
        referenceOverflow = error.Temperature;
    }
    // Both runs must overflow at the same temperature or both not at all; the assertion stops the
    // comparison when they end differently.
    ASSERT_EQ(fastOverflow, referenceOverflow);
    EXPECT_EQ(fast.Warned, reference.Warned);
    ASSERT_EQ(fast.Types, reference.Types);
    ASSERT_EQ(fast.Rows.size(), reference.Rows.size());
    // Refuses a vacuous pass: a run that produced no rows must have stopped on an overflow.
    ASSERT_FALSE(fast.Rows.empty() && !fastOverflow);
    for (std::size_t i = 0; i < fast.Rows.size(); ++i) {
        // Whole records must match byte for byte; on failure the formatted cells of both rows are
        // printed side by side.
        ASSERT_EQ(0, std::memcmp(&fast.Rows[i], &reference.Rows[i], sizeof(ResultRecord)))
            << "row " << i << " at T = " << reference.Rows[i].Temperature << ": "
            << testing::PrintToString(Cells(fast.Rows[i])) << " vs "
            << testing::PrintToString(Cells(reference.Rows[i]));
    }
    // The event sequences must match in kind and, through SameBits, in the exact bits of every
    // temperature, start and end.
    ASSERT_EQ(fast.Events.size(), reference.Events.size());
    for (std::size_t i = 0; i < fast.Events.size(); ++i) {
        EXPECT_EQ(fast.Events[i].What, reference.Events[i].What) << i;
        EXPECT_TRUE(SameBits(fast.Events[i].Temperature, reference.Events[i].Temperature)) << i;
        EXPECT_TRUE(SameBits(fast.Events[i].Start, reference.Events[i].Start)) << i;
        EXPECT_TRUE(SameBits(fast.Events[i].End, reference.Events[i].End)) << i;
    }
}

// A named table entry; the inputs are built once when the suite is instantiated.
struct SweepCase {
    const char *Name;
    RunInputs Inputs;
};

void PrintTo(const SweepCase &c, std::ostream *os) {
    *os << c.Name;
}

// The preset is dereferenced without a check, so name must be one of the presets (Si, Ge and GaAs
// are used here).
RunInputs Material(const char *name, std::string start, std::string end, std::string step) {
    RunInputs inputs = Silicon(std::move(start), std::move(end), std::move(step));
    const MaterialPreset *preset = FindMaterial(name);
    ApplyMaterial(*preset, inputs.Parameters);
    return inputs;
}

// Replaces both dopant lists wholesale and keeps every other text of the given inputs.
RunInputs With(RunInputs inputs, std::vector<DopantEntry> donors,
               std::vector<DopantEntry> acceptors) {
    inputs.Donors = std::move(donors);
    inputs.Acceptors = std::move(acceptors);
    return inputs;
}

// Builds count donors and count acceptors from fixed formulas of i, so each run is repeatable. For
// i = 1: the donor has energy 5 + 11 = 16 and density 1e17 * 2 = 2e17, and the acceptor has energy
// 8 + 13 = 21 and density 1e14 * 2 = 2e14.
RunInputs ManySpecies(int count, std::string start, std::string end, std::string step) {
    RunInputs inputs = Material("Si", std::move(start), std::move(end), std::move(step));
    for (int i = 0; i < count; ++i) {
        // The modulo binds before the addition: energies are 5 + (11 * i mod 500), and densities
        // cycle through nine decades times a factor of 1 to 3.
        inputs.Donors.push_back({"D", FormatGeneral(5 + 11 * i % 500),
                                 FormatGeneral(std::pow(10.0, 10 + (i * 7) % 9) * (1 + i % 3))});
        inputs.Acceptors.push_back({"A", FormatGeneral(8 + 13 * i % 450),
                                    FormatGeneral(std::pow(10.0, 9 + (i * 5) % 9) * (1 + i % 4))});
    }
    return inputs;
}

RunInputs HugeGap() {
    // alpha so large that |Eg| passes 1e8 J: both charges overflow, the interval stays wide
    // and only the stall ends the search.
    RunInputs inputs = Silicon("900", "1000", "50");
    // Only the Varshni alpha is pushed to an extreme; the other material texts stay at the
    // example's values.
    inputs.Parameters.Alpha = "1E30";
    inputs.Donors.push_back({"Sb", "39", "1E16"});
    inputs.Acceptors.push_back({"B", "45", "1E10"});
    return inputs;
}

class FastSweepTest : public testing::TestWithParam<SweepCase> {};

TEST_P(FastSweepTest, PublishesExactlyWhatTheReferencePublishes) {
    ExpectFastMatchesReference(GetParam().Inputs);
}

// Each entry targets one branch of the sweep; names become the test names through the lambda at
// the end.
INSTANTIATE_TEST_SUITE_P(
    Table, FastSweepTest,
    testing::Values(
        SweepCase{"example", ExampleInputs()},
        SweepCase{"intrinsic", Silicon("10", "1000", "10")},
        SweepCase{"low_temperatures", With(Silicon("1", "20", "0.25"), {{"Sb", "39", "1E16"}},
                                           {{"B", "45", "10000000000"}})},
        // below a kelvin the occupancy exponentials overflow even the extended range
        SweepCase{"near_absolute_zero", With(Silicon("0.01", "2", "0.01"), {{"Sb", "39", "1E16"}},
                                             {{"B", "45", "1E15"}})},
        SweepCase{"p_type_ge", With(Material("Ge", "5", "600", "5"), {{"P", "12", "1E14"}},
                                    {{"Ga", "11", "1E16"}, {"In", "11", "3E15"}})},
        SweepCase{"gaas_donors_only", With(Material("GaAs", "2", "800", "3"),
                                           {{"Te", "3", "1E17"}, {"Si", "2", "5E16"}}, {})},
        SweepCase{"donors_above_nc", With(Silicon("10", "1000", "10"), {{"P", "45", "1E20"}},
                                          {{"B", "45", "1E12"}})},
        SweepCase{"acceptors_above_nv", With(Silicon("10", "1000", "10"), {{"P", "45", "1E20"}},
                                             {{"B", "45", "1E21"}})},
        SweepCase{"negative_band_gap",
                  [] {
                      // An immediately invoked lambda lets a table entry change three material
                      // texts on top of With.
                      RunInputs inputs = With(Silicon("10", "2000", "10"), {{"P", "45", "1E16"}},
                                              {{"B", "45", "1E14"}});
                      inputs.Parameters.GapAtZero = "0.1";
                      inputs.Parameters.Alpha = "50";
                      inputs.Parameters.Beta = "100";
                      return inputs;
                  }()},
        SweepCase{"zero_and_negative_energies", With(Silicon("5", "500", "5"),
                                                     {{"X", "0", "1E16"}, {"Y", "-5", "1E15"}},
                                                     {{"Z", "-20", "1E15"}})},
        // at 1e-4 K the shallow donor is ionised, the deep one is not, and the acceptor is
        // full: the shallow pair cancels exactly and what decides lies far below the extended
        // range, where the sides are compared by their logarithms
        SweepCase{"cancelling_pair_far_below_a_kelvin",
                  With(Silicon("0.0001", "0.0002", "0.00005"),
                       {{"Sb", "10", "1E16"}, {"Deep", "900", "1E15"}}, {{"B", "10", "1E16"}})},
        // totals that differ in their last digits, and by less than the rounding of a density
        // to m^-3 (which its remainder keeps)
        SweepCase{"one_donor_more", With(Silicon("0.05", "300", "0.25"),
                                         {{"P", "45", "1000000000000001"}}, {{"B", "45", "1E15"}})},
        SweepCase{"remainders_cancel",
                  With(Silicon("1", "400", "0.5"),
                       {{"P", "45", "1234567890123457"}, {"As", "54", "1"}},
                       {{"B", "45", "1234567890123457"}, {"Al", "57", "0.5"}})},
        SweepCase{"negative_density", With(Silicon("10", "600", "10"), {{"P", "45", "-1E16"}},
                                           {{"B", "45", "1E15"}})},
        SweepCase{"huge_gap_stalls", HugeGap()},
        SweepCase{"absurdly_cold", With(Silicon("1E-300", "5E-300", "1E-300"),
                                        {{"P", "45", "1E16"}}, {{"B", "45", "1E15"}})},
        SweepCase{"fifty_species_each", ManySpecies(50, "10", "1000", "10")},
        SweepCase{"densities_at_their_bound", With(Silicon("1", "1000", "7"), {{"P", "45", "6E299"}},
                                                   {{"B", "45", "4E299"}})},
        // long enough for the blocks to be spread over threads
        SweepCase{"threaded_two_and_two",
                  With(Silicon("1", "1000", "0.05"), {{"Sb", "39", "1E16"}, {"P", "45", "3E15"}},
                       {{"B", "45", "1E15"}, {"Al", "57", "2E14"}})},
        SweepCase{"threaded_intrinsic", Silicon("1", "1000", "0.1")},
        SweepCase{"threaded_fractional_end", With(Material("Ge", "3", "700.3", "0.07"),
                                                  {{"As", "13", "1E15"}}, {{"B", "10", "2E15"}})}),
    [](const testing::TestParamInfo<SweepCase> &param) { return std::string(param.param.Name); });

TEST(FastSweepTest, CancellingPairLeavesTheDeepDonorToSetTheLevel) {
    // The table's case at 1e-4 K: Sb and B cancel exactly, so the deep donor's charge (about
    // e^-3.7e7 of its density) is what the shallow donor's neutral part must balance:
    // 2 N(Sb) e^((Ef - E(Sb)) / kT) = N(Deep) e^((E(Deep) - Ef) / kT) / 2.
    RecordingPublisher publisher;
    // A single temperature of 1e-4 K, run through the reference loop.
    CalculateCarriersReference(With(Silicon("0.0001", "0.0001", "1"),
                                    {{"Sb", "10", "1E16"}, {"Deep", "900", "1E15"}},
                                    {{"B", "10", "1E16"}}),
                               publisher);
    ASSERT_EQ(publisher.Rows.size(), 1u);
    const ResultRecord &row = publisher.Rows[0];
    // kT in eV: Boltzmann's constant times T over the elementary charge.
    const double kt =
        PhysicalConstants::BoltzmannConstant * 0.0001 / PhysicalConstants::ElementaryCharge;
    // Taking logarithms of the balance in the comment above gives Ef = (E(Sb) + E(Deep)) / 2 + kT
    // / 2 * ln(N(Deep) / (4 N(Sb))), with levels counted from the valence band as gap minus
    // ionisation energy; the unit factor of the densities cancels in the ratio 1e15 / 4e16.
    const double expected =
        ((row.BandGap - 0.010) + (row.BandGap - 0.900)) / 2 + kt / 2 * std::log(1e15 / (4 * 1e16));
    EXPECT_NEAR(row.FermiLevel, expected, 1e-12);
}

// A fixed seed makes the 150 rounds repeatable from run to run.
TEST(FastSweepTest, RandomInputsMatchTheReference) {
    // Material parameters, dopant mixes and temperatures across and beyond physical ranges.
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 150; ++round) {
        RunInputs inputs = RandomRunInputs(random, 22);
        const ParameterTexts &p = inputs.Parameters;
        SCOPED_TRACE("round " + std::to_string(round) + " start " + p.Start + " step " + p.Step);
        ExpectFastMatchesReference(inputs);
        // One mismatch ends the test, so a broken shortcut reports its first failing round instead
        // of a flood.
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Every material and dopant text is drawn here instead of taken from the example.
TEST(FastSweepTest, ExtremeRandomInputsMatchTheReference) {
    // Where the shortcuts are most likely to go wrong: zero and negative ionisation energies,
    // densities over 22 decades, temperatures from 0.01 K to 5000 K, none to 60 species of
    // a kind, gaps from barely open to wide. Sweeps are short so that the plain loop keeps up.
    std::mt19937_64 random(20261216);
    auto uniform = [&](double low, double high) { return Uniform(random, low, high); };
    auto text = [](double value) { return FormatGeneral(value); };
    auto count = [&]() {
        // mostly few species, sometimes many
        return static_cast<int>(uniform(0, 1) < 0.8 ? uniform(0, 4) : uniform(0, 61));
    };
    for (int round = 0; round < 60; ++round) {
        RunInputs inputs;
        ParameterTexts &p = inputs.Parameters;
        // Start is log-uniform from 0.01 K up to 5000 K; end lies up to about 31.6 times higher,
        // capped at 5000 K.
        const double start = std::pow(10.0, uniform(-2, std::log10(5000.0)));
        const double end = std::min(5000.0, start * std::pow(10.0, uniform(0, 1.5)));
        p.Start = text(start);
        p.End = text(end);
        // Roughly 20 to 60 steps, but a step never below a thousandth of the start, which keeps
        // sweeps short; with start and end both at 5000 K the step is 5.
        p.Step = text(std::max((end - start) / uniform(20, 60), start * 1e-3));
        p.GapAtZero = text(std::pow(10.0, uniform(-3, 0.8)));
        p.Alpha = text(std::pow(10.0, uniform(-2, 1.5)));
        p.Beta = text(uniform(1, 1000));
        // Floored, so the valley count is a whole number from 1 up.
        p.ValleyCount = text(std::floor(uniform(1, 13)));
        p.ElectronMass = text(std::pow(10.0, uniform(-2.5, 0.7)));
        p.HoleMass = text(std::pow(10.0, uniform(-2.5, 0.7)));
        auto dopant = [&](const char *name) {
            // energies from deep below the band edge to zero (meV)
            const double energy = uniform(0, 1) < 0.15 ? 0 : -std::pow(10.0, uniform(-2, 3.3));
            // Densities span 1 to 1e22 cm^-3.
            return DopantEntry{name, text(energy), text(std::pow(10.0, uniform(0, 22)))};
        };
        for (int i = count(); i > 0; --i) {
            inputs.Donors.push_back(dopant("D"));
        }
        for (int j = count(); j > 0; --j) {
            inputs.Acceptors.push_back(dopant("A"));
        }
        SCOPED_TRACE("round " + std::to_string(round) + " start " + p.Start + " end " + p.End +
                     " step " + p.Step + " donors " + std::to_string(inputs.Donors.size()) +
                     " acceptors " + std::to_string(inputs.Acceptors.size()));
        ExpectFastMatchesReference(inputs);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The publisher's exception must leave CalculateCarriers even while worker threads compute, with
// nothing published after it.
TEST(FastSweepTest, PublisherExceptionStopsTheThreadedSweep) {
    class Throwing : public RecordingPublisher {
      public:
        void Row(const ResultRecord &record) override {
            RecordingPublisher::Row(record);
            // The sweep from 1 K to 1000 K by 0.01 has 99901 temperatures, so the throw lands well
            // inside it.
            if (Rows.size() == 5000) {
                throw std::runtime_error("window closed");
            }
        }
    };
    Throwing publisher;
    EXPECT_THROW(CalculateCarriers(Silicon("1", "1000", "0.01"), publisher), std::runtime_error);
    // Exactly 5000 rows: no row is delivered after the throwing call, and Completion is skipped.
    EXPECT_EQ(publisher.Rows.size(), 5000u);
    EXPECT_NE(publisher.Events.back().What, Kind::Completion);
}

// A run is split into its checks and its sweep: the refusals come from the constructor, before
// anything is published, and a cancelled sweep publishes no Completion.
TEST(CarrierRunTest, RefusalsComeBeforePublishing) {
    RunInputs badDopant = ExampleInputs();
    badDopant.Donors[0].Density = "many";
    // Braces are needed because CarrierRun(badDopant) would declare a variable rather than
    // construct a temporary.
    EXPECT_THROW(CarrierRun{badDopant}, ConversionError);
    // 1 K to 1e9 K by 1 exceeds the temperature limit, so the constructor refuses it.
    EXPECT_THROW(CarrierRun(Silicon("1", "1e9", "1")), TooManyStepsError);
    const CarrierRun run(ExampleInputs());
    EXPECT_EQ(run.TemperatureCount(), 100u);
    // The example's one donor and one acceptor give two species.
    EXPECT_EQ(run.SpeciesCount(), 2u);
}

TEST(CarrierRunTest, CancelledRunPublishesAPrefixAndNoCompletion) {
    const RunInputs inputs = Silicon("1", "1000", "0.01"); // long enough for worker threads
    RecordingPublisher whole;
    // CalculateCarriers returns true for a sweep that ran to completion.
    ASSERT_TRUE(CalculateCarriers(inputs, whole));

    // Shared between the publisher, which sets it, and Publish, which checks it during the sweep.
    std::atomic<bool> cancel = false;
    class Cancelling : public RecordingPublisher {
      public:
        explicit Cancelling(std::atomic<bool> &cancel) : Cancel(cancel) {}
        void Row(const ResultRecord &record) override {
            RecordingPublisher::Row(record);
            // Exactly 7777 rows must come out, so Publish checks the flag before delivering each
            // further row.
            if (Rows.size() == 7777) {
                Cancel = true;
            }
        }
        // A reference, so the flag must outlive the publisher; here both live in the same scope.
        std::atomic<bool> &Cancel;
    } cancelled(cancel);
    const CarrierRun run(inputs);
    // Publish returns false when the flag stops the sweep.
    EXPECT_FALSE(run.Publish(cancelled, &cancel));
    ASSERT_EQ(cancelled.Rows.size(), 7777u);
    EXPECT_EQ(cancelled.Events.back().What, Kind::Row);
    // The cancelled rows are a bitwise prefix of the uninterrupted run.
    EXPECT_EQ(std::memcmp(cancelled.Rows.data(), whole.Rows.data(),
                          cancelled.Rows.size() * sizeof(ResultRecord)),
              0);

    // The same run, published again, gives what a fresh run gives.
    RecordingPublisher again;
    // The run is const and is published again, so it must keep no state from the cancelled pass.
    cancel = false;
    EXPECT_TRUE(run.Publish(again, &cancel));
    ASSERT_EQ(again.Rows.size(), whole.Rows.size());
    EXPECT_EQ(
        std::memcmp(again.Rows.data(), whole.Rows.data(), whole.Rows.size() * sizeof(ResultRecord)),
        0);
    EXPECT_EQ(again.Events.back().What, Kind::Completion);
}

// Freeze-out, against the exact solution of neutrality for donors alone. Deep in freeze-out
// p vanishes and n = Nd+ with Nd+ = Nd / (1 + 2 n e^(dEd/kT) / Nc), a quadratic in n whose
// stable root, in long double with the calculation's own constants, needs no search at all.
// Fermi-Dirac statistics agrees there, since F1/2(eta) = e^eta this far below the band.
TEST(FreezeOutTest, ElectronsFollowTheExactSolutionDownToOneKelvin) {
    using C = PhysicalConstants;
    for (const char *density : {"1E15", "1E16"}) {
        RunInputs inputs = With(Silicon("1", "10", "1"), {{"P", "45", density}}, {});
        // Both statistics are checked against the same Boltzmann formula, which the comment above
        // justifies for this depth of freeze-out.
        for (const CarrierStatistics statistics :
             {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
            inputs.Statistics = statistics;
            RecordingPublisher publisher;
            CalculateCarriers(inputs, publisher);
            ASSERT_EQ(publisher.Rows.size(), 10u);
            for (const ResultRecord &row : publisher.Rows) {
                const long double t = row.Temperature;
                const long double kt = static_cast<long double>(C::BoltzmannConstant) * t;
                const long double mass = 0.33L * static_cast<long double>(C::ElectronRestMass);
                const long double h = C::PlanckConstant;
                // Nc in cm^-3 with the calculation's constants: (2 pi m kT / h^2)^1.5 times 2 for
                // spin and 6 for the valleys, times 1e-6 to leave m^-3.
                const long double nc =
                    std::pow(2 * static_cast<long double>(C::Pi) * mass * kt / (h * h), 1.5L) *
                    (2 * 6) * 1e-6L; // cm^-3
                // With a = 2 e^(dEd/kT) / Nc, neutrality n = Nd / (1 + a n) becomes a n^2 + n - Nd
                // = 0.
                const long double a =
                    2 * std::exp(45e-3L * static_cast<long double>(C::ElementaryCharge) / kt) / nc;
                const long double nd = ParseNumber(density);
                // The root written as 2 Nd / (1 + sqrt(1 + 4 a Nd)) avoids subtracting nearly
                // equal numbers when 4 a Nd is huge, as it is at 1 K.
                const long double n = 2 * nd / (1 + std::sqrt(1 + 4 * a * nd));
                // A relative tolerance of 1e-9, since n spans nearly a hundred decades over these
                // ten rows.
                EXPECT_NEAR(row.ElectronDensity / static_cast<double>(n), 1.0, 1e-9)
                    << density << " at " << row.Temperature << " K, statistics "
                    << static_cast<int>(statistics);
            }
        }
    }
}

// The rows of the freeze-out test above, as a user reads them.
TEST(FreezeOutTest, SiliconWithPhosphorusAtOneAndFiveKelvin) {
    RecordingPublisher publisher;
    CalculateCarriers(With(Silicon("1", "10", "1"), {{"P", "45", "1E15"}}, {}), publisher);
    ASSERT_EQ(publisher.Rows.size(), 10u);
    // Row 0 is 1 K and row 4 is 5 K; relative tolerances of 1e-4 and 5e-4 match the four digits
    // given.
    EXPECT_NEAR(publisher.Rows[0].ElectronDensity / 6.684e-99, 1, 0.0001);
    EXPECT_NEAR(publisher.Rows[4].ElectronDensity / 1.161e-7, 1, 0.0005);
}

// A sample doped past Nc needs its level inside the band: under Boltzmann statistics too,
// every row balances its charges instead of stopping at the band edge, and the run says
// that the statistics does not hold there.
TEST(DegenerateTest, BoltzmannRowsAreNeutralAndWarned) {
    using C = PhysicalConstants;
    struct Case {
        RunInputs Inputs;
        const char *Band;
    };
    const Case cases[] = {
        {With(Silicon("300", "300", "1"), {{"P", "45", "1E21"}}, {}), "conduction band"},
        {With(Silicon("100", "600", "100"), {}, {{"B", "45", "1E21"}}), "valence band"},
    };
    for (const Case &c : cases) {
        RecordingPublisher publisher;
        CalculateCarriers(c.Inputs, publisher);
        ASSERT_FALSE(publisher.Rows.empty());
        // The first case has one row at 300 K; the second has six, from 100 K to 600 K.
        for (const ResultRecord &row : publisher.Rows) {
            const double kt = C::BoltzmannConstant * row.Temperature / C::ElementaryCharge;
            const double nd = c.Inputs.Donors.empty() ? 0 : 1e21;
            const double na = c.Inputs.Acceptors.empty() ? 0 : 1e21;
            // Donor levels sit 45 meV below the gap with degeneracy factor 2, acceptor levels 45
            // meV above the valence band with factor 4, all in eV from the valence band.
            const double ionisedDonors =
                nd / (1 + 2 * std::exp((row.FermiLevel - (row.BandGap - 0.045)) / kt));
            const double ionisedAcceptors = na / (1 + 4 * std::exp((0.045 - row.FermiLevel) / kt));
            const double negative = row.ElectronDensity + ionisedAcceptors;
            const double positive = row.HoleDensity + ionisedDonors;
            // Negative over positive charge must be 1 within 1e-9, so neutrality holds even with
            // the level past a band edge.
            EXPECT_NEAR(negative / positive, 1.0, 1e-9) << c.Band << " at " << row.Temperature;
            EXPECT_TRUE(row.FermiLevel > row.BandGap - 3 * kt || row.FermiLevel < 3 * kt)
                << "the level stays inside the gap at " << row.Temperature;
        }
        // One warning for the whole run, not one per row, even when all six rows are degenerate.
        ASSERT_EQ(publisher.Warned.size(), 1u);
        const Warning &warning = publisher.Warned[0];
        EXPECT_EQ(warning.Kind, WarningKind::BoltzmannValidity);
        EXPECT_NE(warning.Message.find(c.Band), std::string::npos) << warning.Message;
        // The message must open with this phrase and name the band concerned.
        EXPECT_EQ(warning.Message.find("Boltzmann statistics is not valid"), 0u);
    }
    // Si with P at 1E21, 300 K: the neutral Boltzmann answer.
    RecordingPublisher si;
    CalculateCarriers(cases[0].Inputs, si);
    // Si with P at 1E21 and 300 K under Boltzmann statistics: about 4.88e19 cm^-3, with the level
    // near 1.1384 eV, above the 300 K gap.
    EXPECT_NEAR(si.Rows[0].ElectronDensity, 4.88e19, 0.01e19);
    EXPECT_NEAR(si.Rows[0].FermiLevel, 1.1384, 0.0001);
    // The same run under Fermi-Dirac statistics is valid and says nothing.
    RunInputs fermiDirac = cases[0].Inputs;
    fermiDirac.Statistics = CarrierStatistics::FermiDirac;
    RecordingPublisher fd;
    CalculateCarriers(fermiDirac, fd);
    // Fermi-Dirac statistics gives fewer electrons for the same sample, about 3.875e19 cm^-3, and
    // no warning.
    EXPECT_NEAR(fd.Rows[0].ElectronDensity, 3.875e19, 0.001e19);
    EXPECT_TRUE(fd.Warned.empty());
    // Nor does the example, whose level stays well inside the gap.
    RecordingPublisher example;
    CalculateCarriers(ExampleInputs(), example);
    EXPECT_TRUE(example.Warned.empty());
}

// Absurd temperatures overflow the densities of states: the run publishes what came before
// and stops with the temperature, never a row of INF or NAN.
TEST(OverflowTest, RunStopsAtTheFirstNonFiniteRow) {
    for (const CarrierStatistics statistics :
         {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
        // The second temperature is 1000 + 1E199, which rounds to 1E199 because 1000 is far below
        // the spacing of doubles there.
        RunInputs inputs =
            With(Silicon("1000", "1E200", "1E199"), {{"P", "45", "1E16"}}, {{"B", "45", "1E10"}});
        inputs.Statistics = statistics;
        for (const bool reference : {false, true}) {
            RecordingPublisher publisher;
            try {
                if (reference) {
                    CalculateCarriersReference(inputs, publisher);
                } else {
                    CalculateCarriers(inputs, publisher);
                }
                // Reaching this line means the run finished, so a missing overflow is recorded
                // without skipping the checks below.
                ADD_FAILURE() << "no overflow reported";
            } catch (const OverflowError &error) {
                // The error carries the temperature that overflowed, and its message shows it as
                // formatted by FormatGeneral, followed by " K".
                EXPECT_EQ(error.Temperature, 1000 + 1E199);
                EXPECT_NE(std::string(error.what()).find(FormatGeneral(1000 + 1E199) + " K"),
                          std::string::npos)
                    << error.what();
            }
            // Only the finite row at 1000 K is published, with no Completion after it.
            ASSERT_EQ(publisher.Rows.size(), 1u);
            EXPECT_EQ(publisher.Rows[0].Temperature, 1000);
            EXPECT_NE(publisher.Events.back().What, Kind::Completion);
        }
    }
}

} // namespace
} // namespace veltrane
