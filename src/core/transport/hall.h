// What a conductivity and Hall measurement sees of two kinds of free carriers: conductivity,
// resistivity, the two-carrier Hall coefficient and what a Hall setup reports from it.
// Densities in cm^-3, mobilities in cm^2/(V s).
#pragma once

#include <span>
#include <vector>

namespace veltrane::transport {

// The Hall factors r = mu_H / mu of each carrier (1 for the simple picture; about 1.18 for
// acoustic-phonon scattering, closer to 1 at high doping).
struct HallFactors {
    double Electron = 1;
    double Hole = 1;
    bool operator==(const HallFactors &) const = default;
};

struct ConductionQuantities {
    double Conductivity = 0; // sigma = q (n mu_n + p mu_p), S/cm
    double Resistivity = 0;  // rho = 1 / sigma, Ohm cm (+inf without free carriers)
    double HallCoefficient =
        0; // R_H = (r_p p mu_p^2 - r_n n mu_n^2) / (q (p mu_p + n mu_n)^2), cm^3/C
    double HallMobility = 0; // mu_H = |R_H| sigma, cm^2/(V s)
    double HallDensity = 0;  // n_H = 1 / (q |R_H|), cm^-3; +inf where R_H = 0
};

// q is the program's elementary charge (PhysicalConstants). Without free carriers sigma is 0,
// rho +inf and the Hall quantities NaN (nothing to measure).
ConductionQuantities Conduction(double electrons, double holes, double electronMobility,
                                double holeMobility, HallFactors factors);

// The density a Hall setup reports, n_H = 1 / (q |R_H|), cm^-3 (+inf where R_H = 0).
double HallDensityOf(double hallCoefficient);

// The temperatures where R_H changes sign along a sweep (in sweep order): linear interpolation
// between two neighbouring rows of opposite sign, or a row's own temperature where R_H is
// exactly 0 between rows of opposite sign. Rows whose R_H is not a number are skipped.
std::vector<double> HallSignChanges(std::span<const double> temperatures,
                                    std::span<const double> hallCoefficients);

} // namespace veltrane::transport
