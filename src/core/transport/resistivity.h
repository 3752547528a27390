// The resistivity of a sample against the density of one of its dopant entries, with the rest
// of the sample as it is: the forward value at a density, and every density of 1e10 to
// 1e21 cm^-3 that gives a resistivity ("this wafer is 10 Ohm cm boron: how much boron?").
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "inputerror.h"
#include "physics/dopingsweep.h"
#include "transport/transport.h"

namespace veltrane::transport {

// The searched range of the inverse, cm^-3.
inline constexpr double kLowestSearchedDensity = 1e10;
inline constexpr double kHighestSearchedDensity = 1e21;

// A resistivity or density refused, or no density found; what() is the message the user sees.
class ResistivityError : public InputError {
  public:
    using InputError::InputError;
};

// The sample with the entry at one density, at the solver's temperature.
struct ResistivityPoint {
    double Temperature = 0;     // K
    double Density = 0;         // the entry's density, cm^-3
    double Resistivity = 0;     // Ohm cm
    double ElectronDensity = 0; // cm^-3
    double HoleDensity = 0;     // cm^-3
    double ElectronMobility = 0;
    double HoleMobility = 0; // cm^2/(V s)
};

struct ResistivityRoots {
    std::vector<ResistivityPoint> Roots; // in increasing density
    std::size_t Solves = 0;              // one-temperature solves it took
};

class ResistivitySolver {
  public:
    // Refuses what a doping sweep of that entry at that temperature refuses (DopingSweepError)
    // and what the transport setup refuses (TransportError); a text of the inputs that is not a
    // number throws ConversionError.
    // `definition` as TransportSetup takes it.
    ResistivitySolver(std::string_view material, const RunInputs &inputs, DopantSelection species,
                      double temperature, const TransportOptions &options,
                      const Material *definition = nullptr);

    const TransportSetup &Setup() const { return Transport; }
    DopantSelection Species() const { return Sweep.Species(); }
    double Temperature() const { return Kelvin; }

    // The point at `density` (positive and finite, else ResistivityError): a one-temperature
    // run of the inputs with that density, exactly as `doping` computes it, and its transport.
    ResistivityPoint At(double density) const;

    // Every density in [kLowestSearchedDensity, kHighestSearchedDensity] whose resistivity is
    // `resistivity` (Ohm cm, positive and finite), found on ln N: the range is sampled at each
    // decade and at the density of equal totals (where a compensated sample's resistivity peaks),
    // and each sign change of ln rho - ln RHO is closed in by Brent's method (GSL) to 1e-12 in
    // ln N. None throws ResistivityError, naming the range the resistivity runs over there.
    ResistivityRoots DensitiesFor(double resistivity) const;

  private:
    DopingSweep Sweep;
    TransportSetup Transport;
    double Kelvin;
};

} // namespace veltrane::transport
