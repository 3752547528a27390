// What the Boltzmann and Fermi-Dirac sweeps share, computed in one place so that both
// statistics see the same band edges, dopant occupancies and temperatures to the last bit.
#pragma once

#include <cstddef>
#include <vector>

#include "calculation.h"

namespace veltrane::detail {

// Bisection passes of the Fermi level search.
inline constexpr int BisectionPasses = 101;

struct BandEdges {
    double ConductionDos; // Nc, m^-3
    double ValenceDos;    // Nv, m^-3
    double BandGap;       // Eg(T), J
};
BandEdges BandsAt(const CalculationState &run, double temperature);

// Ionised densities (m^-3) with the Fermi level at `fermiLevel` (J above the valence band).
struct IonisedDopants {
    double Donors;
    double Acceptors;
};
IonisedDopants IonisedAt(const CalculationState &run, double temperature, double bandGap,
                         double fermiLevel);

// The ionised fraction of donor entry i or acceptor entry j alone, as IonisedAt sums them.
long double IonisedDonorFraction(const CalculationState &run, std::size_t i, double temperature,
                                 double bandGap, double fermiLevel);
long double IonisedAcceptorFraction(const CalculationState &run, std::size_t j, double temperature,
                                    double fermiLevel);

// The closed form of the non-degenerate model, which a Boltzmann run of equal totals
// publishes: the intrinsic level (J above the valence band) and n_i (cm^-3).
struct IntrinsicCarriers {
    double Level;
    double Density;
};
IntrinsicCarriers IntrinsicAt(const CalculationState &run, double temperature);

// The run's temperatures, by repeated addition from the start.
std::vector<double> TemperaturesOf(const CalculationState &run);

} // namespace veltrane::detail
