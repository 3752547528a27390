// Caughey and Thomas, "Carrier mobilities in silicon empirically related to doping and field",
// Proc. IEEE 55, 2192 (1967): the form, here with a power of temperature on the lattice term,
// that a typed material's numbers and germanium's (mobility.h) are given in.
#include <algorithm>
#include <cmath>

#include "transport/mobility.h"

namespace veltrane::transport {

double CaugheyThomasMobility(const CaugheyThomasParameters &set, double temperature, double density,
                             double latticeGamma) {
    const double lattice = set.MuMax * std::pow(temperature / 300, set.Gamma + latticeGamma);
    return set.MuMin +
           (lattice - set.MuMin) / (1 + std::pow(std::max(density, 0.0) / set.NRef, set.Alpha));
}

} // namespace veltrane::transport
