#include "physics/calculation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "io/numtext.h"
#include "physics/bandmodel.h"
#include "physics/fermidirac.h"
#include "physics/levelsearch.h"
#include "physics/sweep.h"
#include "physics/validity.h"

namespace veltrane {

TooManyStepsError::TooManyStepsError() : InputError(kTooManyStepsMessage) {}

OverflowError::OverflowError(double temperature)
    : InputError("The calculation overflows at " + FormatGeneral(temperature) +
                 " K: the run stopped there"),
      Temperature(temperature) {}

const char *StatisticsName(CarrierStatistics statistics) {
    return statistics == CarrierStatistics::FermiDirac ? "fermi-dirac" : "boltzmann";
}

std::optional<CarrierStatistics> ParseStatisticsName(std::string_view name) {
    if (name == "boltzmann") {
        return CarrierStatistics::Boltzmann;
    }
    if (name == "fermi-dirac") {
        return CarrierStatistics::FermiDirac;
    }
    return std::nullopt;
}

Classification ClassificationTexts(SampleType type) {
    switch (type) {
    case SampleType::PType:
        return {"hole", "electron", "p-type"};
    case SampleType::NType:
        return {"electron", "hole", "n-type"};
    case SampleType::Intrinsic:
        break;
    }
    return {"electron or hole", "electron or hole", "Intrinsic"};
}

RowTexts FormatResultRow(const ResultRecord &record) {
    return {{FormatGeneral(record.Temperature), FormatScientific10(record.ElectronDensity),
             FormatScientific10(record.HoleDensity), FormatFixed9(record.FermiLevel),
             FormatFixed9(record.BandGap)}};
}

namespace {

// cm^-3 to m^-3. The product's rounding error is itself a double, which fma gives exactly, so
// that the balance sees 1000000000000001 cm^-3 as that and not as 1E15 + 1.048576.
void ConvertDensity(std::vector<double> &densities, std::vector<double> &remainders, std::size_t i,
                    double perCubicCentimetre) {
    densities[i] = perCubicCentimetre * 1000000;
    if (remainders.size() < densities.size()) {
        remainders.resize(densities.size(), 0.0);
    }
    remainders[i] =
        std::isfinite(densities[i]) ? std::fma(perCubicCentimetre, 1000000.0, -densities[i]) : 0.0;
}

} // namespace

void SetDonorDensity(CalculationState &state, std::size_t i, double perCubicCentimetre) {
    if (state.DopingModels) {
        ConvertDensity(state.DonorEntryDensity, state.DonorEntryRemainder, i, perCubicCentimetre);
        ApplyDopingModels(state);
        return;
    }
    ConvertDensity(state.DonorDensity, state.DonorRemainder, i, perCubicCentimetre);
}

void SetAcceptorDensity(CalculationState &state, std::size_t j, double perCubicCentimetre) {
    if (state.DopingModels) {
        ConvertDensity(state.AcceptorEntryDensity, state.AcceptorEntryRemainder, j,
                       perCubicCentimetre);
        ApplyDopingModels(state);
        return;
    }
    ConvertDensity(state.AcceptorDensity, state.AcceptorRemainder, j, perCubicCentimetre);
}

namespace {

// The energy of a band-tail entry (J): so far above the conduction band edge for a donor, and so
// far below the valence band edge for an acceptor, that its occupancy is exactly "ionised" at
// any level the search reaches.
constexpr double kBandTailEnergy = -1000 * PhysicalConstants::ElementaryCharge;

int FindDopantParameters(const BandStructure &model, const std::string &species, bool donor) {
    for (std::size_t k = 0; k < model.Dopants.size(); ++k) {
        if (model.Dopants[k].Donor == donor && model.Dopants[k].Species == species) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

// One list's entries under the models: E(N) and b(N), then the band-tail entries.
void ApplyToList(const BandStructure &model, const std::vector<double> &entryDensity,
                 const std::vector<double> &entryRemainder, const std::vector<double> &typedEnergy,
                 const std::vector<int> &parameters, std::vector<double> &share,
                 std::vector<double> &density, std::vector<double> &remainder,
                 std::vector<double> &energy, double &total) {
    using C = PhysicalConstants;
    total = 0;
    for (const double n : entryDensity) {
        total += n;
    }
    const double doping = total * 0.000001; // cm^-3
    density = entryDensity;
    remainder = entryRemainder;
    remainder.resize(density.size(), 0.0);
    energy = typedEnergy;
    share.assign(density.size(), 1.0);
    const std::size_t entries = density.size();
    for (std::size_t i = 0; i < entries; ++i) {
        const DopantDoping *p =
            parameters[i] >= 0 ? &model.Dopants[static_cast<std::size_t>(parameters[i])] : nullptr;
        if (p == nullptr || model.Ionisation == IonisationModel::Constant) {
            continue;
        }
        // In joules from the typed joules, so that a model that changes nothing (alpha 0)
        // leaves the typed energy to the last bit.
        const DopantIonisation ionisation =
            IonisationAt(model.Ionisation, p, typedEnergy[i] / C::ElementaryCharge, doping);
        if (model.Ionisation == IonisationModel::PearsonBardeen) {
            if (p->PearsonBardeenAlpha) {
                energy[i] = std::max(0.0, typedEnergy[i] - *p->PearsonBardeenAlpha *
                                                               std::cbrt(std::max(doping, 0.0)) *
                                                               C::ElementaryCharge);
            }
        } else if (p->Reference && p->Exponent) {
            energy[i] = ionisation.Energy * C::ElementaryCharge;
        }
        share[i] = ionisation.NeutralShare;
        if (share[i] < 1) {
            const double n = entryDensity[i];
            const double r = i < entryRemainder.size() ? entryRemainder[i] : 0.0;
            density[i] = n * share[i];
            remainder[i] = r * share[i];
            density.push_back(n - density[i]);
            remainder.push_back(r - remainder[i]);
            energy.push_back(kBandTailEnergy);
        }
    }
}

} // namespace

void ApplyDopingModels(CalculationState &state) {
    const BandStructure &model = state.Model;
    ApplyToList(model, state.DonorEntryDensity, state.DonorEntryRemainder, state.DonorTypedEnergy,
                state.DonorParameters, state.DonorShare, state.DonorDensity, state.DonorRemainder,
                state.DonorEnergy, state.DonorTotal);
    ApplyToList(model, state.AcceptorEntryDensity, state.AcceptorEntryRemainder,
                state.AcceptorTypedEnergy, state.AcceptorParameters, state.AcceptorShare,
                state.AcceptorDensity, state.AcceptorRemainder, state.AcceptorEnergy,
                state.AcceptorTotal);
    state.GapNarrowing =
        model.GapNarrowing
            ? SlotboomNarrowing((state.DonorTotal + state.AcceptorTotal) * 0.000001) *
                  PhysicalConstants::ElementaryCharge
            : 0.0;
    state.OtherBands = model.OtherBands() || state.GapNarrowing != 0;
}

namespace {

// What the run reads beyond the nine parameters; the defaults leave the state as they found it.
void ReadBandStructure(CalculationState &state, const RunInputs &inputs) {
    state.Model = inputs.Model;
    state.GapNarrowing = 0;
    state.OtherBands = state.Model.OtherBands();
    if (state.Model.Gap == GapModel::Passler) {
        state.GapAtZero = state.Model.Passler.GapAtZero * PhysicalConstants::ElementaryCharge;
    }
    state.DopingModels =
        state.Model.Ionisation != IonisationModel::Constant || state.Model.GapNarrowing;
    if (!state.DopingModels) {
        return;
    }
    state.DonorEntryDensity = state.DonorDensity;
    state.DonorEntryRemainder = state.DonorRemainder;
    state.DonorTypedEnergy = state.DonorEnergy;
    state.DonorParameters.clear();
    for (const DopantEntry &entry : inputs.Donors) {
        state.DonorParameters.push_back(FindDopantParameters(state.Model, entry.Species, true));
    }
    state.AcceptorEntryDensity = state.AcceptorDensity;
    state.AcceptorEntryRemainder = state.AcceptorRemainder;
    state.AcceptorTypedEnergy = state.AcceptorEnergy;
    state.AcceptorParameters.clear();
    for (const DopantEntry &entry : inputs.Acceptors) {
        state.AcceptorParameters.push_back(FindDopantParameters(state.Model, entry.Species, false));
    }
    ApplyDopingModels(state);
}

} // namespace

void ReadRunInputs(CalculationState &state, const RunInputs &inputs) {
    using C = PhysicalConstants;
    const ParameterTexts &p = inputs.Parameters;
    // The order matters: the first text that is not a number is the one reported.
    state.ElectronDosMass = ParseNumber(p.ElectronMass) * C::ElectronRestMass;
    state.HoleDosMass = ParseNumber(p.HoleMass) * C::ElectronRestMass;
    state.GapAtZero = ParseNumber(p.GapAtZero) * C::ElementaryCharge;
    state.VarshniAlpha = ParseNumber(p.Alpha) * 0.0001;
    state.VarshniBeta = ParseNumber(p.Beta);
    state.ValleyCount = ParseNumber(p.ValleyCount);
    state.DonorTotal = 0;
    state.AcceptorTotal = 0;
    state.DonorEnergy.assign(inputs.Donors.size(), 0.0);
    state.DonorDensity.assign(inputs.Donors.size(), 0.0);
    state.DonorRemainder.assign(inputs.Donors.size(), 0.0);
    for (std::size_t i = 0; i < inputs.Donors.size(); ++i) {
        state.DonorEnergy[i] = ParseNumber(inputs.Donors[i].Energy) * C::ElementaryCharge * 0.001;
        SetDonorDensity(state, i, ParseNumber(inputs.Donors[i].Density));
        state.DonorTotal += state.DonorDensity[i];
    }
    state.AcceptorEnergy.assign(inputs.Acceptors.size(), 0.0);
    state.AcceptorDensity.assign(inputs.Acceptors.size(), 0.0);
    state.AcceptorRemainder.assign(inputs.Acceptors.size(), 0.0);
    for (std::size_t j = 0; j < inputs.Acceptors.size(); ++j) {
        state.AcceptorEnergy[j] =
            ParseNumber(inputs.Acceptors[j].Energy) * C::ElementaryCharge * 0.001;
        SetAcceptorDensity(state, j, ParseNumber(inputs.Acceptors[j].Density));
        state.AcceptorTotal += state.AcceptorDensity[j];
    }
    state.StartTemperature = ParseNumber(p.Start);
    state.EndTemperature = ParseNumber(p.End);
    state.StepTemperature = ParseNumber(p.Step);
    ReadBandStructure(state, inputs);
}

SampleType DecideType(const CalculationState &state) {
    if (state.AcceptorTotal > state.DonorTotal) {
        return SampleType::PType;
    }
    if (state.AcceptorTotal < state.DonorTotal) {
        return SampleType::NType;
    }
    // Equal totals, and also the unordered case of a NaN total: no dopant wins.
    return SampleType::Intrinsic;
}

std::optional<std::size_t> CountTemperatures(double start, double end, double step,
                                             std::size_t limit) {
    // The k-th temperature is start + k * step, computed anew, so that a fine step neither
    // drifts nor loses the end to the rounding of a running sum; the tolerance keeps an end
    // that the exact arithmetic reaches.
    const double last = end + step * 1e-9;
    std::size_t count = 0;
    double previous = 0;
    for (;;) {
        const double temperature = start + static_cast<double>(count) * step;
        if (!(temperature <= last)) {
            return count;
        }
        if (count > 0 && !(temperature > previous)) {
            // The step no longer raises the temperature: the sweep is over when it has reached
            // its end already (start = end and a step too small to add to it), else it would
            // never end.
            if (previous >= end) {
                return count;
            }
            return std::nullopt;
        }
        if (++count > limit) {
            return std::nullopt;
        }
        previous = temperature;
    }
}

namespace {

using C = PhysicalConstants;

// What one temperature works on. The fast sweep and the reference go through the same
// functions below, so every value is computed by the very same operations.
struct TemperatureWork {
    double Temperature = 0;
    double ConductionDos = 0;
    double ValenceDos = 0;
    double BandGap = 0;
    double FermiLevel = 0;
    double ElectronDensity = 0; // m^-3 during the search, cm^-3 once finished
    double HoleDensity = 0;
    detail::FreeDensity Electrons; // the pass's free carriers as the balance takes them
    detail::FreeDensity Holes;
    detail::LevelInterval Search;
};

// Nc, Nv and Eg(T) beyond the nine-parameter forms (bandstructure.h): Passler's gap, the
// polynomial densities of states, the narrowed conduction band edge.
[[gnu::noinline]] void ComputeOtherBands(const CalculationState &run, TemperatureWork &w) {
    const double t = w.Temperature;
    const BandStructure &model = run.Model;
    const double base = std::pow((2 * C::Pi * C::ElectronRestMass * C::BoltzmannConstant * t) /
                                     (C::PlanckConstant * C::PlanckConstant),
                                 1.5) *
                        2;
    auto polynomial = [t](const std::vector<double> &c) {
        double value = 0;
        for (std::size_t k = c.size(); k-- > 0;) {
            value = value * t + c[k];
        }
        return value;
    };
    auto powerLaw = [t](const std::vector<double> &c) {
        return c.size() == 2 ? c[0] * 1000000 * std::pow(t / 300, c[1]) : 0.0;
    };
    if (model.Dos == DosModel::Polynomial) {
        w.ConductionDos = base * polynomial(model.ElectronDos);
        w.ValenceDos = base * polynomial(model.HoleDos);
    } else if (model.Dos == DosModel::PowerLaw) {
        w.ConductionDos = powerLaw(model.ElectronDos);
        w.ValenceDos = powerLaw(model.HoleDos);
    } else {
        w.ConductionDos = std::pow((2 * C::Pi * run.ElectronDosMass * C::BoltzmannConstant * t) /
                                       (C::PlanckConstant * C::PlanckConstant),
                                   1.5) *
                          (2 * run.ValleyCount);
        w.ValenceDos = std::pow((2 * C::Pi * run.HoleDosMass * C::BoltzmannConstant * t) /
                                    (C::PlanckConstant * C::PlanckConstant),
                                1.5) *
                       2;
    }
    const double gap = model.Gap == GapModel::Passler
                           ? PasslerGapAt(model.Passler, t) * C::ElementaryCharge
                           : run.GapAtZero - (run.VarshniAlpha * t * t * C::ElementaryCharge) /
                                                 (t + run.VarshniBeta);
    w.BandGap = gap - run.GapNarrowing;
}

// Nc, Nv and Eg(T) for w.Temperature.
void ComputeBands(const CalculationState &run, TemperatureWork &w) {
    if (run.OtherBands) [[unlikely]] {
        ComputeOtherBands(run, w);
        return;
    }
    const double t = w.Temperature;
    w.ConductionDos = std::pow((2 * C::Pi * run.ElectronDosMass * C::BoltzmannConstant * t) /
                                   (C::PlanckConstant * C::PlanckConstant),
                               1.5) *
                      (2 * run.ValleyCount);
    w.ValenceDos = std::pow((2 * C::Pi * run.HoleDosMass * C::BoltzmannConstant * t) /
                                (C::PlanckConstant * C::PlanckConstant),
                            1.5) *
                   2;
    w.BandGap =
        run.GapAtZero - (run.VarshniAlpha * t * t * C::ElementaryCharge) / (t + run.VarshniBeta);
}

// One bisection pass is split in three so that the fast sweep can put a cheaper decision in
// the middle while computing everything else with the very same operations.

// The midpoint and the free-carrier densities (m^-3) at it.
void EvaluateMidpoint(TemperatureWork &w) {
    const double t = w.Temperature;
    w.FermiLevel = detail::Midpoint(w.Search);
    detail::FreeDensity &n = w.Electrons;
    n.Exponent = (w.FermiLevel - w.BandGap) / (C::BoltzmannConstant * t);
    n.Factor = std::exp(n.Exponent);
    n.Dos = w.ConductionDos;
    n.Value = n.Factor * n.Dos;
    detail::FreeDensity &p = w.Holes;
    p.Exponent = -w.FermiLevel / (C::BoltzmannConstant * t);
    p.Factor = std::exp(p.Exponent);
    p.Dos = w.ValenceDos;
    p.Value = p.Factor * p.Dos;
    w.ElectronDensity = n.Value;
    w.HoleDensity = p.Value;
}

// The occupancy arguments of one donor, (Eg - Ef - Ed) / kT, and one acceptor, (Ea - Ef) / kT.
double DonorArgument(const CalculationState &run, std::size_t i, double temperature, double bandGap,
                     double fermiLevel) {
    return (bandGap - fermiLevel - run.DonorEnergy[i]) / (C::BoltzmannConstant * temperature);
}

double AcceptorArgument(const CalculationState &run, std::size_t j, double temperature,
                        double fermiLevel) {
    return (run.AcceptorEnergy[j] - fermiLevel) / (C::BoltzmannConstant * temperature);
}

// The ionised fraction of one donor or acceptor entry with the Fermi level at `fermiLevel`.
// The occupancy exponentials need the extended range: at a few kelvins their arguments run
// into the thousands. An overflow to +inf gives the exact limits 1 and 0. The state of a sample
// (detail::IonisedDonorFraction) goes through these two, the balance through the same
// arguments.
long double DonorEntryFraction(const CalculationState &run, std::size_t i, double temperature,
                               double bandGap, double fermiLevel) {
    return detail::DonorFraction(DonorArgument(run, i, temperature, bandGap, fermiLevel));
}

long double AcceptorEntryFraction(const CalculationState &run, std::size_t j, double temperature,
                                  double fermiLevel) {
    return detail::AcceptorFraction(AcceptorArgument(run, j, temperature, fermiLevel));
}

// A density as exactly as the extended format holds it: the double and its conversion
// remainder (none for a state built without ReadRunInputs).
long double ExactDensity(const std::vector<double> &densities,
                         const std::vector<double> &remainders, std::size_t i) {
    return static_cast<long double>(densities[i]) + (i < remainders.size() ? remainders[i] : 0.0);
}

double RemainderOf(const std::vector<double> &remainders, std::size_t i) {
    return i < remainders.size() ? remainders[i] : 0.0;
}

// The exact sum of a few doubles as a nonoverlapping expansion, its smallest part first
// (Shewchuk, "Adaptive precision floating-point arithmetic and fast robust geometric
// predicates", Discrete Comput. Geom. 18 (1997) 305: Grow-Expansion with zero elimination).
// A handful of parts is all that round densities ever need; more go to the heap.
class ExactSum {
  public:
    void Add(double x) {
        if (x == 0) {
            return;
        }
        if (!Spilled) {
            if (Count < InlineParts) {
                Count = Grow(Inline, Count, x);
                return;
            }
            Spill.assign(Inline, Inline + Count);
            Spilled = true;
        }
        Spill.push_back(0); // room for the part Grow may add
        Spill.resize(Grow(Spill.data(), Spill.size() - 1, x));
    }

    // Within a few units of the extended format's last place, and 0 exactly when the sum is:
    // the parts do not overlap, so the largest outweighs all the others.
    long double Value() const {
        const double *parts = Spilled ? Spill.data() : Inline;
        const std::size_t count = Spilled ? Spill.size() : Count;
        long double value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value += parts[i];
        }
        return value;
    }

  private:
    // Adds x to the `count` parts, in place; room for one more part is needed. Returns the
    // new count.
    static std::size_t Grow(double *parts, std::size_t count, double x) {
        std::size_t kept = 0;
        double carried = x;
        for (std::size_t i = 0; i < count; ++i) {
            // Knuth's TwoSum: sum + error == carried + part exactly.
            const double part = parts[i];
            const double sum = carried + part;
            const double partOfSum = sum - carried;
            const double error = (carried - (sum - partOfSum)) + (part - partOfSum);
            carried = sum;
            if (error != 0) {
                parts[kept++] = error;
            }
        }
        if (carried != 0) {
            parts[kept++] = carried;
        }
        return kept;
    }

    static constexpr std::size_t InlineParts = 8;
    double Inline[InlineParts] = {};
    std::size_t Count = 0;
    bool Spilled = false;
    std::vector<double> Spill; // all the parts once they outgrow Inline
};

constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
constexpr long double kLn4 = 2 * kLn2;

// One side's charge as the logarithm of a sum of terms, for ExactBalance's sides below the
// extended range: the largest term's logarithm plus that of the sum of the others relative to it.
class LogSum {
  public:
    void Add(long double logTerm) { Terms.push_back(logTerm); }
    long double Value() const {
        long double largest = -INFINITY;
        for (const long double term : Terms) {
            largest = std::max(largest, term);
        }
        if (!std::isfinite(largest)) {
            return largest;
        }
        long double sum = 0;
        for (const long double term : Terms) {
            sum += std::exp(term - largest);
        }
        return largest + std::log(sum);
    }

  private:
    std::vector<long double> Terms;
};

long double LogFreeDensity(const detail::FreeDensity &d) {
    const long double dos = std::log(static_cast<long double>(d.Dos));
    return d.Exponential ? d.Exponent + dos : std::log(static_cast<long double>(d.Factor)) + dos;
}

// ExactBalance's comparison by logarithms: the same terms on the same sides, each written
// through its argument so that none underflows.
detail::Balance CompareByLogarithms(const CalculationState &run, double temperature, double bandGap,
                                    double level, const detail::FreeDensity &electrons,
                                    const detail::FreeDensity &holes) {
    LogSum negative;
    LogSum positive;
    negative.Add(LogFreeDensity(electrons));
    positive.Add(LogFreeDensity(holes));
    for (std::size_t i = 0; i < run.DonorDensity.size(); ++i) {
        const double x = DonorArgument(run, i, temperature, bandGap, level);
        const long double logDensity =
            std::log(ExactDensity(run.DonorDensity, run.DonorRemainder, i));
        const long double half = 0.5L * std::exp(static_cast<long double>(x));
        if (half > 1) { // the neutral part N / (1 + e^x / 2)
            negative.Add(logDensity - (x - kLn2) -
                         std::log1p(2 * std::exp(-static_cast<long double>(x))));
        } else { // the ionised part N h / (h + 1)
            positive.Add(logDensity + (x - kLn2) - std::log1p(half));
        }
    }
    for (std::size_t j = 0; j < run.AcceptorDensity.size(); ++j) {
        const double y = AcceptorArgument(run, j, temperature, level);
        const long double logDensity =
            std::log(ExactDensity(run.AcceptorDensity, run.AcceptorRemainder, j));
        const long double quadruple = 4 * std::exp(static_cast<long double>(y));
        if (quadruple < 1) { // the neutral part N q / (q + 1)
            positive.Add(logDensity + (y + kLn4) - std::log1p(quadruple));
        } else { // the ionised part N / (q + 1)
            negative.Add(logDensity - (y + kLn4) -
                         std::log1p(std::exp(-static_cast<long double>(y)) / 4));
        }
    }
    const long double negativeLog = negative.Value();
    const long double positiveLog = positive.Value();
    if (negativeLog > positiveLog) {
        return detail::Balance::Negative;
    }
    if (negativeLog < positiveLog) {
        return detail::Balance::Positive;
    }
    return detail::Balance::Equal;
}

} // namespace

namespace detail {

Balance ExactBalance(const CalculationState &run, double temperature, double bandGap, double level,
                     const FreeDensity &electrons, const FreeDensity &holes) {
    long double negative = ExtendedFreeDensity(electrons);
    long double positive = ExtendedFreeDensity(holes);
    ExactSum totals; // of the entries more than half ionised: donors less acceptors
    for (std::size_t i = 0; i < run.DonorDensity.size(); ++i) {
        const double x = DonorArgument(run, i, temperature, bandGap, level);
        const long double density = ExactDensity(run.DonorDensity, run.DonorRemainder, i);
        const long double half = 0.5L * std::exp(static_cast<long double>(x));
        if (half > 1) {
            negative += density / (half + 1); // Nd+ = Nd - this neutral part
            totals.Add(run.DonorDensity[i]);
            totals.Add(RemainderOf(run.DonorRemainder, i));
        } else {
            positive += density * half / (half + 1); // also NaN, which ends in Equal
        }
    }
    for (std::size_t j = 0; j < run.AcceptorDensity.size(); ++j) {
        const double y = AcceptorArgument(run, j, temperature, level);
        const long double density = ExactDensity(run.AcceptorDensity, run.AcceptorRemainder, j);
        const long double quadruple = 4 * std::exp(static_cast<long double>(y));
        if (quadruple < 1) {
            positive += density * quadruple / (quadruple + 1); // Na- = Na - this neutral part
            totals.Add(-run.AcceptorDensity[j]);
            totals.Add(-RemainderOf(run.AcceptorRemainder, j));
        } else {
            negative += density / (quadruple + 1);
        }
    }
    const long double total = totals.Value();
    // Below this the sides may have lost digits to the extended range's gradual underflow.
    constexpr long double kTiny =
        std::numeric_limits<long double>::min() / std::numeric_limits<long double>::epsilon();
    if (total == 0 && negative < kTiny && positive < kTiny) {
        return CompareByLogarithms(run, temperature, bandGap, level, electrons, holes);
    }
    const long double balance = (negative - positive) - total;
    if (balance > 0) {
        return Balance::Negative;
    }
    if (balance < 0) {
        return Balance::Positive;
    }
    return Balance::Equal;
}

} // namespace detail

namespace {

using detail::Balance;
using detail::ChargeBracket;
using detail::NeutralBounds;

bool SearchPass(const CalculationState &run, TemperatureWork &w) {
    EvaluateMidpoint(w);
    return detail::MoveInterval(
        w.Search, w.FermiLevel,
        detail::ExactBalance(run, w.Temperature, w.BandGap, w.FermiLevel, w.Electrons, w.Holes));
}

// The free-carrier bounds of the proofs of the neutral bounds (see detail::PositiveBelow): for
// every midpoint m <= level the full pass computes n(m) = exp((m - Eg) / kT) * Nc. The rounded
// argument never falls as m rises, e^a rises with a, and glibc's exp and the product are within
// a few ulps of the exact values (or within a few subnormal steps of them), so n(m) <=
// (exp(a(level)) (1 + FreeError) + 1e-322) Nc (1 + FreeError) = high n; likewise p(m) >= low p.
constexpr double kFreeError = 1e-15; // 9 u against the 4 u of exp and three products
constexpr double kSubnormalExp = 1e-322;

bool PositiveBelow(const ChargeBracket &bracket, const TemperatureWork &w, double level) {
    const double kt = C::BoltzmannConstant * w.Temperature;
    const double n = (std::exp((level - w.BandGap) / kt) * (1 + kFreeError) + kSubnormalExp) *
                     w.ConductionDos * (1 + kFreeError);
    const double p = std::max(0.0, std::exp(-level / kt) * (1 - kFreeError) - kSubnormalExp) *
                     w.ValenceDos * (1 - kFreeError);
    return detail::PositiveBelow(bracket, w.Temperature, w.BandGap, level, n, p);
}

bool NegativeAbove(const ChargeBracket &bracket, const TemperatureWork &w, double level) {
    const double kt = C::BoltzmannConstant * w.Temperature;
    const double n =
        std::max(0.0, std::exp((level - w.BandGap) / kt) * (1 - kFreeError) - kSubnormalExp) *
        w.ConductionDos * (1 - kFreeError);
    const double p = (std::exp(-level / kt) * (1 + kFreeError) + kSubnormalExp) * w.ValenceDos *
                     (1 + kFreeError);
    return detail::NegativeAbove(bracket, w.Temperature, w.BandGap, level, n, p);
}

detail::LogBalance EvaluateLogBalance(const CalculationState &run, const TemperatureWork &w,
                                      double level) {
    const double kt = C::BoltzmannConstant * w.Temperature;
    const double n = std::exp((level - w.BandGap) / kt) * w.ConductionDos;
    const double p = std::exp(-level / kt) * w.ValenceDos;
    detail::PlainCharges charges{n, n, p, p};
    detail::AddPlainDopants(run, kt, w.BandGap, level, charges);
    return detail::ToLogBalance(charges, kt);
}

// The neutral level and the tightest bounds around it that the charge bracket can prove, or
// no bound where none can be trusted; the search then runs as without them.
template <class Counts>
NeutralBounds LocateNeutralLevel(const CalculationState &run, const ChargeBracket &bracket,
                                 const TemperatureWork &w, Counts &counts) {
    const double kt = C::BoltzmannConstant * w.Temperature;
    if (!bracket.IsUsable() || !(w.BandGap > 0) || !std::isfinite(w.BandGap) || !(kt > 0) ||
        !std::isfinite(kt) || !std::isfinite(w.ConductionDos) || !std::isfinite(w.ValenceDos)) {
        return {};
    }
    thread_local double previousLevel = 0;
    const double reach = detail::SearchReach(w.Temperature);
    const std::optional<detail::LevelGuess> guess = detail::FindNeutralLevel(
        -reach, w.BandGap + reach, kt, previousLevel,
        [&](double level) { return EvaluateLogBalance(run, w, level); }, counts);
    if (!guess) {
        return {};
    }
    const double width = 1.25 * (2 * ChargeBracket::RelativeError + 2 * kFreeError +
                                 bracket.SumSlack() + 2 * bracket.DecisionMargin() + 1e-16);
    return detail::ProveNeutralBounds(
        *guess, kt, width, [&](double level) { return PositiveBelow(bracket, w, level); },
        [&](double level) { return NegativeAbove(bracket, w, level); }, counts);
}

// The level may lie inside a band (a degenerate sample): the search reaches as far past
// either edge as the Fermi-Dirac search does, so that every row is charge-neutral.
void StartSearch(TemperatureWork &w) {
    const double reach = detail::SearchReach(w.Temperature);
    w.Search.High = w.BandGap + reach;
    w.Search.Low = -reach;
    w.Search.Steps = 0;
}

// Carrier densities from the final Fermi level, in cm^-3.
void FinishDoped(TemperatureWork &w) {
    const double t = w.Temperature;
    w.ElectronDensity = std::exp((w.FermiLevel - w.BandGap) / (C::BoltzmannConstant * t)) *
                        w.ConductionDos * 0.000001;
    w.HoleDensity = std::exp(-w.FermiLevel / (C::BoltzmannConstant * t)) * w.ValenceDos * 0.000001;
}

void ComputeIntrinsic(TemperatureWork &w) {
    const double t = w.Temperature;
    const double ni = std::pow(w.ConductionDos * w.ValenceDos, 0.5);
    w.ElectronDensity = std::exp(-w.BandGap / (2 * C::BoltzmannConstant * t)) * ni * 0.000001;
    w.FermiLevel = std::log(w.ValenceDos / w.ConductionDos) * (C::BoltzmannConstant * t * 0.5) +
                   w.BandGap * 0.5;
}

ResultRecord MakeRecord(const TemperatureWork &w, SampleType type) {
    return {w.Temperature, w.ElectronDensity,
            type == SampleType::Intrinsic ? w.ElectronDensity : w.HoleDensity,
            w.FermiLevel / C::ElementaryCharge, w.BandGap / C::ElementaryCharge};
}

// The fast computation of one temperature (see detail::BisectAroundBounds); of the passes
// between the bounds, those whose comparison the bracket settles skip the extended
// exponentials. Decided passes leave the density, ionised and charge fields stale, which no
// record reads.
template <class Counts>
ResultRecord ComputeFast(const CalculationState &run, const ChargeBracket &bracket, SampleType type,
                         double temperature, Counts &counts) {
    TemperatureWork w;
    w.Temperature = temperature;
    ComputeBands(run, w);
    if (type == SampleType::Intrinsic) {
        ComputeIntrinsic(w);
        return MakeRecord(w, type);
    }
    StartSearch(w);
    const NeutralBounds bounds = LocateNeutralLevel(run, bracket, w, counts);
    const bool bothBounds = bounds.HaveBelow && bounds.HaveAbove;
    if (!bothBounds) {
        counts.Unbounded();
    }
    w.FermiLevel = detail::BisectAroundBounds(w.Search, bounds, [&](double) {
        EvaluateMidpoint(w);
        counts.Evaluated();
        std::optional<Balance> balance;
        // Between two proven bounds the bracket is no sharper than the proof was.
        if (!bothBounds) {
            const detail::FreeRange n = detail::RangeOf(w.Electrons);
            const detail::FreeRange p = detail::RangeOf(w.Holes);
            balance = bracket.Decide(w.Temperature, w.BandGap, w.FermiLevel,
                                     {n.Low, n.High, p.Low, p.High});
        }
        if (!balance) {
            counts.Exact();
            balance = detail::ExactBalance(run, w.Temperature, w.BandGap, w.FermiLevel, w.Electrons,
                                           w.Holes);
        }
        return *balance;
    });
    FinishDoped(w);
    return MakeRecord(w, type);
}

// Reading, the step bound and the type decision, shared by both sweeps.
SampleType PrepareRun(CalculationState &state, const RunInputs &inputs) {
    ReadRunInputs(state, inputs);
    const std::optional<std::size_t> count =
        CountTemperatures(state.StartTemperature, state.EndTemperature, state.StepTemperature);
    if (!count) {
        throw TooManyStepsError();
    }
    state.TemperatureCount = *count;
    return DecideType(state);
}

// The temperatures CountTemperatures counted, into room for exactly that many: a million
// temperatures grown by doubling would copy and fault in twice the memory they end in.
std::vector<double> SweepTemperatures(const CalculationState &state) {
    std::vector<double> temperatures(state.TemperatureCount);
    for (std::size_t k = 0; k < temperatures.size(); ++k) {
        temperatures[k] = state.StartTemperature + static_cast<double>(k) * state.StepTemperature;
    }
    return temperatures;
}

} // namespace

namespace detail {

// The pieces the Fermi-Dirac sweep shares with this one, so that both compute them alike.

BandEdges BandsAt(const CalculationState &run, double temperature) {
    TemperatureWork w;
    w.Temperature = temperature;
    ComputeBands(run, w);
    return {w.ConductionDos, w.ValenceDos, w.BandGap};
}

std::vector<double> TemperaturesOf(const CalculationState &run) {
    return SweepTemperatures(run);
}

long double IonisedDonorFraction(const CalculationState &run, std::size_t i, double temperature,
                                 double bandGap, double fermiLevel) {
    return DonorEntryFraction(run, i, temperature, bandGap, fermiLevel);
}

long double IonisedAcceptorFraction(const CalculationState &run, std::size_t j, double temperature,
                                    double fermiLevel) {
    return AcceptorEntryFraction(run, j, temperature, fermiLevel);
}

long double IonisedDonorEntryFraction(const CalculationState &run, std::size_t i,
                                      double temperature, double bandGap, double fermiLevel) {
    const long double f = DonorEntryFraction(run, i, temperature, bandGap, fermiLevel);
    if (!run.DopingModels || !(run.DonorShare[i] < 1)) {
        return f;
    }
    const long double b = run.DonorShare[i];
    return (1 - b) + b * f;
}

long double IonisedAcceptorEntryFraction(const CalculationState &run, std::size_t j,
                                         double temperature, double fermiLevel) {
    const long double f = AcceptorEntryFraction(run, j, temperature, fermiLevel);
    if (!run.DopingModels || !(run.AcceptorShare[j] < 1)) {
        return f;
    }
    const long double b = run.AcceptorShare[j];
    return (1 - b) + b * f;
}

IntrinsicCarriers IntrinsicAt(const CalculationState &run, double temperature) {
    TemperatureWork w;
    w.Temperature = temperature;
    ComputeBands(run, w);
    ComputeIntrinsic(w);
    return {w.FermiLevel, w.ElectronDensity};
}

BandsWithIntrinsic BandsAndIntrinsicAt(const CalculationState &run, double temperature) {
    TemperatureWork w;
    w.Temperature = temperature;
    ComputeBands(run, w);
    const BandEdges bands{w.ConductionDos, w.ValenceDos, w.BandGap};
    ComputeIntrinsic(w);
    return {bands, {w.FermiLevel, w.ElectronDensity}};
}

} // namespace detail

namespace {

// Hands everything on, and the rows' validity messages before the completion.
class WatchingPublisher final : public SweepPublisher {
  public:
    WatchingPublisher(SweepPublisher &inner, CarrierStatistics statistics)
        : Inner(inner), Watch(statistics) {}

