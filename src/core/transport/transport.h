// Transport at a state of the sample: the mobilities of the chosen model at the state's
// scattering impurities, and what conductivity and Hall measurements see (hall.h). One setup
// per sample (TransportSetup: the model the material and the options decide), then any number
// of states: TransportAt for one, TransportRows for the rows of a sweep.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputerror.h"
#include "physics/calculation.h"
#include "physics/samplestate.h"
#include "transport/hall.h"
#include "transport/mobility.h"

namespace veltrane {
struct Material;
}

namespace veltrane::transport {

// Which impurities scatter: the ionised ones at the state (frozen-out impurities are neutral and
// scatter far less), or every one (the papers' tables are against the total density).
enum class ScatteringDensity { Ionised, Total };
const char *ScatteringDensityName(ScatteringDensity density); // "ionised", "total"
std::optional<ScatteringDensity> ParseScatteringDensityName(std::string_view name);

// The typed Caughey-Thomas numbers of both carriers.
struct CaugheyThomasPair {
    CaugheyThomasParameters Electron;
    CaugheyThomasParameters Hole;
    bool operator==(const CaugheyThomasPair &) const = default;
};

// What the user chose; everything has a default.
struct TransportOptions {
    std::optional<MobilityModel> Model; // nullopt: the material's own (mobility.h)
    ScatteringDensity Scattering = ScatteringDensity::Ionised;
    HallFactors Factors;
    std::optional<CaugheyThomasPair> Parameters; // a typed material's numbers
    bool operator==(const TransportOptions &) const = default;
};

// A model or option refused for this sample; what() is the message the user sees.
class TransportError : public InputError {
  public:
    using InputError::InputError;
};

// "MUMAX,MUMIN,NREF,ALPHA,GAMMA:MUMAX,MUMIN,NREF,ALPHA,GAMMA", electrons then holes, each number
// in the data file's syntax. A text that does not read throws TransportError.
CaugheyThomasPair ParseCaugheyThomasPair(std::string_view text);

// What TransportSetup checks of the numbers a user gives, whatever the material, for front ends
// that take them apart from a sample (the window's Transport dialog): Hall factors that are
// positive numbers; Caughey-Thomas numbers that are finite, with MUMAX > 0, 0 <= MUMIN <= MUMAX,
// NREF > 0 and ALPHA > 0. Both throw TransportError with the message the user sees.
void CheckHallFactors(const HallFactors &factors);
void CheckCaugheyThomasPair(const CaugheyThomasPair &pair);

// The scattering densities of a state, cm^-3.
struct ScatteringDensities {
    double Donors = 0;
    double Acceptors = 0;
};

// What a fit of measured transport changes in a model's mobilities (the defaults change
// nothing): a factor on each carrier's mobility, and the change of the temperature exponent of
// its lattice term (mobility.h, latticeGamma).
struct MobilityAdjustment {
    double ElectronFactor = 1;
    double HoleFactor = 1;
    double ElectronLatticeGamma = 0;
    double HoleLatticeGamma = 0;
};

// Everything at one state.
struct TransportQuantities {
    ScatteringDensities Scattering;
    double ElectronMobility = 0; // cm^2/(V s)
    double HoleMobility = 0;     // cm^2/(V s)
    ConductionQuantities Conduction;
};

// The model of a sample, decided once. The material is known by its name ("Si", "Ge", "GaAs";
// any other name, such as "Original", is a typed material): silicon defaults to Masetti (the
// arsenic set for electrons when the donor entry of largest density is named "As", else
// phosphorus; boron for holes), GaAs to Sotoodeh, Ge to Caughey-Thomas with Ge's published
// numbers, a typed material to Caughey-Thomas with its typed numbers. A material of the library
// takes the model its file names, with the file's own numbers where it gives them (Sotoodeh's
// six per carrier for a III-V compound, or five Caughey-Thomas numbers). Refused (TransportError):
// a model made for another material, naming the material it is for; Caughey-Thomas without
// numbers for a material that has none; typed numbers with another model; Hall factors that
// are not positive.
class TransportSetup {
  public:
    // `definition` is the material's definition where it is not the library's (a data file's
    // own, which the library may no longer hold); nullptr: the library's material of that name.
    TransportSetup(std::string_view material, const RunInputs &inputs,
                   const TransportOptions &options, const Material *definition = nullptr);

    MobilityModel Model() const { return Chosen; }
    ScatteringDensity Scattering() const { return Density; }
    HallFactors Factors() const { return Hall; }
    // The temperatures (K) the model's parameters were fitted over; nullopt for typed numbers,
    // whose range only the user knows.
    std::optional<std::pair<double, double>> FittedTemperatures() const;
    // Where temperatures from `lowest` to `highest` leave that range, a MobilityExtrapolated
    // warning of one sentence for the user ("The Masetti 1983 mobility model is fitted from
    // 250 K to 500 K: the transport below 250 K extrapolates it"); none when they do not.
    std::optional<Warning> RangeNote(double lowest, double highest) const;

    // The model and the parameter sets it takes for the densities of `run`, for people:
    // "Masetti 1983 (electrons: As set, holes: B set)", "Caughey-Thomas (typed parameters)".
    std::string Description(const CalculationState &run) const;

    // The scattering densities of the run `run` at the state of `record` (as the sweep
    // published it, or ComputeRecord gives it).
    ScatteringDensities ScatteringAt(const CalculationState &run, const ResultRecord &record) const;
    // The mobilities at those densities, with n and p of the record (Klaassen's carrier terms).
    MobilityPair MobilitiesAt(const CalculationState &run, const ScatteringDensities &scattering,
                              const ResultRecord &record,
                              const MobilityAdjustment &adjustment = {}) const;

  private:
    bool ArsenicAt(const CalculationState &run) const;

    MobilityModel Chosen = MobilityModel::Masetti;
    ScatteringDensity Density = ScatteringDensity::Ionised;
    HallFactors Hall;
    CaugheyThomasPair Numbers{};
    bool TypedNumbers = false;
    // Sotoodeh's parameters in use: GaAs's, or those of the library material named below.
    SotoodehParameters SotoodehElectrons = kSotoodehGaAsElectrons;
    SotoodehParameters SotoodehHoles = kSotoodehGaAsHoles;
    // The library material whose file gave the numbers in use; empty for published or typed ones.
    std::string OwnNumbersOf;
    std::vector<bool> ArsenicDonor; // by donor entry: named "As"
};

// Transport at the state of one record of `run` (its temperature, n, p and Fermi level).
TransportQuantities TransportAt(const TransportSetup &setup, const CalculationState &run,
                                const ResultRecord &record);

// The same with the mobilities adjusted and other Hall factors than the setup's (a fit's trial).
TransportQuantities TransportAt(const TransportSetup &setup, const CalculationState &run,
                                const ResultRecord &record, const MobilityAdjustment &adjustment,
                                HallFactors factors);

// Transport at a state StateAt gave for the run `run` (what `state` and the window's energy
// diagram show): the same numbers as TransportAt for the row of that temperature.
TransportQuantities TransportAt(const TransportSetup &setup, const CalculationState &run,
                                const SampleState &state);

// The same for every row of a sweep, in order.
std::vector<TransportQuantities> TransportRows(const TransportSetup &setup,
                                               const CalculationState &run,
                                               std::span<const ResultRecord> records);

// Where R_H changes sign along those rows (hall.h).
std::vector<double> HallSignChanges(std::span<const ResultRecord> records,
                                    std::span<const TransportQuantities> rows);

} // namespace veltrane::transport
