// Calculation state and the temperature sweep. Free of any window code: the sweep reports
// only through a SweepPublisher.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "inputerror.h"
#include "physics/bandstructure.h"

namespace veltrane {

// One dopant entry as the lists hold it: texts, converted only when a run reads them.
struct DopantEntry {
    std::string Species;
    std::string Energy;  // ionisation energy, meV
    std::string Density; // cm^-3
    bool operator==(const DopantEntry &) const = default;
};

// The nine numeric input texts, in the order the input check and the data file use.
struct ParameterTexts {
    std::string Start;        // Edit5, K
    std::string End;          // Edit6, K
    std::string Step;         // Edit7, K
    std::string GapAtZero;    // Edit8, eV
    std::string Alpha;        // Edit9, alpha x 1e4, eV/K
    std::string Beta;         // Edit10, K
    std::string ValleyCount;  // Edit14
    std::string ElectronMass; // Edit15, mde/m0
    std::string HoleMass;     // Edit16, mdh/m0
    bool operator==(const ParameterTexts &) const = default;
};

// How the free carriers fill the bands. Boltzmann is the classic non-degenerate model;
// Fermi-Dirac also holds when the Fermi level comes near or into a band (heavy doping).
enum class CarrierStatistics { Boltzmann, FermiDirac };

// "boltzmann" or "fermi-dirac", as the command line and the Python module spell them.
const char *StatisticsName(CarrierStatistics statistics);
std::optional<CarrierStatistics> ParseStatisticsName(std::string_view name);

// Everything a run reads.
struct RunInputs {
    ParameterTexts Parameters;
    std::vector<DopantEntry> Donors;
    std::vector<DopantEntry> Acceptors;
    CarrierStatistics Statistics = CarrierStatistics::Boltzmann;
    // The band gap, densities of states and heavy-doping models beyond the nine parameters
    // (bandstructure.h); the default is the nine-parameter model.
    BandStructure Model;
    bool operator==(const RunInputs &) const = default;
};

enum class SampleType { PType, NType, Intrinsic };

struct Classification {
    const char *Majority; // Edit11
    const char *Minority; // Edit12
    const char *Type;     // Edit13
};
Classification ClassificationTexts(SampleType type);

// One published temperature, in the user's units (cm^-3, eV). On the intrinsic path
// HoleDensity carries the electron density, as published.
struct ResultRecord {
    double Temperature;
    double ElectronDensity;
    double HoleDensity;
    double FermiLevel;
    double BandGap;
};

// Every run starts the results table with 20 rows (header + 19 lines); data files show the 19.
inline constexpr int kInitialResultRows = 20;

// The five cell texts of a results row (general, scientific x2, fixed x2).
struct RowTexts {
    std::array<std::string, 5> Cells;
};
RowTexts FormatResultRow(const ResultRecord &record);

// What a warning is about, so that a front end chooses how to show it by its kind and never by
// its text. The first four judge computed values (validity.h, the transport's and the fit's
// own), the others the inputs before anything is computed (PlausibilityWarnings, inputcheck.h):
// values a unit mix-up produces, which are still computed as given.
enum class WarningKind {
    BoltzmannValidity,      // Boltzmann statistics with the Fermi level within 3 kT of a band edge
    NegativeBandGap,        // the Varshni form drives Eg(T) below zero
    MobilityExtrapolated,   // temperatures outside those a mobility model was fitted over
    FitChiSquareFarFromOne, // a converged fit with sigma whose reduced chi-square is far from 1
    MeasuredColumnsByPosition, // a measured file's header with a name of no column: read by
                               // position
    DopantEnergyTooLow,        // a dopant energy below 1 meV (typed in eV?)
    DopantEnergyAboveGap,      // a dopant energy at or above Eg(0) (Eg(0) in meV, or the energy?)
    GapTooLarge,               // Eg(0) above 10 eV (typed in meV?)
    AlphaTooSmall,             // 0 < the alpha x 1e4 field < 0.01 (alpha typed itself?)
};

// Whether the kind judges the inputs (a plausibility warning) rather than the computed rows.
bool IsPlausibility(WarningKind kind);

struct Warning {
    WarningKind Kind;
    std::string Message; // what the user reads, as it stands
    bool operator==(const Warning &) const = default;
};

// The sweep's only way out. Calls arrive in this order: Classification once, then for each
// temperature Progress then Row, then Warnings (when there are any) and Completion once.
class SweepPublisher {
  public:
    virtual ~SweepPublisher() = default;
    virtual void Classification(SampleType type) = 0;
    // Called before the temperature is computed; start/end are the run's bounds (for the bar).
    virtual void Progress(double temperature, double start, double end) = 0;
    virtual void Row(const ResultRecord &record) = 0;
    // Where the rows are not to be trusted (see validity.h): called once, right before
    // Completion, with every warning, and only when there is one.
    virtual void Warnings(const std::vector<Warning> &warnings) { (void)warnings; }
    virtual void Completion() = 0;
};

struct PhysicalConstants {
    static constexpr double Pi = 3.141592653589793;
    static constexpr double ElectronRestMass = 9.1095e-31;   // kg
    static constexpr double PlanckConstant = 6.62617e-34;    // J s
    static constexpr double BoltzmannConstant = 1.38066e-23; // J/K
    static constexpr double ElementaryCharge = 1.60218e-19;  // C
};

// The inputs of a run in SI units, as the reading phase leaves them. A run keeps everything
// else it computes to itself: its published records are its only output.
struct CalculationState {
    double ElectronDosMass = 0;
    double HoleDosMass = 0;
    double GapAtZero = 0;
    double VarshniAlpha = 0;
    double VarshniBeta = 0;
    double ValleyCount = 0;
    std::vector<double> DonorEnergy;
    std::vector<double> DonorDensity;
    // What the conversion of each density to m^-3 rounded away, exactly: the density is
    // DonorDensity[i] + DonorRemainder[i] (an entry without one has none). Only the charge
    // balance reads it, where nearly equal totals would otherwise lose their difference.
    std::vector<double> DonorRemainder;
    double DonorTotal = 0;
    std::vector<double> AcceptorEnergy;
    std::vector<double> AcceptorDensity;
    std::vector<double> AcceptorRemainder;
    double AcceptorTotal = 0;
    double StartTemperature = 0;
    double EndTemperature = 0;
    double StepTemperature = 0;
    std::size_t TemperatureCount = 0; // as PrepareRun counted them

