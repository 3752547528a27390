// The neutral level where the model asks most of the arithmetic: donor and acceptor totals that
// are equal or differ in their last digits (their difference is all that is left of them), and
// an undoped sample so cold that n and p underflow. Every number is that of an independent
// 50-digit solver of the same model: tests/core/reference/neutrality_mp.py prints the table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/calculation.h"
#include "physics/dopingsweep.h"
#include "physics/presets.h"
#include "physics/samplestate.h"

namespace veltrane {
namespace {

struct ReferenceCase {
    const char *Name; // as the script names it
    const char *Material;
    std::vector<DopantEntry> Donors;
    std::vector<DopantEntry> Acceptors;
    const char *Temperature;
    CarrierStatistics Statistics;
    // The script's solution: eV, cm^-3, cm^-3.
    double FermiLevel;
    double Electrons;
    double Holes;
};

void PrintTo(const ReferenceCase &c, std::ostream *os) {
    *os << c.Name;
}

constexpr CarrierStatistics kBoltzmann = CarrierStatistics::Boltzmann;
constexpr CarrierStatistics kFermiDirac = CarrierStatistics::FermiDirac;

RunInputs InputsOf(const ReferenceCase &c) {
    RunInputs inputs = ExampleInputs();
    ApplyMaterial(*FindMaterial(c.Material), inputs.Parameters);
    inputs.Parameters.Start = inputs.Parameters.End = c.Temperature;
    inputs.Parameters.Step = "1";
    inputs.Donors = c.Donors;
    inputs.Acceptors = c.Acceptors;
    inputs.Statistics = c.Statistics;
    return inputs;
}

class RowCollector : public SweepPublisher {
  public:
    std::vector<ResultRecord> Rows;
    void Classification(SampleType) override {}
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &record) override { Rows.push_back(record); }
    void Completion() override {}
};

// Ef within 1e-12 eV; n and p within 1e-12 of their values, or 0 where those lie below the
// range of a double (the undoped samples).
void ExpectReference(const ResultRecord &row, const ReferenceCase &c) {
    EXPECT_NEAR(row.FermiLevel, c.FermiLevel, 1e-12);
    const auto expectDensity = [](double published, double reference, const char *what) {
        if (reference == 0) {
            EXPECT_EQ(published, 0) << what;
        } else {
            EXPECT_NEAR(published / reference, 1, 1e-12) << what << " " << published;
        }
    };
    expectDensity(row.ElectronDensity, c.Electrons, "n");
    expectDensity(row.HoleDensity, c.Holes, "p");
}

class NeutralityTest : public testing::TestWithParam<ReferenceCase> {};

TEST_P(NeutralityTest, FastSweepAndPlainLoopFindTheExactLevel) {
    const ReferenceCase &c = GetParam();
    RowCollector fast;
    CalculateCarriers(InputsOf(c), fast);
    ASSERT_EQ(fast.Rows.size(), 1u);
    ExpectReference(fast.Rows[0], c);
    RowCollector plain;
    CalculateCarriersReference(InputsOf(c), plain);
    ASSERT_EQ(plain.Rows.size(), 1u);
    ExpectReference(plain.Rows[0], c);
}

const std::vector<DopantEntry> kP15 = {{"P", "45", "1E15"}};
const std::vector<DopantEntry> kB15 = {{"B", "45", "1E15"}};
const std::vector<DopantEntry> kP15Plus1 = {{"P", "45", "1000000000000001"}};

INSTANTIATE_TEST_SUITE_P(
    Table, NeutralityTest,
    testing::Values(
        // Equal totals searched under Fermi-Dirac statistics: the totals cancel exactly.
        ReferenceCase{"SiEqualTotals77K", "Si", kP15, kB15, "77", kFermiDirac,
                      0.58263657821774198559, 2.4170807136127379308e-20, 9.7690840757403890724e-21},
        ReferenceCase{"SiEqualTotals30K", "Si", kP15, kB15, "30", kFermiDirac,
                      0.58557635950247300271, 7.6664082310682441717e-81, 1.3746377107127962311e-81},
        ReferenceCase{"SiEqualTotals200K", "Si", kP15, kB15, "200", kFermiDirac,
                      0.56491562396815638294, 32679.300518043954507, 32419.726465475752842},
        ReferenceCase{"SiTwoDonorsAgainstOneAcceptor10K",
                      "Si",
                      {{"P", "45", "1E15"}, {"As", "54", "1E15"}},
                      {{"B", "45", "2E15"}},
                      "10",
                      kFermiDirac,
                      0.58106068907462966422,
                      2.9248199546451541674e-280,
                      9.0042475330665807446e-277},
        ReferenceCase{"GaAsEqualTotals30K",
                      "GaAs",
                      {{"Te", "3", "1E15"}},
                      {{"C", "19", "1E15"}},
                      "30",
                      kFermiDirac,
                      0.76592295352225680317,
                      9.4901546244992740594e-111,
                      5.4837089117551667496e-112},
        // One carrier in 1E15 more: in m^-3 the donor's density rounds to 1E21 + 1048576, its
        // remainder keeps the 1E21 + 1000000 typed.
        ReferenceCase{"SiOneMoreDonor77KBoltzmann", "Si", kP15Plus1, kB15, "77", kBoltzmann,
                      0.87977184917123771604, 0.67791493669153791817, 3.4831309108442837135e-40},
        ReferenceCase{"SiOneMoreDonor77KFermiDirac", "Si", kP15Plus1, kB15, "77", kFermiDirac,
                      0.87977184917123771604, 0.67791493669153791815, 3.4831309108442837134e-40},
        ReferenceCase{"SiOneMoreDonor20KBoltzmann", "Si", kP15Plus1, kB15, "20", kBoltzmann,
                      1.06399018376895247, 1.1243117846473033541e-9, 1.3608805076265965893e-251},
        ReferenceCase{"SiOneMoreDonor20KFermiDirac", "Si", kP15Plus1, kB15, "20", kFermiDirac,
                      1.06399018376895247, 1.1243117846473033541e-9, 1.3608805076265965893e-251},
        ReferenceCase{"SiOneDeepDonorMore77KBoltzmann",
                      "Si",
                      {{"P", "45", "1E15"}, {"As", "54", "1"}},
                      kB15,
                      "77",
                      kBoltzmann,
                      0.87977184917123770988,
                      0.67791493669153728888,
                      3.4831309108442869468e-40},
        ReferenceCase{"SiOneAcceptorMore50KFermiDirac",
                      "Si",
                      kP15,
                      {{"B", "45", "1000000000000001"}},
                      "50",
                      kFermiDirac,
                      0.19981185358068352264,
                      4.6980772729810865968e-80,
                      0.0050449024567320464641},
        // Undoped under Fermi-Dirac statistics, n and p far below the range of a double (the
        // script gives 8.400027758808811453e-574 cm^-3 at 5 K, 1.600745513414191761e-14727 at
        // 0.2 K, below the extended format's range as well): the level stays Ei.
        ReferenceCase{
            "SiIntrinsic5KFermiDirac", "Si", {}, {}, "5", kFermiDirac, 0.5847698434221390519, 0, 0},
        ReferenceCase{"SiIntrinsic0.2KFermiDirac",
                      "Si",
                      {},
                      {},
                      "0.2",
                      kFermiDirac,
                      0.58499114782210587123,
                      0,
                      0}),
    [](const testing::TestParamInfo<ReferenceCase> &param) {
        std::string name = param.param.Name;
        for (char &c : name) {
            if (c == '.') {
                c = '_';
            }
        }
        return name;
    });

TEST(NeutralityTest, DopingSweepPointOnTheOtherTotalIsExact) {
    // Te swept through the carbon density: the point at 1E15 has equal totals.
    RunInputs inputs = ExampleInputs();
    ApplyMaterial(*FindMaterial("GaAs"), inputs.Parameters);
    inputs.Donors = {{"Te", "3", "1E14"}};
    inputs.Acceptors = {{"C", "19", "1E15"}};
    inputs.Statistics = kFermiDirac;
    const DopingSweep sweep(inputs, {DopantList::Donors, 0}, {1e14, 1e16, 4}, 30);
    std::size_t point = 0;
    while (point < sweep.Densities().size() && sweep.Densities()[point] != 1e15) {
        ++point;
    }
    ASSERT_LT(point, sweep.Densities().size());
    const DopingPoint result = sweep.Compute(point);
    EXPECT_NEAR(result.Record.FermiLevel, 0.76592295352225680317, 1e-12);
    EXPECT_NEAR(result.Record.ElectronDensity / 9.4901546244992740594e-111, 1, 1e-12);
    EXPECT_NEAR(result.Record.HoleDensity / 5.4837089117551667496e-112, 1, 1e-12);
}

TEST(NeutralityTest, UndopedFermiDiracSampleKeepsTheIntrinsicLevelBelowTenKelvin) {
    // Whatever the temperature, Ef is Ei to the last few bits (F1/2 is e^eta to double
    // precision so far below the bands), where n and p underflow and where they do not.
    for (const char *temperature : {"20", "9", "5", "1", "0.3", "0.05"}) {
        RunInputs inputs = ExampleInputs();
        inputs.Parameters.Start = inputs.Parameters.End = temperature;
        inputs.Donors.clear();
        inputs.Acceptors.clear();
        inputs.Statistics = kFermiDirac;
        RowCollector rows;
        CalculateCarriers(inputs, rows);
        ASSERT_EQ(rows.Rows.size(), 1u);
        CalculationState state;
        ReadRunInputs(state, inputs);
        const double t = std::stod(temperature);
        const double intrinsic = IntrinsicLevel(state, t);
        EXPECT_NEAR(rows.Rows[0].FermiLevel, intrinsic, 4e-16) << temperature << " K";
    }
}

} // namespace
} // namespace veltrane
