#include "transport/hall.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "physics/calculation.h"

namespace veltrane::transport {

ConductionQuantities Conduction(double electrons, double holes, double electronMobility,
                                double holeMobility, HallFactors factors) {
    constexpr double q = PhysicalConstants::ElementaryCharge;
    const double electronPart = electrons * electronMobility; // n mu_n
    const double holePart = holes * holeMobility;             // p mu_p
    const double total = electronPart + holePart;
    ConductionQuantities c;
    c.Conductivity = q * total;
    c.Resistivity = 1 / c.Conductivity;
    if (!(total > 0)) {
        c.HallCoefficient = c.HallMobility = c.HallDensity = NAN;
        return c;
    }
    // Written with n mu_n and p mu_p over their sum, so that no square overflows.
    const double electronShare = electronPart / total;
    const double holeShare = holePart / total;
    c.HallCoefficient = (factors.Hole * holeShare * holeMobility -
                         factors.Electron * electronShare * electronMobility) /
                        (q * total);
    c.HallMobility = std::fabs(c.HallCoefficient) * c.Conductivity;
    c.HallDensity = HallDensityOf(c.HallCoefficient);
    return c;
}

double HallDensityOf(double hallCoefficient) {
    return 1 / (PhysicalConstants::ElementaryCharge * std::fabs(hallCoefficient));
}

std::vector<double> HallSignChanges(std::span<const double> temperatures,
                                    std::span<const double> hallCoefficients) {
    std::vector<double> changes;
    const std::size_t count = std::min(temperatures.size(), hallCoefficients.size());
    // The last row of known, non-zero sign, and a zero met since.
    std::ptrdiff_t last = -1;
    std::ptrdiff_t zero = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const double r = hallCoefficients[i];
        if (std::isnan(r)) {
            continue;
        }
        if (r == 0) {
            if (zero < 0) {
                zero = static_cast<std::ptrdiff_t>(i);
            }
            continue;
        }
        if (last >= 0 && std::signbit(r) != std::signbit(hallCoefficients[last])) {
            if (zero >= 0) {
                changes.push_back(temperatures[zero]);
            } else {
                const double t0 = temperatures[last];
                const double r0 = hallCoefficients[last];
                changes.push_back(t0 + (temperatures[i] - t0) * r0 / (r0 - r));
            }
        }
        last = static_cast<std::ptrdiff_t>(i);
        zero = -1;
    }
    return changes;
}

} // namespace veltrane::transport
