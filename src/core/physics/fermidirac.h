// Fermi-Dirac statistics for the free carriers, for samples doped so heavily that the Fermi
// level comes near or into a band.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "physics/calculation.h"

namespace veltrane {

// The normalised complete Fermi-Dirac integral of order 1/2,
// F(eta) = (2/sqrt(pi)) * integral_0^inf sqrt(e) / (1 + exp(e - eta)) de.
// Below eta = -40 it is exp(eta) to double precision (and keeps the subnormal tail); a value
// too large for a double (eta beyond about 1e205) is +inf; NaN gives NaN.
double FermiDiracHalf(double eta);

namespace detail {

// Bounds on FermiDiracHalf(eta) from a single exp(), for eta <= -3 (exact below -40); nullopt
// elsewhere. They hold for the value FermiDiracHalf returns, not only for the true integral.
struct HalfBounds {
    double Low;
    double High;
};
std::optional<HalfBounds> CheapHalfBounds(double eta);

// The relative error FermiDiracHalf may have against the true integral at eta and below it
// (it never falls as eta rises), and bounds of FermiDiracHalf(e) for every e <= eta (AtMost)
// and every e >= eta (AtLeast), from its value at eta alone. +inf or NaN where none exists.
double HalfErrorEnvelope(double eta);
double HalfAtMost(double eta);
double HalfAtLeast(double eta);

// The Fermi-Dirac sweeps, after the reading phase and the classification: Progress and Row
// for every temperature. The reference is the plain 101-pass loop; the other computes the
// very same records in parallel with shortcuts.
// Every sample takes the search, whatever its type: the closed intrinsic formulas hold only for
// Boltzmann statistics.
void SweepFermiDiracReference(const CalculationState &run, SweepPublisher &publisher);
// One temperature as the fast sweep computes it.
ResultRecord FermiDiracRecord(const CalculationState &run, double temperature);
// FermiDiracRecord with what it reads of the run read once, for many temperatures; safe to call
// from several threads at once and lives no longer than `run`.
std::function<ResultRecord(double)> FermiDiracKernel(const CalculationState &run);
// Stops within a temperature once `cancel` reads true and returns false. The counting one is
// for CalculateCarriersCounting.
struct NoRunCounts;
class RunCounts;
bool SweepFermiDirac(const CalculationState &run, const std::vector<double> &temperatures,
                     SweepPublisher &publisher, const std::atomic<bool> *cancel,
                     NoRunCounts &counts);
bool SweepFermiDirac(const CalculationState &run, const std::vector<double> &temperatures,
                     SweepPublisher &publisher, const std::atomic<bool> *cancel, RunCounts &counts);

} // namespace detail
} // namespace veltrane
