// Masetti, Severi and Solmi, "Modeling of carrier mobility against carrier concentration in
// arsenic-, phosphorus- and boron-doped silicon", IEEE Trans. Electron Devices 30, 764 (1983).
#include <cmath>

#include "transport/mobility.h"

namespace veltrane::transport {

namespace {

// The powers as exponentials of logarithms: a sweep evaluates the model at every temperature
// for both carriers, and exp costs far less than pow. ln(T/300) and ln N are shared by both.
double Masetti(const MasettiParameters &set, double logCr, double logCs, double logTemperature,
               double density, double logDensity) {
    const double lattice = set.MuMax * std::exp(set.Gamma * logTemperature);
    if (!(density > 0)) {
        // The limit N -> 0: exp(-Pc/N) is 1 without Pc and 0 with it; the last term vanishes.
        return (set.Pc > 0 ? 0 : set.MuMin1) + lattice - set.MuMin2;
    }
    const double clustered = std::exp(set.Alpha * (logDensity - logCr)); // (N/Cr)^alpha
    const double saturated = std::exp(set.Beta * (logCs - logDensity));  // (Cs/N)^beta
    const double low = set.Pc > 0 ? set.MuMin1 * std::exp(-set.Pc / density) : set.MuMin1;
    return low + (lattice - set.MuMin2) / (1 + clustered) - set.Mu1 / (1 + saturated);
}

struct Logarithms {
    double Cr, Cs;
    explicit Logarithms(const MasettiParameters &set)
        : Cr(std::log(set.Cr)), Cs(std::log(set.Cs)) {}
};

} // namespace

double MasettiMobility(const MasettiParameters &set, double temperature, double density) {
    const Logarithms logs(set);
    return Masetti(set, logs.Cr, logs.Cs, std::log(temperature / 300), density,
                   density > 0 ? std::log(density) : 0);
}

MobilityPair MasettiSilicon(bool arsenic, double temperature, double density) {
    static const Logarithms phosphorus(kMasettiPhosphorus);
    static const Logarithms arsenicLogs(kMasettiArsenic);
    static const Logarithms boron(kMasettiBoron);
    const double logTemperature = std::log(temperature / 300);
    const double logDensity = density > 0 ? std::log(density) : 0;
    const MasettiParameters &electrons = arsenic ? kMasettiArsenic : kMasettiPhosphorus;
    const Logarithms &electronLogs = arsenic ? arsenicLogs : phosphorus;
    return {
        Masetti(electrons, electronLogs.Cr, electronLogs.Cs, logTemperature, density, logDensity),
        Masetti(kMasettiBoron, boron.Cr, boron.Cs, logTemperature, density, logDensity)};
}

} // namespace veltrane::transport