    // Beyond the nine parameters (bandstructure.h). With the defaults none of this is read.
    BandStructure Model;
    // Whether Eg(T), Nc or Nv leave the nine-parameter forms, or the gap is narrowed: the one
    // test the band computation makes before taking its other path.
    bool OtherBands = false;
    double GapNarrowing = 0; // J, the Slotboom-de Graaff lowering of the conduction band edge
    // With a doping-dependent ionisation or narrowing (DopingModels): the entries as typed
    // (m^-3 with their conversion remainders, J), the index of each entry's parameters in
    // Model.Dopants (-1: none) and its neutral-capable share b. The lists above then hold entry
    // i's b N with the energy E(N), followed by one always-ionised band-tail entry of (1 - b) N
    // for every entry with b < 1 (ApplyDopingModels).
    bool DopingModels = false;
    std::vector<double> DonorEntryDensity, DonorEntryRemainder, DonorTypedEnergy, DonorShare;
    std::vector<int> DonorParameters;
    std::vector<double> AcceptorEntryDensity, AcceptorEntryRemainder, AcceptorTypedEnergy,
        AcceptorShare;
    std::vector<int> AcceptorParameters;

    std::size_t DonorEntryCount() const {
        return DopingModels ? DonorEntryDensity.size() : DonorDensity.size();
    }
    std::size_t AcceptorEntryCount() const {
        return DopingModels ? AcceptorEntryDensity.size() : AcceptorDensity.size();
    }
};

// Derives the lists the kernel reads from the typed entries under the state's models (see
// CalculationState::DopingModels): E(N) and b(N) of every entry, the band-tail entries and the
// narrowing. SetDonorDensity and SetAcceptorDensity call it again after every change.
void ApplyDopingModels(CalculationState &state);

// Reading phase: converts the inputs into SI units in the documented order; a text that is
// not a number throws ConversionError (the first one met, in reading order).
void ReadRunInputs(CalculationState &state, const RunInputs &inputs);

// Sets entry i (< the list's length) to a density in cm^-3 as the reading phase converts it:
// times 1000000, with the remainder of that product. The totals are left to the caller.
void SetDonorDensity(CalculationState &state, std::size_t i, double perCubicCentimetre);
void SetAcceptorDensity(CalculationState &state, std::size_t j, double perCubicCentimetre);

// The type decision by exact comparison of the totals.
SampleType DecideType(const CalculationState &state);

// A run split at the point where it starts publishing, so that a caller can learn of a refused
// input on its own thread and sweep on another. Constructing it is the reading phase, the bound
// on the temperatures and the type decision: a text that is not a number throws ConversionError,
// a sweep that would make more than kMaxTemperatureSteps temperatures (or never end) throws
// TooManyStepsError.
struct SearchPassCounts;

class CarrierRun {
  public:
    explicit CarrierRun(const RunInputs &inputs);
    // The same run at the given temperatures (K, positive and finite; any order, repeats
    // allowed) instead of the inputs' start, end and step: each row is that temperature's
    // ComputeRecord, bit for bit.
    CarrierRun(const RunInputs &inputs, std::vector<double> temperatures);

