// Arora, Hauser and Roulston, "Electron and hole mobilities in silicon as a function of
// concentration and temperature", IEEE Trans. Electron Devices 29, 292 (1982).
#include <algorithm>
#include <cmath>

#include "transport/mobility.h"

namespace veltrane::transport {

double AroraMobility(const AroraParameters &set, double temperature, double density,
                     double latticeGamma) {
    const double tn = temperature / 300;
    const double reference = set.NRef * std::pow(tn, 2.4);
    const double exponent = 0.88 * std::pow(tn, -0.146);
    return set.MuMin * std::pow(tn, -0.57) +
           set.Mu0 * std::pow(tn, set.Exponent + latticeGamma) /
               (1 + std::pow(std::max(density, 0.0) / reference, exponent));
}

} // namespace veltrane::transport