    void Classification(SampleType type) override { Inner.Classification(type); }
    void Progress(double temperature, double start, double end) override {
        Inner.Progress(temperature, start, end);
    }
    void Row(const ResultRecord &record) override {
        Watch.Observe(record);
        Inner.Row(record);
    }
    void Warnings(const std::vector<Warning> &warnings) override { Inner.Warnings(warnings); }
    void Completion() override {
        const std::vector<Warning> warnings = Watch.Warnings();
        if (!warnings.empty()) {
            Inner.Warnings(warnings);
        }
        Inner.Completion();
    }

  private:
    SweepPublisher &Inner;
    ValidityWatch Watch;
};

} // namespace

void CalculateCarriersReference(const RunInputs &inputs, SweepPublisher &outer) {
    WatchingPublisher publisher(outer, inputs.Statistics);
    CalculationState run;
    const SampleType type = PrepareRun(run, inputs);
    publisher.Classification(type);
    if (inputs.Statistics == CarrierStatistics::FermiDirac) {
        detail::SweepFermiDiracReference(run, publisher);
        publisher.Completion();
        return;
    }
    TemperatureWork w;
    for (const double temperature : SweepTemperatures(run)) {
        w.Temperature = temperature;
        publisher.Progress(w.Temperature, run.StartTemperature, run.EndTemperature);
        ComputeBands(run, w);
        if (type == SampleType::Intrinsic) {
            ComputeIntrinsic(w);
        } else {
            StartSearch(w);
            while (!detail::PlainSearchEnds(w.Search, SearchPass(run, w))) {
            }
            FinishDoped(w);
        }
        publisher.Row(detail::Published(MakeRecord(w, type)));
    }
    publisher.Completion();
}

namespace {

template <class Counts>
bool PublishFast(const CalculationState &run, SampleType type, CarrierStatistics statistics,
                 const std::vector<double> &temperatures, SweepPublisher &outer,
                 const std::atomic<bool> *cancel, Counts &counts) {
    WatchingPublisher publisher(outer, statistics);
    publisher.Classification(type);
    bool complete = false;
    if (statistics == CarrierStatistics::FermiDirac) {
        complete = detail::SweepFermiDirac(run, temperatures, publisher, cancel, counts);
    } else {
        const ChargeBracket bracket(run);
        complete = PublishSweep(
            temperatures, run.StartTemperature, run.EndTemperature,
            [&](double temperature) {
                auto tally = counts.ForTemperature();
                return ComputeFast(run, bracket, type, temperature, tally);
            },
            publisher, cancel);
    }
    if (complete) {
        publisher.Completion();
    }
    return complete;
}

} // namespace

CarrierRun::CarrierRun(const RunInputs &inputs)
    : Type(PrepareRun(State, inputs)), Statistics(inputs.Statistics),
      Temperatures(SweepTemperatures(State)) {}

CarrierRun::CarrierRun(const RunInputs &inputs, std::vector<double> temperatures)
    : Type(PrepareRun(State, inputs)), Statistics(inputs.Statistics),
      Temperatures(std::move(temperatures)) {}

bool CarrierRun::Publish(SweepPublisher &publisher, const std::atomic<bool> *cancel) const {
    detail::NoRunCounts counts;
    return PublishFast(State, Type, Statistics, Temperatures, publisher, cancel, counts);
}

std::function<ResultRecord(double)> CarrierRun::Kernel() const {
    if (Statistics == CarrierStatistics::FermiDirac) {
        return detail::FermiDiracKernel(State);
    }
    return [this, bracket = std::make_shared<const ChargeBracket>(State)](double temperature) {
        detail::NoCounts counts;
        return ComputeFast(State, *bracket, Type, temperature, counts);
    };
}

ResultRecord ComputeRecord(const CalculationState &state, SampleType type,
                           CarrierStatistics statistics, double temperature) {
    if (statistics == CarrierStatistics::FermiDirac) {
        return detail::FermiDiracRecord(state, temperature);
    }
    const ChargeBracket bracket(state);
    detail::NoCounts counts;
    return ComputeFast(state, bracket, type, temperature, counts);
}

bool CalculateCarriers(const RunInputs &inputs, SweepPublisher &publisher,
                       const std::atomic<bool> *cancel) {
    return CarrierRun(inputs).Publish(publisher, cancel);
}

void CalculateCarriersCounting(const RunInputs &inputs, SweepPublisher &publisher,
                               SearchPassCounts &counts) {
    const CarrierRun run(inputs);
    detail::RunCounts tally(counts);
    PublishFast(run.State, run.Type, run.Statistics, run.Temperatures, publisher, nullptr, tally);
}

} // namespace veltrane
