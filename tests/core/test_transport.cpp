#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "materials/materiallibrary.h"
#include "physics/dopingsweep.h"
#include "physics/presets.h"
#include "physics/samplestate.h"
#include "transport/hall.h"
#include "transport/mobility.h"
#include "transport/resistivity.h"
#include "transport/transport.h"
#include "transport/transporttext.h"

namespace veltrane::transport {
namespace {

// Collects what a run publishes.
class RowCollector : public SweepPublisher {
  public:
    std::vector<ResultRecord> Rows;
    void Classification(SampleType) override {}
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &record) override { Rows.push_back(record); }
    void Completion() override {}
};

// Silicon of the example's material parameters with the given dopants, 300 K alone.
RunInputs Silicon(std::vector<DopantEntry> donors, std::vector<DopantEntry> acceptors) {
    RunInputs inputs = ExampleInputs();
    inputs.Parameters.Start = inputs.Parameters.End = "300";
    inputs.Donors = std::move(donors);
    inputs.Acceptors = std::move(acceptors);
    return inputs;
}

RunInputs Preset(const char *material, std::vector<DopantEntry> donors,
                 std::vector<DopantEntry> acceptors) {
    RunInputs inputs = Silicon(std::move(donors), std::move(acceptors));
    ApplyMaterial(*FindMaterial(material), inputs.Parameters);
    return inputs;
}

TransportOptions Options(std::optional<MobilityModel> model,
                         ScatteringDensity scattering = ScatteringDensity::Ionised,
                         HallFactors factors = {},
                         std::optional<CaugheyThomasPair> parameters = std::nullopt) {
    TransportOptions options;
    options.Model = model;
    options.Scattering = scattering;
    options.Factors = factors;
    options.Parameters = parameters;
    return options;
}

// --- Mobility models against their papers -------------------------------------------------

TEST(MobilityModelTest, PublishedValuesAt300K) {
    struct Case {
        const char *Name;
        double Mobility;
        double Published;
        double Tolerance;
    };
    // The papers' formulas and parameters as published, evaluated by hand at the total
    // density: Masetti Table 1, Arora eq. (8) with its Table, Sotoodeh Table for GaAs; Ge is
    // Hilsum's mu_L / (1 + sqrt(N / 1e17)) with Prince's lattice mobilities.
    const Case cases[] = {
        {"Masetti P 1e16", MasettiMobility(kMasettiPhosphorus, 300, 1e16), 1183.8, 0.05},
        {"Masetti B 1e16", MasettiMobility(kMasettiBoron, 300, 1e16), 424.9, 0.05},
        {"Arora electrons 1e16", AroraMobility(kAroraElectrons, 300, 1e16), 1218.4, 0.05},
        {"Sotoodeh GaAs electrons 1e16", SotoodehMobility(kSotoodehGaAsElectrons, 300, 1e16), 6459,
         0.5},
        {"Masetti As 1e16", MasettiMobility(kMasettiArsenic, 300, 1e16), 1176.79, 0.005},
        {"Masetti P 1e18", MasettiMobility(kMasettiPhosphorus, 300, 1e18), 276.96, 0.005},
        {"Masetti As 1e20", MasettiMobility(kMasettiArsenic, 300, 1e20), 60.87, 0.005},
        {"Masetti B 1e18", MasettiMobility(kMasettiBoron, 300, 1e18), 160.31, 0.005},
        {"Arora holes 1e18", AroraMobility(kAroraHoles, 300, 1e18), 143.23, 0.005},
        {"Sotoodeh GaAs holes 1e18", SotoodehMobility(kSotoodehGaAsHoles, 300, 1e18), 173.74,
         0.005},
        {"Ge electrons 1e17", CaugheyThomasMobility(kGermaniumElectrons, 300, 1e17), 1950, 1e-9},
        {"Ge holes 1e15", CaugheyThomasMobility(kGermaniumHoles, 300, 1e15), 1900 / 1.1, 1e-9},
        // In pure material every model gives its table's lattice mobility.
        {"Masetti P, no impurity", MasettiMobility(kMasettiPhosphorus, 300, 0), 1414, 1e-9},
        {"Masetti B, no impurity", MasettiMobility(kMasettiBoron, 300, 0), 470.5, 1e-9},
        {"Arora electrons, no impurity", AroraMobility(kAroraElectrons, 300, 0), 88 + 1252, 1e-9},
        {"Sotoodeh electrons, no impurity", SotoodehMobility(kSotoodehGaAsElectrons, 300, 0), 9400,
         1e-9},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(c.Mobility, c.Published, c.Tolerance) << c.Name;
    }
}

TEST(MobilityModelTest, TemperatureLowersEveryLatticeMobility) {
    // Hole mobility falls with temperature too: gamma -2.2 is a fall, not a rise.
    struct Case {
        const char *Name;
        double At300, At400, Ratio;
    };
    const Case cases[] = {
        {"Masetti B", MasettiMobility(kMasettiBoron, 300, 0),
         MasettiMobility(kMasettiBoron, 400, 0), std::pow(4.0 / 3, -2.2)},
        {"Masetti P", MasettiMobility(kMasettiPhosphorus, 300, 1e10),
         MasettiMobility(kMasettiPhosphorus, 400, 1e10), std::pow(4.0 / 3, -2.5)},
        {"Ge holes", CaugheyThomasMobility(kGermaniumHoles, 300, 0),
         CaugheyThomasMobility(kGermaniumHoles, 400, 0), std::pow(4.0 / 3, -2.33)},
        {"Sotoodeh electrons", SotoodehMobility(kSotoodehGaAsElectrons, 300, 0),
         SotoodehMobility(kSotoodehGaAsElectrons, 400, 0), std::pow(0.75, 2.1)},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(c.At400 / c.At300, c.Ratio, 1e-3) << c.Name;
    }
    // Hand values at 400 K from the published formulas.
    EXPECT_NEAR(MasettiMobility(kMasettiBoron, 400, 1e16), 225.65, 0.005);
    EXPECT_NEAR(AroraMobility(kAroraElectrons, 400, 1e16), 675.60, 0.005);
    EXPECT_NEAR(SotoodehMobility(kSotoodehGaAsElectrons, 400, 1e16), 3931.81, 0.005);
}

TEST(MobilityModelTest, KlaassenAgreesWithAnIndependentCalculator) {
    // Printed (4 digits) by PV Lighthouse's on-line mobility calculator for boron-doped
    // silicon, Klaassen's model, as exported into the public repository MK8J/semiconductor
    // (commit ca95bdf, src/semiconductor/electrical/Si/test_mobility_files): majority holes and
    // minority electrons with an excess carrier density dn on top of n0 = ni^2/p0, p0 = N_A.
    struct Case {
        double Temperature, Acceptors, Excess, Electron, Hole;
    };
    const double ni300 = 9.65e9;
    const Case cases[] = {
        {300, 1e16, 1e14, 1106, 429.0},                   // Klassen_1e14_carriers.dat
        {300, std::pow(10.0, 17.92), 1e14, 348.6, 163.9}, // ibid.
        {300, std::pow(10.0, 19.04), 1e14, 210.1, 69.27}, // ibid.
        {300, 1e20, 1e14, 200.3, 49.30},                  // ibid.: G no lower than its minimum
        {300, 1e14, 1e16, 1166, 429.2},                   // Klassen_1e14_dopants.dat
        {300, 1e14, 1e18, 500.4, 279.1},                  // ibid.: carrier-carrier scattering
        {300, 1e14, 1e20, 423.4, 282.6},                  // ibid.
    };
    for (const Case &c : cases) {
        const double n0 = ni300 * ni300 / c.Acceptors;
        const MobilityPair mu = KlaassenMobility(
            {c.Temperature, 0, c.Acceptors, n0 + c.Excess, c.Acceptors + c.Excess});
        EXPECT_NEAR(mu.Electron / c.Electron, 1, 6e-4) << c.Acceptors << " " << c.Excess;
        EXPECT_NEAR(mu.Hole / c.Hole, 1, 6e-4) << c.Acceptors << " " << c.Excess;
    }
    // The same calculator at 450 K (Klassen_1e14_temp-450.dat; its n_i there is 4.48e13).
    const double ni = 4.48e13;
    const double p0 = (1e14 + std::sqrt(1e28 + 4 * ni * ni)) / 2;
    const MobilityPair hot = KlaassenMobility({450, 0, 1e14, ni * ni / p0 + 1e18, p0 + 1e18});
    EXPECT_NEAR(hot.Electron / 312.1, 1, 6e-4);
    EXPECT_NEAR(hot.Hole / 143.2, 1, 6e-4);
    // Without impurities and carriers only the lattice scatters: Klaassen's mu_max (T/300)^-theta.
    const MobilityPair pure = KlaassenMobility({300, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(pure.Electron, 1414);
    EXPECT_DOUBLE_EQ(pure.Hole, 470.5);
}

TEST(MobilityModelTest, NamesReadBack) {
    for (const MobilityModel model :
         {MobilityModel::Masetti, MobilityModel::Arora, MobilityModel::Klaassen,
          MobilityModel::Sotoodeh, MobilityModel::CaugheyThomas}) {
        EXPECT_EQ(ParseMobilityModelName(MobilityModelName(model)), model);
    }
    EXPECT_FALSE(ParseMobilityModelName("Masetti"));
    EXPECT_EQ(ParseScatteringDensityName("total"), ScatteringDensity::Total);
    EXPECT_FALSE(ParseScatteringDensityName("ionized"));
}

// --- Conductivity and Hall quantities by hand -----------------------------------------------

TEST(ConductionTest, HandComputedCases) {
    constexpr double q = 1.60218e-19;
    // Electrons alone: R_H = -1/(q n), mu_H = mu_n, n_H = n.
    const ConductionQuantities n = Conduction(1e16, 0, 1000, 450, {});
    EXPECT_DOUBLE_EQ(n.Conductivity, 1.60218);
    EXPECT_NEAR(n.Resistivity, 0.6241495961752113, 1e-15);
    EXPECT_NEAR(n.HallCoefficient, -624.1495961752113, 1e-12);
    EXPECT_NEAR(n.HallMobility, 1000, 1e-10);
    EXPECT_NEAR(n.HallDensity, 1e16, 1e3);

    // Holes alone with r_p = 1.2: R_H = 1.2/(q p), mu_H = 1.2 mu_p, n_H = p / 1.2.
    const ConductionQuantities p = Conduction(0, 1e15, 1400, 470, {1, 1.2});
    EXPECT_NEAR(p.HallCoefficient, 1.2 / (q * 1e15), 1e-9);
    EXPECT_NEAR(p.HallMobility, 564, 1e-10);
    EXPECT_NEAR(p.HallDensity / (1e15 / 1.2), 1, 1e-14);

    // Both carriers, germanium-like: p mu_p^2 = 3.61e21 beats n mu_n^2 = 1.521e21, so R_H > 0:
    // (3.61e21 - 1.521e21) / (q (2.29e18)^2) = 2486.3151 cm^3/C; sigma = q 2.29e18.
    const ConductionQuantities both = Conduction(1e14, 1e15, 3900, 1900, {});
    EXPECT_NEAR(both.HallCoefficient, 2486.315109189406, 1e-9);
    EXPECT_NEAR(both.Conductivity, 0.36689922, 1e-12);
    EXPECT_NEAR(both.HallMobility, 2486.315109189406 * 0.36689922, 1e-9);
    // Three times the electrons: n mu_n^2 = 4.563e21 wins and the sign turns:
    // (3.61e21 - 4.563e21) / (q (3.07e18)^2) = -631.10968 cm^3/C.
    const ConductionQuantities turned = Conduction(3e14, 1e15, 3900, 1900, {});
    EXPECT_NEAR(turned.HallCoefficient, -631.1096830257896, 1e-9);

    // Exactly balanced: R_H = 0, nothing for a Hall density to report.
    const ConductionQuantities balanced = Conduction(1e15, 4e15, 2000, 1000, {});
    EXPECT_EQ(balanced.HallCoefficient, 0);
    EXPECT_TRUE(std::isinf(balanced.HallDensity));
    // No free carriers: no current, nothing measured.
    const ConductionQuantities none = Conduction(0, 0, 1000, 400, {});
    EXPECT_EQ(none.Conductivity, 0);
    EXPECT_TRUE(std::isinf(none.Resistivity));
    EXPECT_TRUE(std::isnan(none.HallCoefficient));
}

TEST(ConductionTest, SignChangesAlongRows) {
    struct Case {
        std::vector<double> T, R, Expected;
    };
    const Case cases[] = {
        {{300, 310, 320, 330}, {2, 1, -1, -3}, {315}},
        {{300, 310, 320}, {1, 0, -1}, {310}},                           // a row exactly at zero
        {{300, 310, 320, 330}, {1, NAN, -1, 2}, {310, 320 + 10.0 / 3}}, // a NaN row is skipped
        {{300, 310, 320}, {1, 0, 2}, {}}, // touching zero is no change
        {{300, 310}, {-1, -2}, {}},
    };
    for (const Case &c : cases) {
        const std::vector<double> found = HallSignChanges(c.T, c.R);
        ASSERT_EQ(found.size(), c.Expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_DOUBLE_EQ(found[i], c.Expected[i]);
        }
    }
}

// --- The setup: which model for which material ----------------------------------------------

TEST(TransportSetupTest, RefusesModelsMadeForAnotherMaterial) {
    const RunInputs inputs = Silicon({{"P", "45", "1E15"}}, {});
    const CaugheyThomasPair typed{{1000, 50, 1e17, 0.7, -2}, {400, 40, 2e17, 0.7, -2}};
    struct Case {
        const char *Material;
        TransportOptions Options;
        const char *Message; // nullptr: accepted
    };
    const Case cases[] = {
        {"Si", {}, nullptr},
        {"GaAs", {}, nullptr},
        {"Ge", {}, nullptr},
        {"Original", Options(std::nullopt, ScatteringDensity::Ionised, {}, typed), nullptr},
        {"Si", Options(MobilityModel::CaugheyThomas, ScatteringDensity::Total, {}, typed), nullptr},
        {"Si", Options(MobilityModel::Sotoodeh),
         "The Sotoodeh 2000 mobility model is made for GaAs, not "
         "for Si"},
        {"GaAs", Options(MobilityModel::Masetti),
         "The Masetti 1983 mobility model is made for Si, not for "
         "GaAs"},
        {"Ge", Options(MobilityModel::Klaassen), "made for Si, not for Ge"},
        {"Original", Options(MobilityModel::Arora),
         "made for Si, not for the typed material 'Original'"},
        {"Original",
         {},
         "No mobility for the typed material 'Original' without its "
         "Caughey-Thomas parameters"},
        {"Si", Options(MobilityModel::CaugheyThomas), "No mobility for Si without"},
        {"Si", Options(MobilityModel::Masetti, ScatteringDensity::Ionised, {}, typed),
         "Mobility parameters go with the caughey-thomas model, not with masetti"},
        {"Original",
         Options(std::nullopt, ScatteringDensity::Ionised, {},
                 CaugheyThomasPair{{-1, 0, 1e17, 1, 0}, {}}),
         "Mobility parameters of the electrons: MUMAX must be positive"},
        {"Si", Options(std::nullopt, ScatteringDensity::Ionised, {0, 1}),
         "Hall factors must be positive"},
    };
    for (const Case &c : cases) {
        if (c.Message == nullptr) {
            EXPECT_NO_THROW(TransportSetup(c.Material, inputs, c.Options)) << c.Material;
            continue;
        }
        try {
            TransportSetup(c.Material, inputs, c.Options);
            ADD_FAILURE() << "accepted: " << c.Message;
        } catch (const TransportError &error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(TransportSetup("Si", inputs, {}).Model(), MobilityModel::Masetti);
    EXPECT_EQ(TransportSetup("GaAs", inputs, {}).Model(), MobilityModel::Sotoodeh);
    EXPECT_EQ(TransportSetup("Ge", inputs, {}).Model(), MobilityModel::CaugheyThomas);
}

// The III-V compounds of the library carry their own rows of Sotoodeh, Khalid and Rezazadeh's
// Table I, in the paper's form with NREF (T/300)^THETA2: the rows are written out here again
// from the paper, so a row read in the wrong order, GaAs's row in their place, or NREF held at
// its 300 K value (what five Caughey-Thomas numbers would do: 40 % off for InP's electrons at
// 200 K) shows. At 300 K and no impurity each gives the paper's MUMAX.
TEST(TransportSetupTest, LibraryCompoundsTakeTheirRowOfSotoodehsTable) {
    struct Row {
        double MuMax, MuMin, NRef, Lambda, Theta1, Theta2;
    };
    struct Case {
        const char *Material;
        Row Electrons, Holes;
    };
    const Case cases[] = {
        {"InP", {5200, 400, 3e17, 0.47, 2.0, 3.25}, {170, 10, 4.87e17, 0.62, 2.0, 3.0}},
        {"InAs", {34000, 1000, 1.1e18, 0.32, 1.57, 3.0}, {530, 20, 1.1e17, 0.46, 2.3, 3.0}},
        {"GaP", {152, 10, 4.4e18, 0.80, 1.60, 0.71}, {147, 10, 1e18, 0.85, 1.98, 0}},
        {"AlAs", {400, 10, 5.46e17, 1.0, 2.1, 3.0}, {200, 10, 3.84e17, 0.488, 2.24, 3.0}},
    };
    auto paper = [](const Row &r, double t, double n) {
        return r.MuMin + (r.MuMax * std::pow(300 / t, r.Theta1) - r.MuMin) /
                             (1 + std::pow(n / (r.NRef * std::pow(t / 300, r.Theta2)), r.Lambda));
    };
    for (const Case &c : cases) {
        const Material *material = Materials().Find(c.Material);
        ASSERT_NE(material, nullptr) << c.Material;
        RunInputs inputs = Silicon({}, {});
        ApplyMaterial(*material, inputs);
        CalculationState run;
        ReadRunInputs(run, inputs);
        const TransportSetup setup(c.Material, inputs, {});
        EXPECT_EQ(setup.Model(), MobilityModel::Sotoodeh) << c.Material;
        EXPECT_EQ(setup.Description(run), std::string("Sotoodeh 2000 (") + c.Material + ")");
        const auto fitted = setup.FittedTemperatures();
        ASSERT_TRUE(fitted.has_value()) << c.Material;
        EXPECT_EQ(*fitted, (std::pair{100.0, 500.0})) << c.Material;
        for (const double t : {150.0, 200.0, 300.0, 450.0}) {
            for (const double n : {1e10, 1e16, 3e17, 1e19}) {
                const ResultRecord record{t, 1e10, 1e10, 0, 1};
                const MobilityPair mu = setup.MobilitiesAt(run, {n, 0}, record);
                EXPECT_NEAR(mu.Electron / paper(c.Electrons, t, n), 1, 1e-12)
                    << c.Material << " electrons at " << t << " K, " << n << " cm^-3";
                EXPECT_NEAR(mu.Hole / paper(c.Holes, t, n), 1, 1e-12)
                    << c.Material << " holes at " << t << " K, " << n << " cm^-3";
            }
        }
        const MobilityPair pure = setup.MobilitiesAt(run, {0, 0}, {300, 1e10, 1e10, 0, 1});
        EXPECT_DOUBLE_EQ(pure.Electron, c.Electrons.MuMax) << c.Material;
        EXPECT_DOUBLE_EQ(pure.Hole, c.Holes.MuMax) << c.Material;
        // The model is the compound's: a silicon model is refused, naming it.
        try {
            TransportSetup(c.Material, inputs, Options(MobilityModel::Masetti));
            ADD_FAILURE() << c.Material << ": Masetti accepted";
        } catch (const TransportError &error) {
            EXPECT_NE(std::string(error.what()).find(std::string("not for ") + c.Material),
                      std::string::npos)
                << error.what();
        }
    }
    // GaAs keeps the paper's GaAs row, and asking a compound for Sotoodeh by name gives its own.
    const RunInputs gaas = Silicon({}, {});
    CalculationState run;
    ReadRunInputs(run, gaas);
    EXPECT_DOUBLE_EQ(
        TransportSetup("GaAs", gaas, {}).MobilitiesAt(run, {1e16, 0}, {200, 1, 1, 0, 1}).Electron,
        SotoodehMobility(kSotoodehGaAsElectrons, 200, 1e16));
    EXPECT_DOUBLE_EQ(TransportSetup("InP", gaas, Options(MobilityModel::Sotoodeh))
                         .MobilitiesAt(run, {0, 0}, {300, 1, 1, 0, 1})
                         .Electron,
                     5200);
}

TEST(TransportSetupTest, ReadsTypedParameters) {
    EXPECT_EQ(ParseCaugheyThomasPair("1000,50,1E17,0.7,-2:400,40,2e17,0.7,-2.2"),
              (CaugheyThomasPair{{1000, 50, 1e17, 0.7, -2}, {400, 40, 2e17, 0.7, -2.2}}));
    for (const char *bad : {"1000,50,1E17,0.7,-2", "1,2,3,4:1,2,3,4,5", "1,2,3,4,5:1,2,3,4,5,6",
                            "1,2,3,4,5:1,2,x,4,5", "1,2,3,4,5:1,2,3,4,5:1"}) {
        EXPECT_THROW(ParseCaugheyThomasPair(bad), TransportError) << bad;
    }
}

// --- Transport at states of a run -----------------------------------------------------------

TransportQuantities At(const char *material, const RunInputs &inputs, double temperature,
                       const TransportOptions &options = {}) {
    CalculationState run;
    ReadRunInputs(run, inputs);
    const SampleState state = StateAt(run, DecideType(run), inputs, temperature, inputs.Statistics);
    return TransportAt(TransportSetup(material, inputs, options), run, state);
}

TEST(TransportAtTest, ArsenicSetWhereTheLargestDonorIsArsenic) {
    const TransportOptions total = Options(std::nullopt, ScatteringDensity::Total);
    const double n = 1.1e16; // scattering total of both samples
    const TransportQuantities arsenic =
        At("Si", Silicon({{"P", "45", "1E15"}, {"As", "54", "1E16"}}, {}), 300, total);
    EXPECT_DOUBLE_EQ(arsenic.ElectronMobility, MasettiMobility(kMasettiArsenic, 300, n));
    const TransportQuantities phosphorus =
        At("Si", Silicon({{"P", "45", "1E16"}, {"As", "54", "1E15"}}, {}), 300, total);
    EXPECT_DOUBLE_EQ(phosphorus.ElectronMobility, MasettiMobility(kMasettiPhosphorus, 300, n));
    EXPECT_DOUBLE_EQ(phosphorus.HoleMobility, MasettiMobility(kMasettiBoron, 300, n));
}

TEST(TransportAtTest, FrozenOutImpuritiesDoNotScatterByDefault) {
    // At 60 K most of the phosphorus holds its electron.
    const RunInputs inputs = Silicon({{"P", "45", "1E17"}}, {{"B", "45", "1E15"}});
    CalculationState run;
    ReadRunInputs(run, inputs);
    const SampleState state = StateAt(run, DecideType(run), inputs, 60, inputs.Statistics);
    const TransportQuantities ionised = TransportAt(TransportSetup("Si", inputs, {}), run, state);
    EXPECT_NEAR(ionised.Scattering.Donors / state.Donors[0].IonisedDensity, 1, 1e-12);
    EXPECT_NEAR(ionised.Scattering.Acceptors / state.Acceptors[0].IonisedDensity, 1, 1e-12);
    EXPECT_LT(ionised.Scattering.Donors, 0.5e17);

    const TransportQuantities total = TransportAt(
        TransportSetup("Si", inputs, Options(std::nullopt, ScatteringDensity::Total)), run, state);
    EXPECT_DOUBLE_EQ(total.Scattering.Donors, 1e17);
    EXPECT_DOUBLE_EQ(total.Scattering.Acceptors, 1e15);
    EXPECT_GT(ionised.ElectronMobility, total.ElectronMobility);
    // sigma from the state's own n and p.
    EXPECT_NEAR(total.Conduction.Conductivity,
                1.60218e-19 * (state.ElectronDensity * total.ElectronMobility +
                               state.HoleDensity * total.HoleMobility),
                1e-15 * total.Conduction.Conductivity);
}

TEST(TransportAtTest, KlaassenTakesTheStatesCarriers) {
    const RunInputs inputs = Silicon({{"P", "45", "1E16"}}, {});
    CalculationState run;
    ReadRunInputs(run, inputs);
    const SampleState state = StateAt(run, DecideType(run), inputs, 300, inputs.Statistics);
    const TransportQuantities q =
        TransportAt(TransportSetup("Si", inputs, Options(MobilityModel::Klaassen)), run, state);
    const MobilityPair expected =
        KlaassenMobility({300, q.Scattering.Donors, 0, state.ElectronDensity, state.HoleDensity});
    EXPECT_EQ(q.ElectronMobility, expected.Electron);
    EXPECT_EQ(q.HoleMobility, expected.Hole);
}

TEST(TransportRowsTest, RowsAreTheStatesAndTheHallSignTurnsInWarmPTypeGermanium) {
    // p-type germanium: the holes' R_H > 0 until intrinsic electrons, twice as mobile, win.
    RunInputs inputs = Preset("Ge", {}, {{"Ga", "11", "1E14"}});
    inputs.Parameters.Start = "250";
    inputs.Parameters.End = "450";
    inputs.Parameters.Step = "5";
    RowCollector rows;
    CarrierRun run(inputs);
    ASSERT_TRUE(run.Publish(rows));
    const TransportSetup setup("Ge", inputs, {});
    const std::vector<TransportQuantities> transport =
        TransportRows(setup, run.Inputs(), rows.Rows);
    ASSERT_EQ(transport.size(), rows.Rows.size());
    for (std::size_t i = 0; i < rows.Rows.size(); i += 13) {
        const SampleState state = StateAt(inputs, rows.Rows[i].Temperature, inputs.Statistics);
        const TransportQuantities at = TransportAt(setup, run.Inputs(), state);
        EXPECT_EQ(at.Conduction.HallCoefficient, transport[i].Conduction.HallCoefficient);
    }
    EXPECT_GT(transport.front().Conduction.HallCoefficient, 0);
    EXPECT_LT(transport.back().Conduction.HallCoefficient, 0);
    const std::vector<double> changes = HallSignChanges(rows.Rows, transport);
    ASSERT_EQ(changes.size(), 1u);
    // Where p mu_p^2 = n mu_n^2 between the two rows that bracket it.
    std::size_t k = 0;
    while (transport[k + 1].Conduction.HallCoefficient > 0) {
        ++k;
    }
    EXPECT_GT(changes[0], rows.Rows[k].Temperature);
    EXPECT_LT(changes[0], rows.Rows[k + 1].Temperature);
    const ResultRecord &r = rows.Rows[k + 1];
    const TransportQuantities &t = transport[k + 1];
    EXPECT_LT(r.HoleDensity * t.HoleMobility * t.HoleMobility,
              r.ElectronDensity * t.ElectronMobility * t.ElectronMobility);
}

// --- Resistivity against the density of one entry -------------------------------------------

TEST(ResistivityTest, RoundTripsWithinABillionth) {
    struct Case {
        RunInputs Inputs;
        const char *Species;
        double Density, Temperature;
        MobilityModel Model;
    };
    const Case cases[] = {
        {Silicon({}, {{"B", "45", "1"}}), "acceptor:1", 1.3e15, 296.15, MobilityModel::Masetti},
        {Silicon({{"P", "45", "1"}}, {{"B", "45", "1E14"}}), "donor:1", 3e17, 300,
         MobilityModel::Arora},
        {Silicon({{"As", "54", "1"}}, {}), "donor:1", 2e19, 350, MobilityModel::Klaassen},
        {Silicon({}, {{"B", "45", "1"}}), "acceptor:1", 4e10, 300, MobilityModel::Masetti},
    };
    for (const Case &c : cases) {
        const ResistivitySolver solver("Si", c.Inputs, *ParseDopantSelection(c.Species),
                                       c.Temperature, Options(c.Model));
        const ResistivityPoint forward = solver.At(c.Density);
        const ResistivityRoots inverse = solver.DensitiesFor(forward.Resistivity);
        ASSERT_EQ(inverse.Roots.size(), 1u) << c.Density;
        EXPECT_NEAR(inverse.Roots[0].Density / c.Density, 1, 1e-9) << c.Density;
        EXPECT_LE(inverse.Solves, 60u);
    }
}

TEST(ResistivityTest, TenOhmCentimetreBoronAtRoomTemperature) {
    const ResistivitySolver solver("Si", Silicon({}, {{"B", "45", "1"}}),
                                   *ParseDopantSelection("acceptor:1"), 296.15, {});
    const ResistivityRoots roots = solver.DensitiesFor(10);
    ASSERT_EQ(roots.Roots.size(), 1u);
    EXPECT_NEAR(roots.Roots[0].Density / 1.3e15, 1, 0.05);
    EXPECT_NEAR(roots.Roots[0].Resistivity, 10, 1e-9);
}

TEST(ResistivityTest, CompensationGivesARootOnEachSide) {
    // Boron swept through 1E15 phosphorus: n-type below, p-type above, rho peaking between.
    const RunInputs inputs = Silicon({{"P", "45", "1E15"}}, {{"B", "45", "1"}});
    const ResistivitySolver solver("Si", inputs, *ParseDopantSelection("acceptor:1"), 300, {});
    const double target = solver.At(5e14).Resistivity;
    const ResistivityRoots roots = solver.DensitiesFor(target);
    ASSERT_EQ(roots.Roots.size(), 2u);
    EXPECT_NEAR(roots.Roots[0].Density / 5e14, 1, 1e-9);
    EXPECT_GT(roots.Roots[1].Density, 1e15);
    EXPECT_GT(roots.Roots[1].HoleDensity, roots.Roots[1].ElectronDensity);
    EXPECT_NEAR(roots.Roots[1].Resistivity / target, 1, 1e-9);
    EXPECT_LE(roots.Solves, 60u);
}

TEST(ResistivityTest, RefusesWhatItCannotAnswer) {
    const RunInputs inputs = Silicon({{"P", "45", "1E15"}}, {});
    const ResistivitySolver solver("Si", inputs, *ParseDopantSelection("donor:1"), 300, {});
    for (const double bad : {-10.0, 0.0, double(NAN), double(INFINITY)}) {
        EXPECT_THROW(solver.DensitiesFor(bad), ResistivityError) << bad;
        EXPECT_THROW(solver.At(bad), ResistivityError) << bad;
    }
    try {
        solver.DensitiesFor(1e9); // beyond even the purest sample in range
        ADD_FAILURE() << "found a root";
    } catch (const ResistivityError &error) {
        EXPECT_NE(std::string(error.what())
                      .find("No density of donor:1 from 10000000000 to 1E21 "
                            "cm^-3 gives 1000000000 Ohm cm at 300 K"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_THROW(ResistivitySolver("Si", inputs, *ParseDopantSelection("acceptor:1"), 300, {}),
                 DopingSweepError);
    EXPECT_THROW(ResistivitySolver("GaAs", inputs, *ParseDopantSelection("donor:1"), 300,
                                   Options(MobilityModel::Masetti)),
                 TransportError);
}

// --- The printed forms ------------------------------------------------------------------------

TEST(TransportTextTest, CsvCellsAndJsonKeys) {
    TransportQuantities q;
    q.Scattering = {1e16, 0};
    q.ElectronMobility = 1183.8;
    q.HoleMobility = 424.9;
    q.Conduction = Conduction(1e15, 4e15, 2000, 1000, {}); // R_H = 0: n_H is infinite
    std::string line = "300,a\n";
    AppendTransportCsvCells(line, q);
    EXPECT_EQ(line, "300,a,1.183800000E+3,4.249000000E+2,9.613080000E-1,1.040249327E+0,"
                    "0.000000000E+0,0.000000000E+0,inf\n");
    std::string header = "T\n";
    AppendTransportCsvHeader(header);
    EXPECT_EQ(header, std::string("T") + std::string(kTransportCsvColumns));

    const TransportSetup setup("Si", Silicon({}, {}), {});
    const nlohmann::ordered_json json = TransportJson(setup, q);
    std::vector<std::string> keys;
    for (const auto &item : json.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"model", "scattering_density", "electron_mobility",
                                        "hole_mobility", "conductivity", "resistivity",
                                        "hall_coefficient", "hall_mobility", "hall_density"}));
    EXPECT_EQ(json["model"], "masetti");
    EXPECT_EQ(json["scattering_density"]["donors"], 1e16);
    EXPECT_TRUE(json["hall_density"].is_null());
}

} // namespace
} // namespace veltrane::transport
