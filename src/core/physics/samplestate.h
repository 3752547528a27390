// The state of a sample at one temperature: band edges, Fermi level, free carriers, how full
// every dopant level is, and how the free carriers spread over energy. The numbers are those of
// a run at that temperature, bit for bit: the same kernels compute them.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "physics/calculation.h"

namespace veltrane {

// One dopant entry at the state's Fermi level.
struct DopantState {
    std::string Name;   // the species as typed
    double Energy = 0;  // ionisation energy, meV, the typed number
    double Density = 0; // cm^-3, the typed number
    double Level = 0;   // eV above Ev: Ec - dEd for a donor, Ev + dEa for an acceptor
    double IonisedFraction = 0;
    double IonisedDensity = 0; // cm^-3
};

// Energies in eV measured from Ev = 0, densities in cm^-3.
struct SampleState {
    double Temperature = 0; // K
    CarrierStatistics Statistics = CarrierStatistics::Boltzmann;
    double BandGap = 0;        // Eg(T), which is also Ec
    double ConductionEdge = 0; // Ec = Eg
    double ValenceEdge = 0;    // Ev = 0
    double FermiLevel = 0;
    double IntrinsicLevel = 0; // Ei of the non-degenerate model, Eg/2 + (kT/2) ln(Nv/Nc)
    double ThermalEnergy = 0;  // kT, eV
    double ElectronDensity = 0;
    double HoleDensity = 0;
    double ConductionDos = 0;    // Nc
    double ValenceDos = 0;       // Nv
    double IntrinsicDensity = 0; // n_i = sqrt(Nc Nv) exp(-Eg / 2kT)
    // How far band-gap narrowing (bandstructure.h) lowered Ec, eV; 0 without it. BandGap is
    // already the narrowed gap, so a front end draws the edge without it at BandGap + this.
    double GapNarrowing = 0;
    // A sample of equal totals under Boltzmann statistics: a run takes the closed form, Ef = Ei
    // and n = p = n_i, and the dopant fractions at that level need not balance.
    bool TreatedAsIntrinsic = false;
    std::vector<DopantState> Donors;
    std::vector<DopantState> Acceptors;
    // What a run's warnings say of its row at this temperature (validity.h): Boltzmann
    // statistics with Ef within 3 kT of a band edge, a negative band gap.
    std::vector<Warning> Warnings;
};

// The state of the sample `inputs` describes at `temperature` (K, positive and finite; otherwise
// std::invalid_argument), under `statistics` (the inputs' own statistics are not read). Only the
// material and dopant inputs are read, not the temperature range; a text that is not a number
// throws ConversionError as a run does. Ef, n, p and Eg are those of ComputeRecord for the
// run's type at this temperature, and the warnings those a run would give for that row. A
// temperature the model overflows at (a number of the state would not be finite) throws
// OverflowError, as a run stops there.
SampleState StateAt(const RunInputs &inputs, double temperature, CarrierStatistics statistics);

// The same for a run already read; `inputs` gives the species names and typed numbers.
SampleState StateAt(const CalculationState &run, SampleType type, const RunInputs &inputs,
                    double temperature, CarrierStatistics statistics);

// The state around a record a run of `run` published at the record's temperature (a sweep's
// row, ComputeRecord's): what StateAt adds to the record, with nothing computed again, so that
// many temperatures are swept first (in parallel) and then looked at.
SampleState StateFromRecord(const CalculationState &run, SampleType type, const RunInputs &inputs,
                            const ResultRecord &record, CarrierStatistics statistics);

// The state at each temperature of `run` (made of `inputs`) handed to visit(index, state): the
// StateFromRecord of the record run.Publish gives there, each record computed with
// run.Kernel() and its state made at once, in one pass on several threads, so that many
// temperatures are looked at without keeping their records or states. visit is called at once from
// several threads, once for each index, and must be safe for that. The error thrown is the one
// Publish would throw (that of the first temperature whose record fails), else that of the first
// state that throws. Once `cancel` reads true no further temperature is started and false is
// returned, some indices unvisited; true when every state was visited.
bool VisitRunStates(const CarrierRun &run, const RunInputs &inputs,
                    const std::function<void(std::size_t, const SampleState &)> &visit,
                    const std::atomic<bool> *cancel = nullptr);

// Ei(T) in eV of a run read (the closed-form level of the non-degenerate model), as the state
// gives it.
double IntrinsicLevel(const CalculationState &run, double temperature);

// The free carriers per unit energy, cm^-3 eV^-1, at `energy` eV above Ev: the electrons
// g_c(E) f(E) above Ec and the holes g_v(E) (1 - f(E)) below Ev, zero on the other side of
// the edge, with g_c(E) = (2/sqrt(pi)) Nc sqrt(E - Ec) / (kT)^1.5 and f of the state's
// statistics. Their integrals are the state's n and p: under Boltzmann statistics the curve is
// n (2/sqrt(pi)) sqrt(e) exp(-e) / kT with e = (E - Ec) / kT, under Fermi-Dirac the integral is
// Nc F1/2(eta) as in the run.
double ElectronDistribution(const SampleState &state, double energy);
double HoleDistribution(const SampleState &state, double energy);

} // namespace veltrane
