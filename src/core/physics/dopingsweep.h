// The doping dependence: one dopant entry's density swept over decades at one temperature, and
// the map of that sweep over a range of temperatures. Each point is a one-temperature run of the
// inputs with that density, computed by the run's own kernel.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "inputerror.h"
#include "physics/calculation.h"
#include "physics/validity.h"

namespace veltrane {

// The dopant entry whose density is swept.
enum class DopantList { Donors, Acceptors };
struct DopantSelection {
    DopantList List = DopantList::Donors;
    std::size_t Index = 0; // 0-based position in its list
    bool operator==(const DopantSelection &) const = default;
};

// "donor:K" or "acceptor:K" with K counted from 1; nullopt for any other text.
std::optional<DopantSelection> ParseDopantSelection(std::string_view text);
std::string DopantSelectionText(DopantSelection selection);

// N_k = From * 10^(k / PerDecade) for k = 0, 1, ... while N_k <= To * (1 + 1e-12), in cm^-3.
struct DopingGrid {
    double From = 0;
    double To = 0;
    double PerDecade = 0;
};

// The map's temperatures: Start + k * Step, each computed anew, up to the largest that is at
// most End + Step * 1e-9 (so that an end the steps were meant to hit is not lost to rounding).
struct TemperatureGrid {
    double Start = 0;
    double End = 0;
    double Step = 0;
};

inline constexpr std::size_t kMaxDopingPoints = 1000000;

// An input a doping sweep refuses; what() is the message the user sees.
class DopingSweepError : public InputError {
  public:
    using InputError::InputError;
};

// The grids alone; both throw DopingSweepError for a refused range.
std::vector<double> DopingDensities(const DopingGrid &grid);
std::vector<double> MapTemperatures(const TemperatureGrid &grid);

struct DopingPoint {
    double Density = 0; // the swept entry's density, cm^-3
    SampleType Type = SampleType::Intrinsic;
    ResultRecord Record{}; // as a run of these inputs publishes its temperature
    // Where Boltzmann statistics stops describing the free carriers (validity.h); only
    // Boltzmann points are judged, Fermi-Dirac holds everywhere.
    BandEdgeReach Reached = BandEdgeReach::None;
};

// A doping sweep (one temperature) or map (several), read and checked once. Constructing it
// refuses what cannot be swept (unknown entry, from > to, a value that is not positive, more
// than kMaxDopingPoints points, material parameters the Run check refuses) with
// DopingSweepError; a text of the inputs that is not a number throws ConversionError. The swept
// entry's own density text is not read.
class DopingSweep {
  public:
    DopingSweep(const RunInputs &inputs, DopantSelection species, const DopingGrid &grid,
                double temperature);
    DopingSweep(const RunInputs &inputs, DopantSelection species, const DopingGrid &grid,
                const TemperatureGrid &temperatures);

    const std::vector<double> &Densities() const { return DensityList; }
    const std::vector<double> &Temperatures() const { return TemperatureList; }
    // Temperatures are the outer loop: point i is temperature i / Densities().size().
    std::size_t PointCount() const { return DensityList.size() * TemperatureList.size(); }
    CarrierStatistics Model() const { return Statistics; }
    DopantSelection Species() const { return Selection; }

    // The calculation state a run of the inputs with the swept density `density` (cm^-3)
    // reads, totals summed as the reading phase sums them.
    CalculationState StateAt(double density) const;

    // The swept density (cm^-3) at which the donor and acceptor totals are equal, where the
    // type changes; nullopt when no positive density balances them.
    std::optional<double> EqualTotalsDensity() const;

    // One point, computed exactly as the run of StateAt(density) computes that temperature.
    DopingPoint Compute(std::size_t point) const;

    // Every point into `points` (PointCount() of them), on all cores. Once `cancel` reads true
    // no further point is started and false is returned; the points not computed keep what they
    // held. `done`, if given, counts the points computed so far (for a progress bar).
    bool ComputeAll(std::span<DopingPoint> points, const std::atomic<bool> *cancel = nullptr,
                    std::atomic<std::size_t> *done = nullptr) const;

  private:
    DopingSweep(const RunInputs &inputs, DopantSelection species, const DopingGrid &grid,
                std::vector<double> temperatures);
    void SetDensity(CalculationState &state, double density) const;
    DopingPoint ComputeWith(CalculationState &work, std::size_t point) const;

    CalculationState Base;
    DopantSelection Selection;
    CarrierStatistics Statistics;
    std::vector<double> DensityList;
    std::vector<double> TemperatureList;
};

// What the points' BandEdgeReach marks say, as a BoltzmannValidity warning of one sentence for
// the user (none when every point is valid): the density ranges of a one-temperature sweep,
// counts for a map.
std::optional<Warning> BoltzmannValidityNote(const DopingSweep &sweep,
                                             std::span<const DopingPoint> points);

} // namespace veltrane
