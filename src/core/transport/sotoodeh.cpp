// Sotoodeh, Khalid and Rezazadeh, "Empirical low-field mobility model for III-V compounds
// applicable in device simulation codes", J. Appl. Phys. 87, 2890 (2000).
#include <algorithm>
#include <cmath>

#include "transport/mobility.h"

namespace veltrane::transport {

double SotoodehMobility(const SotoodehParameters &set, double temperature, double density,
                        double latticeGamma) {
    // (300/T)^Theta1 (T/300)^gamma = (300/T)^(Theta1 - gamma).
    const double lattice = set.MuMax * std::pow(300 / temperature, set.Theta1 - latticeGamma);
    const double reference = set.NRef * std::pow(temperature / 300, set.Theta2);
    return set.MuMin +
           (lattice - set.MuMin) / (1 + std::pow(std::max(density, 0.0) / reference, set.Lambda));
}

} // namespace veltrane::transport