    std::size_t TemperatureCount() const { return Temperatures.size(); }
    std::size_t SpeciesCount() const {
        return State.DonorDensity.size() + State.AcceptorDensity.size();
    }
    const CalculationState &Inputs() const { return State; }
    SampleType Kind() const { return Type; }
    CarrierStatistics Model() const { return Statistics; }
    const std::vector<double> &TemperatureList() const { return Temperatures; }

    // Publishes Classification, every temperature, then Completion. Temperatures are computed
    // in parallel where that pays; publication is always in sweep order. Once `cancel` reads
    // true the sweep stops within a temperature, publishes no Completion and returns false.
    bool Publish(SweepPublisher &publisher, const std::atomic<bool> *cancel = nullptr) const;

    // What Publish computes a temperature with, for a caller that schedules the temperatures
    // itself: ComputeRecord for the run's type and statistics, bit for bit, with what it reads
    // of the run read once. Safe to call from several threads at once; it does not check the
    // record (detail::Published) and lives no longer than this run.
    std::function<ResultRecord(double)> Kernel() const;

  private:
    friend void CalculateCarriersCounting(const RunInputs &inputs, SweepPublisher &publisher,
                                          SearchPassCounts &counts);
    CalculationState State;
    SampleType Type;
    CarrierStatistics Statistics;
    std::vector<double> Temperatures;
};

// One temperature exactly as a sweep of `state` computes it, bit for bit: the same kernel. A
// sample of either type searches the neutral level; Intrinsic under Boltzmann statistics takes
// the closed form, as a run of equal totals does. Safe to call from several threads at once.
ResultRecord ComputeRecord(const CalculationState &state, SampleType type,
                           CarrierStatistics statistics, double temperature);

// CarrierRun(inputs).Publish(publisher, cancel).
bool CalculateCarriers(const RunInputs &inputs, SweepPublisher &publisher,
                       const std::atomic<bool> *cancel = nullptr);

// What the fast sweep's searches did, summed over a run (for the benchmarks): temperatures
// searched, log-balance evaluations locating the neutral level, bound checks, bisection passes
// that evaluated anything at all, and passes that evaluated the exact extended-precision balance.
struct SearchPassCounts {
    std::uint64_t Temperatures = 0;
    std::uint64_t Locating = 0;
    std::uint64_t Verifying = 0;
    std::uint64_t Evaluating = 0;
    std::uint64_t Exact = 0;
    std::uint64_t Unbounded = 0; // temperatures searched without both bounds of the level
};

// CalculateCarriers, counting into `counts`. Only the benchmarks call it: the plain sweep is
// built without any counting.
void CalculateCarriersCounting(const RunInputs &inputs, SweepPublisher &publisher,
                               SearchPassCounts &counts);

// The plain single-threaded 101-pass loop, kept as the reference the fast sweep must match
// bit for bit (tests and benchmarks). One safeguard: past the 101st
// pass, a pass that leaves the interval unchanged ends the search, since only inputs that keep
// the interval 1e8 J wide (a band gap of about 1e27 eV) would otherwise loop for ever.
void CalculateCarriersReference(const RunInputs &inputs, SweepPublisher &publisher);

// Number of temperatures of a sweep: start + k * step for k = 0, 1, ... up to the largest with
// start + k * step <= end + step * 1e-9; nullopt once it passes `limit` or a step fails to
// raise the temperature before the end is reached (at the end already, the sweep ends there:
// start = end with a step too small to add to it is one temperature).
inline constexpr std::size_t kMaxTemperatureSteps = 1000000;
std::optional<std::size_t> CountTemperatures(double start, double end, double step,
                                             std::size_t limit = kMaxTemperatureSteps);
inline constexpr const char *kTooManyStepsMessage = "Too many temperature steps (at most 1000000)";

// Raised by the sweeps when CountTemperatures refuses the temperature range; what() is
// kTooManyStepsMessage.
class TooManyStepsError : public InputError {
  public:
    TooManyStepsError();
};

// Raised by a sweep when the model overflows at a temperature (a row would hold a number that is
// not finite): every temperature before it has been published, none from it on.
class OverflowError : public InputError {
  public:
    explicit OverflowError(double temperature);
    double Temperature;
};

} // namespace veltrane
