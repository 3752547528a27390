#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "io/dopingtable.h"
#include "io/numtext.h"
#include "physics/dopingsweep.h"
#include "physics/presets.h"

namespace veltrane {
namespace {

// Collects what a run publishes.
class RowCollector : public SweepPublisher {
  public:
    std::vector<ResultRecord> Rows;
    SampleType Type = SampleType::Intrinsic;
    void Classification(SampleType type) override { Type = type; }
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &record) override { Rows.push_back(record); }
    void Completion() override {}
};

// The shortest text that reads back as exactly `value`.
std::string RoundTrip(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool SameBits(const ResultRecord &a, const ResultRecord &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Silicon with a shallow donor at 1E15 and a boron acceptor whose density is swept across it.
RunInputs CompensatedSilicon() {
    RunInputs inputs = ExampleInputs();
    inputs.Donors = {{"P", "45", "1E15"}, {"As", "54", "2E14"}};
    inputs.Acceptors = {{"B", "45", "1E12"}};
    return inputs;
}

TEST(DopingGridTest, DensitiesFollowTheDecadeRuleAndKeepTheirEnd) {
    const std::vector<double> wide = DopingDensities({1e12, 1e20, 10});
    ASSERT_EQ(wide.size(), 81u);
    for (std::size_t k = 0; k < wide.size(); ++k) {
        ASSERT_EQ(wide[k], 1e12 * std::pow(10.0, static_cast<double>(k) / 10)) << k;
    }
    EXPECT_EQ(wide.back(), 1e20);
    struct Case {
        DopingGrid Grid;
        std::size_t Count;
    };
    const Case cases[] = {
        {{5e15, 5e15, 10}, 1},   // one point
        {{1, 10, 3}, 4},         // 1, 2.15, 4.64, 10: the end within rounding counts
        {{1, 9.99, 3}, 3},       // an end short of the next point does not
        {{2e16, 1.9e17, 1}, 1},  // a decade per point, none after the first fits
        {{1e10, 1e11, 0.5}, 1},  // fewer than one point per decade
        {{1e10, 1e20, 2.5}, 26}, // a fractional count per decade
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DopingDensities(c.Grid).size(), c.Count)
            << c.Grid.From << " " << c.Grid.To << " " << c.Grid.PerDecade;
    }
}

TEST(DopingGridTest, MapTemperaturesAreComputedAnewAndReachTheEnd) {
    // 0.5 to 3 by 0.1: repeated addition would miss 3 K.
    const std::vector<double> fine = MapTemperatures({0.5, 3, 0.1});
    ASSERT_EQ(fine.size(), 26u);
    for (std::size_t k = 0; k < fine.size(); ++k) {
        ASSERT_EQ(fine[k], 0.5 + static_cast<double>(k) * 0.1) << k;
    }
    EXPECT_EQ(MapTemperatures({100, 300, 100}), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(MapTemperatures({100, 299, 100}), (std::vector<double>{100, 200}));
    EXPECT_EQ(MapTemperatures({77, 77, 5}), (std::vector<double>{77}));
}

TEST(DopingSelectionTest, ReadsOnlyTheTwoListNamesAndACountFromOne) {
    struct Case {
        const char *Text;
        bool Valid;
        DopantList List;
        std::size_t Index;
    };
    const Case cases[] = {
        {"donor:1", true, DopantList::Donors, 0},
        {"acceptor:12", true, DopantList::Acceptors, 11},
        {"donor:0", false, {}, 0},
        {"donor:", false, {}, 0},
        {"donor:1x", false, {}, 0},
        {"donor:-1", false, {}, 0},
        {"Donor:1", false, {}, 0},
        {"donor 1", false, {}, 0},
        {"acceptors:1", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Case &c : cases) {
        const std::optional<DopantSelection> selection = ParseDopantSelection(c.Text);
        ASSERT_EQ(selection.has_value(), c.Valid) << c.Text;
        if (selection) {
            EXPECT_EQ(selection->List, c.List) << c.Text;
            EXPECT_EQ(selection->Index, c.Index) << c.Text;
            EXPECT_EQ(DopantSelectionText(*selection), c.Text);
        }
    }
}

TEST(DopingSweepTest, RefusesWhatCannotBeSwept) {
    const RunInputs inputs = CompensatedSilicon();
    RunInputs noGap = inputs;
    noGap.Parameters.GapAtZero = "0";
    const DopantSelection donor{DopantList::Donors, 0};
    const DopingGrid grid{1e12, 1e18, 10};
    const DopingGrid thousand{1, std::pow(10.0, 99.9), 10};
    ASSERT_EQ(DopingDensities(thousand).size(), 1000u);
    struct Case {
        const char *What;
        std::function<void()> Make;
        const char *Message;
    };
    const Case cases[] = {
        {"third donor",
         [&] {
             DopingSweep(inputs, {DopantList::Donors, 2}, grid, 300);
         },
         "Unknown species donor:3: the inputs have 2 donor entries"},
        {"second acceptor",
         [&] {
             DopingSweep(inputs, {DopantList::Acceptors, 1}, grid, 300);
         },
         "Unknown species acceptor:2: the inputs have 1 acceptor entry"},
        {"from above to",
         [&] {
             DopingSweep(inputs, donor, {1e18, 1e12, 10}, 300);
         },
         "A doping sweep runs from a low to a high density: from = 1E18 cm^-3 is above to = "
         "1000000000000 cm^-3"},
        {"zero from",
         [&] {
             DopingSweep(inputs, donor, {0, 1e12, 10}, 300);
         },
         "The densities of a doping sweep must be positive"},
        {"negative to",
         [&] {
             DopingSweep(inputs, donor, {1e12, -1e18, 10}, 300);
         },
         "The densities of a doping sweep must be positive"},
        {"no points per decade",
         [&] {
             DopingSweep(inputs, donor, {1e12, 1e18, 0}, 300);
         },
         "The number of points per decade must be positive"},
        {"zero temperature", [&] { DopingSweep(inputs, donor, grid, 0); },
         "The temperature of a doping sweep must be positive"},
        {"NaN temperature", [&] { DopingSweep(inputs, donor, grid, NAN); },
         "The temperature of a doping sweep must be positive"},
        {"a million and one densities",
         [&] {
             DopingSweep(inputs, donor, {1, 1e10, 1e5}, 300);
         },
         "Too many doping points (at most 1000000)"},
        {"billions of densities",
         [&] {
             DopingSweep(inputs, donor, {1e-300, 1e300, 1e7}, 300);
         },
         "Too many doping points (at most 1000000)"},
        {"a map of 1001 x 1000",
         [&] {
             DopingSweep(inputs, donor, thousand, TemperatureGrid{1, 1001, 1});
         },
         "Too many points (at most 1000000 temperatures x densities)"},
        {"map step zero",
         [&] {
             DopingSweep(inputs, donor, grid, TemperatureGrid{100, 200, 0});
         },
         "The temperature step of a map must be positive"},
        {"map end below start",
         [&] {
             DopingSweep(inputs, donor, grid, TemperatureGrid{300, 200, 10});
         },
         "A map's temperatures run from low to high: start = 300 K is above end = 200 K"},
        {"map start zero",
         [&] {
             DopingSweep(inputs, donor, grid, TemperatureGrid{0, 200, 10});
         },
         "The temperatures of a map must be positive"},
        {"material the Run check refuses", [&] { DopingSweep(noGap, donor, grid, 300); },
         "Please input the number of Eg(0)"},
        {"densities beyond what a run takes",
         [&] {
             DopingSweep(inputs, donor, {1e12, 1e305, 1}, 300);
         },
         "The density of donor 1 (P) is too large for the calculation: please input at most "
         "1E300"},
    };
    for (const Case &c : cases) {
        try {
            c.Make();
            ADD_FAILURE() << c.What << ": not refused";
        } catch (const DopingSweepError &error) {
            EXPECT_STREQ(error.what(), c.Message) << c.What;
        }
    }
    // 1000 x 1000 is the most a map may hold.
    EXPECT_EQ(DopingSweep(inputs, donor, thousand, TemperatureGrid{1, 1000, 1}).PointCount(),
              1000000u);
}

TEST(DopingSweepTest, SweptEntryTextIsNeverRead) {
    RunInputs inputs = CompensatedSilicon();
    inputs.Acceptors[0].Density = "not a number";
    const DopingSweep sweep(inputs, {DopantList::Acceptors, 0}, {1e14, 1e16, 1}, 300);
    EXPECT_EQ(sweep.PointCount(), 3u);
    // Another entry's bad text is still an error of the reading phase.
    inputs.Donors[1].Density = "x";
    EXPECT_THROW(DopingSweep(inputs, {DopantList::Acceptors, 0}, {1e14, 1e16, 1}, 300),
                 ConversionError);
}

// Every point is the record a run of the inputs with that density and start = end = T
// publishes, to the bit, for both statistics; the type follows the point's own totals.
TEST(DopingSweepTest, EveryPointIsAOneTemperatureRun) {
    for (const CarrierStatistics statistics :
         {CarrierStatistics::Boltzmann, CarrierStatistics::FermiDirac}) {
        RunInputs inputs = CompensatedSilicon();
        inputs.Statistics = statistics;
        // Acceptors from 1E12 to 1E18 pass the donors' 1.2E15.
        const DopingSweep sweep(inputs, {DopantList::Acceptors, 0}, {1e12, 1e18, 7}, 250);
        std::vector<DopingPoint> points(sweep.PointCount());
        ASSERT_TRUE(sweep.ComputeAll(points));
        bool sawN = false;
        bool sawP = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            RunInputs one = inputs;
            one.Acceptors[0].Density = RoundTrip(sweep.Densities()[i]);
            one.Parameters.Start = one.Parameters.End = "250";
            RowCollector run;
            ASSERT_TRUE(CalculateCarriers(one, run));
            ASSERT_EQ(run.Rows.size(), 1u);
            EXPECT_EQ(points[i].Type, run.Type) << i;
            EXPECT_TRUE(SameBits(points[i].Record, run.Rows[0])) << i;
            EXPECT_EQ(points[i].Density, sweep.Densities()[i]);
            EXPECT_TRUE(SameBits(points[i].Record, sweep.Compute(i).Record)) << i;
            sawN = sawN || points[i].Type == SampleType::NType;
            sawP = sawP || points[i].Type == SampleType::PType;
        }
        EXPECT_TRUE(sawN && sawP);
    }
}

TEST(DopingSweepTest, EqualTotalsAreIntrinsicAsARunSays) {
    // Donors 1E16 and acceptors swept by decades: the point at 1E16 has equal totals.
    const RunInputs inputs = ExampleInputs();
    const DopingSweep sweep(inputs, {DopantList::Acceptors, 0}, {1e14, 1e18, 1}, 300);
    std::vector<DopingPoint> points(sweep.PointCount());
    ASSERT_TRUE(sweep.ComputeAll(points));
    ASSERT_EQ(points.size(), 5u);
    const SampleType expected[] = {SampleType::NType, SampleType::NType, SampleType::Intrinsic,
                                   SampleType::PType, SampleType::PType};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(points[i].Type, expected[i]) << i;
    }
    // The closed form: both densities are ni.
    EXPECT_EQ(points[2].Record.ElectronDensity, points[2].Record.HoleDensity);
    EXPECT_EQ(FormatScientific10(points[2].Record.ElectronDensity), "6.127856369E+9");
    const CalculationState state = sweep.StateAt(1e16);
    EXPECT_EQ(state.AcceptorTotal, state.DonorTotal);
    EXPECT_EQ(sweep.EqualTotalsDensity(), std::optional<double>(1e16));
    // The donors of the compensated sample balance the boron at 1.2E15; with no acceptor left
    // to balance them, a donor sweep never changes type.
    const DopingSweep boron(CompensatedSilicon(), {DopantList::Acceptors, 0}, {1e12, 1e18, 1}, 300);
    EXPECT_DOUBLE_EQ(*boron.EqualTotalsDensity(), 1.2e15);
    RunInputs donorsOnly = CompensatedSilicon();
    donorsOnly.Acceptors.clear();
    const DopingSweep phosphorus(donorsOnly, {DopantList::Donors, 0}, {1e12, 1e18, 1}, 300);
    EXPECT_EQ(phosphorus.EqualTotalsDensity(), std::nullopt);
}

TEST(DopingSweepTest, MapIsTheSweepAtEachTemperature) {
    const RunInputs inputs = CompensatedSilicon();
    const DopantSelection donor{DopantList::Donors, 0};
    const DopingGrid grid{1e13, 1e17, 3};
    const DopingSweep map(inputs, donor, grid, TemperatureGrid{50, 350, 75});
    ASSERT_EQ(map.Temperatures(), (std::vector<double>{50, 125, 200, 275, 350}));
    ASSERT_EQ(map.Densities().size(), 13u);
    std::vector<DopingPoint> points(map.PointCount());
    ASSERT_TRUE(map.ComputeAll(points));
    for (std::size_t t = 0; t < map.Temperatures().size(); ++t) {
        const DopingSweep one(inputs, donor, grid, map.Temperatures()[t]);
        std::vector<DopingPoint> row(one.PointCount());
        ASSERT_TRUE(one.ComputeAll(row));
        for (std::size_t d = 0; d < row.size(); ++d) {
            const DopingPoint &point = points[t * row.size() + d];
            EXPECT_EQ(point.Record.Temperature, map.Temperatures()[t]);
            EXPECT_EQ(point.Density, map.Densities()[d]);
            EXPECT_TRUE(SameBits(point.Record, row[d].Record)) << t << " " << d;
        }
    }
}

TEST(DopingSweepTest, CancelStopsStartingPoints) {
    const RunInputs inputs = CompensatedSilicon();
    const DopingSweep map(inputs, {DopantList::Donors, 0}, {1e12, 1e20, 125},
                          TemperatureGrid{5, 1000, 1});
    const DopingPoint untouched{-1, SampleType::Intrinsic, {}, BandEdgeReach::None};
    std::vector<DopingPoint> points(map.PointCount(), untouched);
    // Cancelled before it starts: nothing computed.
    const std::atomic<bool> already = true;
    EXPECT_FALSE(map.ComputeAll(points, &already));
    for (const DopingPoint &point : points) {
        ASSERT_EQ(point.Density, -1);
    }
    // Cancelled on the way: it returns early with points left.
    std::atomic<bool> cancel = false;
    std::atomic<std::size_t> done = 0;
    std::thread canceller([&] {
        while (done.load() < 2000) {
            std::this_thread::yield();
        }
        cancel = true;
    });
    EXPECT_FALSE(map.ComputeAll(points, &cancel, &done));
    canceller.join();
    EXPECT_GE(done.load(), 2000u);
    EXPECT_LT(done.load(), points.size());
    EXPECT_EQ(points.back().Density, -1);
}

TEST(DopingSweepTest, BoltzmannPointsNearABandAreMarked) {
    RunInputs inputs = CompensatedSilicon();
    inputs.Donors.resize(1);
    inputs.Acceptors.clear();
    const DopingSweep sweep(inputs, {DopantList::Donors, 0}, {1e15, 1e20, 1}, 300);
    std::vector<DopingPoint> points(sweep.PointCount());
    ASSERT_TRUE(sweep.ComputeAll(points));
    for (const DopingPoint &point : points) {
        const double kt =
            300 * PhysicalConstants::BoltzmannConstant / PhysicalConstants::ElementaryCharge;
        const bool near = point.Record.BandGap - point.Record.FermiLevel < 3 * kt;
        EXPECT_EQ(point.Reached, near ? BandEdgeReach::Conduction : BandEdgeReach::None)
            << point.Density;
    }
    EXPECT_EQ(points.front().Reached, BandEdgeReach::None);
    EXPECT_EQ(points.back().Reached, BandEdgeReach::Conduction);
    const std::optional<Warning> warning = BoltzmannValidityNote(sweep, points);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->Kind, WarningKind::BoltzmannValidity);
    const std::string &note = warning->Message;
    EXPECT_NE(note.find("Boltzmann statistics is not valid from "), std::string::npos) << note;
    EXPECT_NE(note.find(" to 1E20 cm^-3 (the Fermi level reaches the conduction band); use "
                        "Fermi-Dirac statistics"),
              std::string::npos)
        << note;
    // Acceptors far above the donors bring the level to the valence band.
    const DopingSweep holes(CompensatedSilicon(), {DopantList::Acceptors, 0}, {1e19, 1e19, 1}, 300);
    EXPECT_EQ(holes.Compute(0).Reached, BandEdgeReach::Valence);
    // Fermi-Dirac statistics needs no mark.
    inputs.Statistics = CarrierStatistics::FermiDirac;
    const DopingSweep fermi(inputs, {DopantList::Donors, 0}, {1e15, 1e20, 1}, 300);
    std::vector<DopingPoint> fermiPoints(fermi.PointCount());
    ASSERT_TRUE(fermi.ComputeAll(fermiPoints));
    for (const DopingPoint &point : fermiPoints) {
        EXPECT_EQ(point.Reached, BandEdgeReach::None);
    }
    EXPECT_FALSE(BoltzmannValidityNote(fermi, fermiPoints));
}

TEST(DopingTableTest, LinesInTheResultsTableFormats) {
    // The example's own donor density at 300 K gives the example's 300 K row.
    const DopingSweep sweep(ExampleInputs(), {DopantList::Donors, 0}, {1e16, 1e16, 1}, 300);
    const DopingPoint point = sweep.Compute(0);
    EXPECT_EQ(ComposeDopingCsv(std::span(&point, 1), DopingLayout::Sweep),
              "Dopant density[cm^-3],Density of free electrons[cm^-3],Density of free "
              "holes[cm^-3],Fermi energy level[eV],Energy bandgap[eV],Type\n"
              "1E16,9.968514647E+15,3.766922657E+3,0.918743634,1.124519231,n-type\n");
    std::string map;
    AppendDopingCsvRow(map, point, DopingLayout::Map);
    EXPECT_EQ(map, "300,1E16,9.968514647E+15,3.766922657E+3,0.918743634,1.124519231,n-type\n");
    std::string table;
    AppendDopingTableRow(table, point, DopingLayout::Map);
    EXPECT_EQ(table,
              "300    1E16    9.968514647E+15   3.766922657E+3   0.918743634   1.124519231   "
              "n-type\n");
    EXPECT_TRUE(DopingCsvHeader(DopingLayout::Map).starts_with("Temperature[K],Dopant density"));
    EXPECT_TRUE(DopingTableHeader(DopingLayout::Map).starts_with("T[K]    N[cm^-3]"));
}

} // namespace
} // namespace veltrane
