// Masetti, Severi and Solmi, "Modeling of carrier mobility against carrier concentration in
// arsenic-, phosphorus- and boron-doped silicon", IEEE Trans. Electron Devices 30, 764 (1983).
#include <cmath>

#include "transport/mobility.h"

namespace veltrane::transport {

double MasettiMobility(const MasettiParameters &set, double temperature, double density) {
    const double lattice = set.MuMax * std::pow(temperature / 300, set.Gamma);
    if (!(density > 0)) {
        // The limit N -> 0: exp(-Pc/N) is 1 without Pc and 0 with it; the last term vanishes.
        return (set.Pc > 0 ? 0 : set.MuMin1) + lattice - set.MuMin2;
    }
    return set.MuMin1 * std::exp(-set.Pc / density) +
           (lattice - set.MuMin2) / (1 + std::pow(density / set.Cr, set.Alpha)) -
           set.Mu1 / (1 + std::pow(set.Cs / density, set.Beta));
}

} // namespace veltrane::transport
