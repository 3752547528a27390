// What the Boltzmann and Fermi-Dirac sweeps share, computed in one place so that both
// statistics see the same band edges, dopant occupancies and temperatures to the last bit.
#pragma once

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

// The run's temperatures, by repeated addition from the start.
std::vector<double> TemperaturesOf(const CalculationState &run);

} // namespace veltrane::detail
