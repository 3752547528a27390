// Silicon of the heavy-doping literature against what the industry measures: the resistivity of
// boron- and phosphorus-doped silicon at 23 C against the conversion of ASTM F723 (Thurber,
// Mattis, Liu, Filliben, NBS Special Publication 400-64 (1981)), with Altermatt's ionisation and
// Masetti's mobility; the seed preset beside it. Every number compared is printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "io/numtext.h"
#include "materials/materiallibrary.h"
#include "physics/presets.h"
#include "physics/samplestate.h"
#include "transport/resistivity.h"

namespace veltrane {
namespace {

constexpr const char *kModernSilicon = "Si (2014)";
constexpr double kRoomTemperature = 296.15; // 23 C, the temperature of ASTM F723

// ASTM F723, boron: rho = 1.305e16 / N + 1.133e17 / (N (1 + (2.58e-19 N)^-0.737)), Ohm cm.
double BoronResistivity(double n) {
    return 1.305e16 / n + 1.133e17 / (n * (1 + std::pow(2.58e-19 * n, -0.737)));
}

// ASTM F723, phosphorus: N = 6.242e18 / rho 10^Z, Z a ratio of cubics in x = log10 rho; the
// resistivity of N by bisection on x (N falls monotonically with rho).
double PhosphorusDensity(double rho) {
    const double x = std::log10(rho);
    const double z = (-3.1083 + x * (-3.2626 + x * (-1.2196 + x * -0.13923))) /
                     (1 + x * (1.0265 + x * (0.38755 + x * 0.041833)));
    return 6.242e18 / rho * std::pow(10.0, z);
}

double PhosphorusResistivity(double n) {
    double low = -5;
    double high = 6;
    for (int k = 0; k < 200; ++k) {
        const double mid = (low + high) / 2;
        (PhosphorusDensity(std::pow(10.0, mid)) > n ? low : high) = mid;
    }
    return std::pow(10.0, (low + high) / 2);
}

// The example's sweep and settings with `material` and no dopants.
RunInputs Undoped(const Material &material) {
    RunInputs inputs = ExampleInputs();
    inputs.Donors.clear();
    inputs.Acceptors.clear();
    ApplyMaterial(material, inputs);
    return inputs;
}

RunInputs Sample(const Material &material, bool boron) {
    RunInputs inputs = Undoped(material);
    const char *name = boron ? "B" : "P";
    std::string energy;
    for (const MaterialDopant &d : material.Dopants) {
        if (d.Name == name && d.Donor == !boron) {
            energy = d.EnergyMeV;
        }
    }
    (boron ? inputs.Acceptors : inputs.Donors).push_back({name, energy, "1E15"});
    return inputs;
}

double Resistivity(const std::string &material, const RunInputs &inputs, bool boron, double n) {
    transport::TransportOptions options;
    options.Model = transport::MobilityModel::Masetti;
    options.Scattering = transport::ScatteringDensity::Ionised;
    const transport::ResistivitySolver solver(
        material, inputs, {boron ? DopantList::Acceptors : DopantList::Donors, 0}, kRoomTemperature,
        options);
    return solver.At(n).Resistivity;
}

// Both modern sets: Altermatt fitted his ionisation parameters with Green's densities of states;
// Couderc's smaller Nv (2.5e19 against 3.1e19 cm^-3 at 300 K) leaves 4 % more boron neutral near
// 3e18 cm^-3, so "Si (2014)" lies further above the conversion there.
TEST(HeavyDopingTest, ResistivityFollowsAstmF723) {
    struct Modern {
        const char *Name;
        double NearMott; // allowed deviation from 1e18 to 3e18 cm^-3; 8 % elsewhere
    };
    const Modern sets[] = {{kModernSilicon, 0.14}, {"Si (Altermatt 2006)", 0.11}};
    const Material *seed = Materials().Find("Si");
    ASSERT_NE(seed, nullptr);
    for (const Modern &set : sets) {
        const Material *modern = Materials().Find(set.Name);
        ASSERT_NE(modern, nullptr) << set.Name;
        for (const bool boron : {true, false}) {
            RunInputs inputs = Sample(*modern, boron);
            inputs.Model.Ionisation = IonisationModel::Altermatt;
            const RunInputs seedInputs = Sample(*seed, boron);
            double worstModern = 0;
            double worstSeed = 0;
            std::printf("%s        N[cm^-3]   ASTM F723   %s   (ratio)   Si preset   (ratio)\n",
                        boron ? "B" : "P", set.Name);
            for (double exponent = 13; exponent <= 19.001; exponent += 0.5) {
                const double n = std::pow(10.0, exponent);
                const double astm = boron ? BoronResistivity(n) : PhosphorusResistivity(n);
                const double model = Resistivity(set.Name, inputs, boron, n);
                const double preset = Resistivity("Si", seedInputs, boron, n);
                std::printf("  %12.3e %11.4e %11.4e (%6.3f) %11.4e (%6.3f)\n", n, astm, model,
                            model / astm, preset, preset / astm);
                worstModern = std::max(worstModern, std::abs(model / astm - 1));
                worstSeed = std::max(worstSeed, std::max(preset / astm, astm / preset));
                // Within 8 % but from 1e18 to 3e18 cm^-3, where Masetti's fit of the total
                // density, taken on the ionised one, leaves the model above the conversion.
                EXPECT_NEAR(model / astm, 1,
                            exponent > 17.9 && exponent < 18.6 ? set.NearMott : 0.08)
                    << set.Name << (boron ? " B " : " P ") << n;
            }
            std::printf("  largest deviation: %s %.1f %%, Si preset x%.2f\n", set.Name,
                        100 * worstModern, worstSeed);
            // The seed preset's constant masses and energies are what the modern sets correct.
            EXPECT_GT(worstSeed, 1.3) << (boron ? "B" : "P");
        }
    }
}

// n_i of silicon as measured: Couderc, Amara and Lemiti (J. Appl. Phys. 115, 093705 (2014))
// re-evaluated Sproul's measurements with today's band-gap narrowing and fitted the densities of
// states to them with Passler's gap; their values are printed here (their Table) with 9.65e9 at
// 300 K (Altermatt et al., J. Appl. Phys. 93, 1598 (2003)). The older set of Green's densities of
// states gives Green's own 1.08e10 (Green, J. Appl. Phys. 67, 2944 (1990)).
TEST(HeavyDopingTest, IntrinsicDensityOfModernSilicon) {
    struct Case {
        const char *Material;
        double Temperature, Expected, Tolerance;
    };
    const Case cases[] = {
        {kModernSilicon, 300, 9.65e9, 0.02},    {kModernSilicon, 77.4, 2.59e-20, 0.03},
        {kModernSilicon, 151.2, 4.24e-1, 0.03}, {kModernSilicon, 200.3, 4.82e4, 0.03},
        {kModernSilicon, 250.3, 7.06e7, 0.03},  {kModernSilicon, 350, 3.54e11, 0.03},
        {kModernSilicon, 375, 1.52e12, 0.03},   {"Si (Altermatt 2006)", 300, 1.08e10, 0.01},
    };
    for (const Case &c : cases) {
        const Material *material = Materials().Find(c.Material);
        ASSERT_NE(material, nullptr) << c.Material;
        RunInputs inputs = Undoped(*material);
        const double ni =
            StateAt(inputs, c.Temperature, CarrierStatistics::Boltzmann).IntrinsicDensity;
        std::printf("%s: n_i(%g K) = %.4e cm^-3 (measured %.3e, %+.1f %%)\n", c.Material,
                    c.Temperature, ni, c.Expected, 100 * (ni / c.Expected - 1));
        EXPECT_NEAR(ni / c.Expected, 1, c.Tolerance) << c.Material << " at " << c.Temperature;
    }
}

// The least ionised share of each dopant in Altermatt's model at 300 K, against the density:
// Altermatt, Schenk, Schmithusen, Heiser, J. Appl. Phys. 100, 113715 (2006), Fig. 5, about 0.76
// for P, 0.66 for As and 0.73 for B (as nextnano's documentation of the model reads them off the
// figure: its own Fermi-Dirac implementation gives 0.78, 0.72 and 0.61). With Table I's
// parameters and Green's densities of states, which Altermatt fitted with, and Boltzmann
// statistics, as he evaluated them; a wrong exponent or limit of one dopant, or As without its
// row of the table, moves its minimum by more than the reading's 0.02.
TEST(HeavyDopingTest, LeastIonisedShareFollowsAltermattsFigure) {
    struct Case {
        const char *Dopant;
        bool Donor;
        double Minimum;
    };
    const Case cases[] = {{"P", true, 0.76}, {"As", true, 0.66}, {"B", false, 0.73}};
    const Material *material = Materials().Find("Si (Altermatt 2006)");
    ASSERT_NE(material, nullptr);
    for (const Case &c : cases) {
        const MaterialDopant *dopant = material->FindDopant(c.Dopant, c.Donor);
        ASSERT_NE(dopant, nullptr) << c.Dopant;
        double least = 1;
        double where = 0;
        for (double n = 1e16; n <= 1e20; n *= std::pow(10.0, 0.05)) {
            RunInputs inputs = Undoped(*material);
            inputs.Model.Ionisation = IonisationModel::Altermatt;
            (c.Donor ? inputs.Donors : inputs.Acceptors)
                .push_back({c.Dopant, dopant->EnergyMeV, FormatShortest(n)});
            const SampleState s = StateAt(inputs, 300, CarrierStatistics::Boltzmann);
            // Charge balance with one dopant: the ionised ones are the majority's excess.
            const double ionised =
                c.Donor ? s.ElectronDensity - s.HoleDensity : s.HoleDensity - s.ElectronDensity;
            if (ionised / n < least) {
                least = ionised / n;
                where = n;
            }
        }
        std::printf("Si:%s, Altermatt 2006 at 300 K: least ionised share %.3f at %.2e cm^-3 "
                    "(his Fig. 5: about %.2f)\n",
                    c.Dopant, least, where, c.Minimum);
        EXPECT_NEAR(least, c.Minimum, 0.02) << c.Dopant;
    }
}

// Deep acceptors of the wide-gap materials at 300 K: Mg in GaN at 1e19 cm^-3 ionises a few per
// cent (Kozodoy et al., J. Appl. Phys. 87, 1832 (2000): about 1e17 to 1e18 holes), Al in 4H-SiC at
// 1e17 cm^-3 a few tens of per cent.
TEST(HeavyDopingTest, DeepAcceptorsOfWideGapMaterials) {
    struct Case {
        const char *Material;
        const char *Acceptor;
        double Density;
        double Low, High; // ionised fraction
    };
    const Case cases[] = {
        {"GaN", "Mg", 1e19, 0.01, 0.10},
        {"4H-SiC", "Al", 1e17, 0.10, 0.50},
    };
    for (const Case &c : cases) {
        const Material *material = Materials().Find(c.Material);
        ASSERT_NE(material, nullptr) << c.Material;
        RunInputs inputs = Undoped(*material);
        std::string energy;
        for (const MaterialDopant &d : material->Dopants) {
            if (!d.Donor && d.Name == c.Acceptor) {
                energy = d.EnergyMeV;
            }
        }
        ASSERT_FALSE(energy.empty()) << c.Material << " " << c.Acceptor;
        inputs.Acceptors.push_back({c.Acceptor, energy, FormatShortest(c.Density)});
        const SampleState s = StateAt(inputs, 300, CarrierStatistics::Boltzmann);
        const double fraction = s.Acceptors[0].IonisedFraction;
        std::printf("%s:%s %.0e cm^-3 at 300 K: %.1f %% ionised, p = %.3e cm^-3\n", c.Material,
                    c.Acceptor, c.Density, 100 * fraction, s.HoleDensity);
        EXPECT_GT(fraction, c.Low) << c.Material;
        EXPECT_LT(fraction, c.High) << c.Material;
    }
}

} // namespace
} // namespace veltrane
