#include "calculation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "bandmodel.h"
#include "fermidirac.h"
#include "numtext.h"
#include "sweep.h"

namespace veltrane {

TooManyStepsError::TooManyStepsError() : std::runtime_error(TooManyStepsMessage) {}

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
    for (std::size_t i = 0; i < inputs.Donors.size(); ++i) {
        state.DonorEnergy[i] = ParseNumber(inputs.Donors[i].Energy) * C::ElementaryCharge * 0.001;
        state.DonorDensity[i] = ParseNumber(inputs.Donors[i].Density) * 1000000;
        state.DonorTotal += state.DonorDensity[i];
    }
    state.AcceptorEnergy.assign(inputs.Acceptors.size(), 0.0);
    state.AcceptorDensity.assign(inputs.Acceptors.size(), 0.0);
    for (std::size_t j = 0; j < inputs.Acceptors.size(); ++j) {
        state.AcceptorEnergy[j] =
            ParseNumber(inputs.Acceptors[j].Energy) * C::ElementaryCharge * 0.001;
        state.AcceptorDensity[j] = ParseNumber(inputs.Acceptors[j].Density) * 1000000;
        state.AcceptorTotal += state.AcceptorDensity[j];
    }
    state.StartTemperature = ParseNumber(p.Start);
    state.EndTemperature = ParseNumber(p.End);
    state.StepTemperature = ParseNumber(p.Step);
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
    std::size_t count = 0;
    double temperature = start;
    while (temperature <= end) {
        ++count;
        if (count > limit) {
            return std::nullopt;
        }
        const double next = temperature + step;
        if (!(next > temperature)) {
            return std::nullopt; // the sweep would never get past this temperature
        }
        temperature = next;
    }
    return count;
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
    double ElectronDensity = 0;
    double HoleDensity = 0;
    double IonisedDonors = 0;
    double IonisedAcceptors = 0;
    double NegativeCharge = 0;
    double PositiveCharge = 0;
    double SearchLow = 0;
    double SearchHigh = 0;
    int SearchSteps = 0;
};

// The search starts from the top of the valence band.
constexpr double SearchFloor = 0;

// Nc, Nv and Eg(T) for w.Temperature.
void ComputeBands(const CalculationState &run, TemperatureWork &w) {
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
    w.FermiLevel = (w.SearchHigh + w.SearchLow) * 0.5;
    w.IonisedDonors = 0;
    w.IonisedAcceptors = 0;
    w.ElectronDensity =
        std::exp((w.FermiLevel - w.BandGap) / (C::BoltzmannConstant * t)) * w.ConductionDos;
    w.HoleDensity = std::exp(-w.FermiLevel / (C::BoltzmannConstant * t)) * w.ValenceDos;
}

// The ionised dopant densities and the two charges at the midpoint.
void EvaluateCharges(const CalculationState &run, TemperatureWork &w) {
    const double t = w.Temperature;
    // The occupancy exponentials need the extended range: at a few kelvins their arguments
    // run into the thousands. An overflow to +inf gives the exact limits 1 and 0.
    const std::size_t donors = run.DonorDensity.size();
    for (std::size_t i = 0; i < donors; ++i) {
        const double x =
            (w.BandGap - w.FermiLevel - run.DonorEnergy[i]) / (C::BoltzmannConstant * t);
        const long double fraction =
            1.0L - 1.0L / (0.5L * std::exp(static_cast<long double>(x)) + 1.0L);
        w.IonisedDonors = static_cast<double>(w.IonisedDonors + fraction * run.DonorDensity[i]);
    }
    const std::size_t acceptors = run.AcceptorDensity.size();
    for (std::size_t j = 0; j < acceptors; ++j) {
        const double y = (run.AcceptorEnergy[j] - w.FermiLevel) / (C::BoltzmannConstant * t);
        const long double fraction = 1.0L / (4.0L * std::exp(static_cast<long double>(y)) + 1.0L);
        w.IonisedAcceptors =
            static_cast<double>(w.IonisedAcceptors + fraction * run.AcceptorDensity[j]);
    }
    w.NegativeCharge = w.ElectronDensity + w.IonisedAcceptors;
    w.PositiveCharge = w.HoleDensity + w.IonisedDonors;
}

enum class Balance { Negative, Positive, Equal };

Balance CompareCharges(double negative, double positive) {
    if (negative > positive) {
        return Balance::Negative;
    }
    if (negative < positive) {
        return Balance::Positive;
    }
    return Balance::Equal; // also when a charge is NaN: neither end moves
}

// Moves one end of the interval; returns whether the interval changed (bit for bit). A pass
// that changes nothing is repeated identically by every later pass.
bool MoveInterval(TemperatureWork &w, Balance balance) {
    const double lowBefore = w.SearchLow;
    const double highBefore = w.SearchHigh;
    if (balance == Balance::Negative) {
        w.SearchHigh = w.FermiLevel;
    } else if (balance == Balance::Positive) {
        w.SearchLow = w.FermiLevel;
    }
    ++w.SearchSteps;
    return std::bit_cast<std::uint64_t>(w.SearchLow) != std::bit_cast<std::uint64_t>(lowBefore) ||
           std::bit_cast<std::uint64_t>(w.SearchHigh) != std::bit_cast<std::uint64_t>(highBefore);
}

bool SearchPass(const CalculationState &run, TemperatureWork &w) {
    EvaluateMidpoint(w);
    EvaluateCharges(run, w);
    return MoveInterval(w, CompareCharges(w.NegativeCharge, w.PositiveCharge));
}

// Bounds of what the full pass computes for the ionised dopant densities at a trial level,
// from the cheap double exp() only.
//
// Every occupancy fraction is bracketed from a double exp(). With u = 2^-53 (1.1e-16): glibc's
// exp is within 0.52 ulp (1.04 u relative) and expl within a few ulps of the extended format
// (1e-18 relative), so the double fraction lies within 3.1 u of the true fraction of the same
// argument (exp, one addition, one division; the fraction is no more sensitive than the
// exponential), and the full pass's extended fraction within 1e-17 relative plus 2e-19 absolute
// (the cancellation in 1 - 1/(...)). RelativeError (1.5e-15, 13.5 u) covers both plus the two
// roundings of our own products with a margin of two; AbsoluteError (1e-18) the cancellation.
// The ionised sums are sums of non-negative terms. Ours are added in the extended format
// (1e-19 per term); the full pass rounds its running sum to double after every term, at most
// u of the sum each time: the slack of a sum allows 1.5 u per term of it and 6e-16 for the
// conversion and widening. Since IEEE addition rounds monotonically, NegativeCharge = n + Na- then
// lies in [n + low(Na-), n + high(Na-)] computed in double, and the same for PositiveCharge.
//
// The bounds also hold for the true (unrounded) fractions of the same arguments, and those are
// monotonic in the trial level: a donor is less ionised and an acceptor more the higher the
// level, and the rounded arguments (Eg - E - Ed) / kT and (Ea - E) / kT never rise as E rises.
// So the bounds at a level bound every level on one side of it as well (see NeutralBounds).
// Requires every density to be finite and non-negative (checked once per run).
class ChargeBracket {
  public:
    struct Sums {
        double DonorsLow = 0;
        double DonorsHigh = 0;
        double AcceptorsLow = 0;
        double AcceptorsHigh = 0;
    };

    explicit ChargeBracket(const CalculationState &run)
        : Run(run), Usable(AllDensitiesUsable(run)),
          DonorSlack(6e-16 + 1.7e-16 * static_cast<double>(run.DonorDensity.size())),
          AcceptorSlack(6e-16 + 1.7e-16 * static_cast<double>(run.AcceptorDensity.size())),
          Underflow(1e-320 *
                    static_cast<double>(run.DonorDensity.size() + run.AcceptorDensity.size() + 1)),
          AllDonors(Widened(run.DonorDensity, DonorSlack)),
          AllAcceptors(Widened(run.AcceptorDensity, AcceptorSlack)) {}

    bool IsUsable() const { return Usable; }
    double SumSlack() const { return DonorSlack + AcceptorSlack; }

    // Decides the comparison of a pass without the extended exponentials when that is safe.
    std::optional<Balance> Decide(const TemperatureWork &w) const {
        if (!Usable) {
            return std::nullopt;
        }
        // Far from the neutral level one free-carrier density alone outweighs every dopant:
        // no fraction exceeds 1, so the ionised sums cannot exceed the widened totals.
        if (w.ElectronDensity > w.HoleDensity + AllDonors) {
            return Balance::Negative;
        }
        if (w.HoleDensity > w.ElectronDensity + AllAcceptors) {
            return Balance::Positive;
        }
        const std::optional<Sums> sums = Bound(w, w.FermiLevel);
        if (!sums) {
            return std::nullopt;
        }
        if (w.ElectronDensity + sums->AcceptorsLow > w.HoleDensity + sums->DonorsHigh) {
            return Balance::Negative;
        }
        if (w.ElectronDensity + sums->AcceptorsHigh < w.HoleDensity + sums->DonorsLow) {
            return Balance::Positive;
        }
        return std::nullopt;
    }

    // The widened ionised sums at `level`, or nullopt when no safe statement can be made.
    std::optional<Sums> Bound(const TemperatureWork &w, double level) const {
        const double t = w.Temperature;
        Sums sums;
        long double donorsLow = 0;
        long double donorsHigh = 0;
        long double acceptorsLow = 0;
        long double acceptorsHigh = 0;
        const std::size_t donors = Run.DonorDensity.size();
        for (std::size_t i = 0; i < donors; ++i) {
            const double x = (w.BandGap - level - Run.DonorEnergy[i]) / (C::BoltzmannConstant * t);
            double fraction = 0; // 0.5e^x / (0.5e^x + 1), free of cancellation
            if (x > 700) {
                fraction = 1;
            } else if (x >= -700) {
                const double half = 0.5 * std::exp(x);
                fraction = half / (half + 1);
            } else if (!(x < -700)) {
                return std::nullopt; // NaN
            }
            donorsLow +=
                Clamp(fraction * (1 - RelativeError) - AbsoluteError) * Run.DonorDensity[i];
            donorsHigh += (fraction * (1 + RelativeError) + AbsoluteError) * Run.DonorDensity[i];
        }
        const std::size_t acceptors = Run.AcceptorDensity.size();
        for (std::size_t j = 0; j < acceptors; ++j) {
            const double y = (Run.AcceptorEnergy[j] - level) / (C::BoltzmannConstant * t);
            double fraction = 0;
            if (y < -700) {
                fraction = 1;
            } else if (y <= 700) {
                fraction = 1 / (4 * std::exp(y) + 1);
            } else if (!(y > 700)) {
                return std::nullopt; // NaN
            }
            acceptorsLow +=
                Clamp(fraction * (1 - RelativeError) - AbsoluteError) * Run.AcceptorDensity[j];
            acceptorsHigh +=
                (fraction * (1 + RelativeError) + AbsoluteError) * Run.AcceptorDensity[j];
        }
        sums.DonorsLow = static_cast<double>(donorsLow) * (1 - DonorSlack) - Underflow;
        sums.AcceptorsLow = static_cast<double>(acceptorsLow) * (1 - AcceptorSlack) - Underflow;
        sums.DonorsHigh = static_cast<double>(donorsHigh) * (1 + DonorSlack) + Underflow;
        sums.AcceptorsHigh = static_cast<double>(acceptorsHigh) * (1 + AcceptorSlack) + Underflow;
        if (!std::isfinite(sums.DonorsHigh) || !std::isfinite(sums.AcceptorsHigh)) {
            return std::nullopt; // the widened sums overflowed: no safe statement
        }
        return sums;
    }

    static constexpr double RelativeError = 1.5e-15;
    static constexpr double AbsoluteError = 1e-18;

  private:
    // Keeps every term of the lower sums non-negative, so that their rounding stays relative.
    static double Clamp(double fraction) { return fraction > 0 ? fraction : 0; }

    double Widened(const std::vector<double> &densities, double slack) const {
        double total = 0;
        for (const double density : densities) {
            total += density;
        }
        return total * (1 + slack) + Underflow;
    }

    static bool AllDensitiesUsable(const CalculationState &run) {
        auto usable = [](double density) { return std::isfinite(density) && density >= 0; };
        return std::all_of(run.DonorDensity.begin(), run.DonorDensity.end(), usable) &&
               std::all_of(run.AcceptorDensity.begin(), run.AcceptorDensity.end(), usable);
    }

    const CalculationState &Run;
    const bool Usable;
    const double DonorSlack; // rounding of the sums, ours and the full pass's
    const double AcceptorSlack;
    const double Underflow;    // absolute rounding of sums that end up subnormal
    const double AllDonors;    // upper bound of any ionised donor sum
    const double AllAcceptors; // upper bound of any ionised acceptor sum
};

// Levels below which every pass would find the positive charge larger, and above which the
// negative one, as the full pass computes them. A pass whose midpoint lies beyond one of them
// needs no exponential at all.
//
// Why `PositiveBelow(level)` holds for every midpoint m <= level (NegativeAbove is its mirror):
// the full pass computes n(m) = exp((m - Eg) / kT) * Nc. The rounded argument never falls as m
// rises, e^a rises with a, and glibc's exp and the product are within a few ulps of the exact
// values (or within a few subnormal steps of them), so n(m) <= (exp(a(level)) (1 + FreeError) +
// 1e-322) Nc (1 + FreeError) = high n; likewise p(m) >= low p. Its ionised acceptor sum at m is
// at most the bracket's high sum at `level`, its donor sum at least the low one (the bounds hold
// for the monotonic true fractions, see ChargeBracket). IEEE addition rounds monotonically, so
// its NegativeCharge <= round(high n + high Na-) and PositiveCharge >= round(low p + low Nd+).
// When the former is below the latter, every such pass finds NegativeCharge < PositiveCharge.
struct NeutralBounds {
    bool HaveBelow = false;
    bool HaveAbove = false;
    double Below = 0;
    double Above = 0;
};

constexpr double FreeError = 1e-15; // 9 u against the 4 u of exp and three products
constexpr double SubnormalExp = 1e-322;

bool PositiveBelow(const ChargeBracket &bracket, const TemperatureWork &w, double level) {
    const double kt = C::BoltzmannConstant * w.Temperature;
    const std::optional<ChargeBracket::Sums> sums = bracket.Bound(w, level);
    if (!sums) {
        return false;
    }
    const double n = (std::exp((level - w.BandGap) / kt) * (1 + FreeError) + SubnormalExp) *
                     w.ConductionDos * (1 + FreeError);
    const double p = std::max(0.0, std::exp(-level / kt) * (1 - FreeError) - SubnormalExp) *
                     w.ValenceDos * (1 - FreeError);
    const double negative = n + sums->AcceptorsHigh;
    const double positive = p + sums->DonorsLow;
    return std::isfinite(negative) && std::isfinite(positive) && negative < positive;
}

bool NegativeAbove(const ChargeBracket &bracket, const TemperatureWork &w, double level) {
    const double kt = C::BoltzmannConstant * w.Temperature;
    const std::optional<ChargeBracket::Sums> sums = bracket.Bound(w, level);
    if (!sums) {
        return false;
    }
    const double n =
        std::max(0.0, std::exp((level - w.BandGap) / kt) * (1 - FreeError) - SubnormalExp) *
        w.ConductionDos * (1 - FreeError);
    const double p =
        (std::exp(-level / kt) * (1 + FreeError) + SubnormalExp) * w.ValenceDos * (1 + FreeError);
    const double negative = n + sums->AcceptorsLow;
    const double positive = p + sums->DonorsHigh;
    return std::isfinite(negative) && std::isfinite(positive) && negative > positive;
}

// log(NegativeCharge / PositiveCharge) at a trial level and its slope, in plain double: only
// a guess of where the neutral level lies, which the bounds above then make rigorous.
struct LogBalance {
    double Value = 0;
    double Slope = 0;
};

LogBalance EvaluateLogBalance(const CalculationState &run, const TemperatureWork &w, double level) {
    const double kt = C::BoltzmannConstant * w.Temperature;
    const double n = std::exp((level - w.BandGap) / kt) * w.ConductionDos;
    const double p = std::exp(-level / kt) * w.ValenceDos;
    double negative = n;
    double negativeSlope = n; // kT d(negative)/dE
    double positive = p;
    double positiveSlope = p; // -kT d(positive)/dE
    const std::size_t donors = run.DonorDensity.size();
    for (std::size_t i = 0; i < donors; ++i) {
        const double x = std::clamp((w.BandGap - level - run.DonorEnergy[i]) / kt, -700.0, 700.0);
        const double half = 0.5 * std::exp(x);
        const double empty = 1 / (half + 1);
        positive += (1 - empty) * run.DonorDensity[i];
        positiveSlope += (1 - empty) * empty * run.DonorDensity[i];
    }
    const std::size_t acceptors = run.AcceptorDensity.size();
    for (std::size_t j = 0; j < acceptors; ++j) {
        const double y = std::clamp((run.AcceptorEnergy[j] - level) / kt, -700.0, 700.0);
        const double quadruple = 4 * std::exp(y);
        const double filled = 1 / (quadruple + 1);
        negative += filled * run.AcceptorDensity[j];
        negativeSlope += filled * (quadruple * filled) * run.AcceptorDensity[j];
    }
    return {std::log(negative) - std::log(positive),
            (negativeSlope / negative + positiveSlope / positive) / kt};
}

// Finds the neutral level by Newton's method kept inside a shrinking bracket (bisection where
// a step would leave it), then the tightest bounds around it that the charge bracket can prove.
// Returns no bound where none can be trusted; the search then runs as without them.
template <class Counts>
NeutralBounds LocateNeutralLevel(const CalculationState &run, const ChargeBracket &bracket,
                                 const TemperatureWork &w, Counts &counts) {
    NeutralBounds bounds;
    const double kt = C::BoltzmannConstant * w.Temperature;
    if (!bracket.IsUsable() || !(w.BandGap > 0) || !std::isfinite(w.BandGap) || !(kt > 0) ||
        !std::isfinite(kt) || !std::isfinite(w.ConductionDos) || !std::isfinite(w.ValenceDos)) {
        return bounds;
    }
    double low = SearchFloor;
    double high = w.BandGap;
    // Neighbouring temperatures have nearby levels: the last one found on this thread is where
    // Newton starts when it lies in the interval. It only speeds the search up: whatever it is,
    // the bounds are proven afresh, so no result depends on it.
    thread_local double previousLevel = 0;
    double level = previousLevel > low && previousLevel < high ? previousLevel : (low + high) * 0.5;
    double slope = 0;
    double lowValue = NAN; // the log-balance at the ends, once evaluated there
    double highValue = NAN;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const LogBalance balance = EvaluateLogBalance(run, w, level);
        counts.Located();
        if (std::isnan(balance.Value)) {
            return bounds;
        }
        if (balance.Value < 0) {
            low = level;
            lowValue = balance.Value;
        } else if (balance.Value > 0) {
            high = level;
            highValue = balance.Value;
        } else {
            break;
        }
        slope = balance.Slope;
        double next = level - balance.Value / balance.Slope;
        if (next == level) {
            break; // a step below the resolution of doubles
        }
        if (!(next > low && next < high)) {
            // Newton overshoots (a flat stretch, or the curvature right by the root): the
            // chord between the ends, which is as good as Newton once they are close.
            next = low - lowValue * (high - low) / (highValue - lowValue);
            if (!(next > low && next < high)) {
                next = (low + high) * 0.5;
            }
        }
        // Newton's error squares at each step: one of 1e-8 kT leaves a level within about 1e-16 kT.
        const bool converged = std::fabs(next - level) <= 1e-8 * kt;
        if (!(high > low)) {
            break;
        }
        level = next;
        if (converged) {
            break;
        }
    }
    previousLevel = level;
    // The bracket's relative width turned into an energy through the slope of the log-balance;
    // a bound that cannot be proven there is tried further out.
    const double width =
        1.25 * (2 * ChargeBracket::RelativeError + 2 * FreeError + bracket.SumSlack() + 1e-16);
    double margin = std::isfinite(slope) && slope > 0 ? width / slope : width * kt;
    margin = std::max(margin, std::nextafter(std::fabs(level), INFINITY) - std::fabs(level));
    for (double d = margin, tries = 0; tries < 6; d *= 4, ++tries) {
        counts.Verified();
        if (PositiveBelow(bracket, w, level - d)) {
            bounds.HaveBelow = true;
            bounds.Below = level - d;
            break;
        }
    }
    for (double d = margin, tries = 0; tries < 6; d *= 4, ++tries) {
        counts.Verified();
        if (NegativeAbove(bracket, w, level + d)) {
            bounds.HaveAbove = true;
            bounds.Above = level + d;
            break;
        }
    }
    return bounds;
}

constexpr int SearchPasses = detail::BisectionPasses;

bool SearchFinished(const TemperatureWork &w) {
    return w.SearchSteps >= SearchPasses && std::fabs(w.SearchHigh - w.SearchLow) < 1e8;
}

void StartSearch(TemperatureWork &w) {
    w.SearchHigh = w.BandGap;
    w.SearchLow = SearchFloor;
    w.SearchSteps = 0;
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

// Counting that costs nothing: the sweep proper instantiates the search with this.
struct NoCounts {
    void Located() {}
    void Verified() {}
    void Evaluated() {}
    void Exact() {}
    void Unbounded() {}
};

// The fast computation of one temperature. The search stops at the first pass that leaves the
// interval unchanged: every later pass would evaluate the same midpoint with the same outcome,
// so the last midpoint is what the full loop ends with. A pass whose midpoint lies beyond one
// of the proven bounds of the neutral level is decided by the side it lies on; of the others,
// those whose comparison the bracket settles skip the extended exponentials. Decided passes
// leave the density, ionised and charge fields stale, which no record reads.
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
    // Whether an end of the interval is a midpoint a pass has already decided: a pass there
    // would come to the same decision, which leaves the interval as it is.
    bool lowDecided = false;
    bool highDecided = false;
    if (bothBounds) {
        // Far from the level the passes only halve the interval towards it: a tight loop until
        // a midpoint falls between the bounds. It stops short of the pass that could end the
        // search, and of a midpoint equal to an end, which the loop below handles bit for bit.
        // Written without a branch on the side taken: which side it is cannot be predicted.
        double low = w.SearchLow;
        double high = w.SearchHigh;
        int steps = w.SearchSteps;
        bool anyUp = false;
        bool anyDown = false;
        while (steps + 1 < SearchPasses) {
            const double midpoint = (high + low) * 0.5;
            const bool up = midpoint <= bounds.Below;
            const bool down = midpoint >= bounds.Above;
            if (!(up || down) || midpoint == low || midpoint == high) {
                break;
            }
            low = up ? midpoint : low;
            high = up ? high : midpoint;
            anyUp |= up;
            anyDown |= !up;
            ++steps;
        }
        w.SearchLow = low;
        w.SearchHigh = high;
        w.SearchSteps = steps;
        lowDecided = anyUp;
        highDecided = anyDown;
    }
    for (;;) {
        const double midpoint = (w.SearchHigh + w.SearchLow) * 0.5;
        std::optional<Balance> balance;
        if ((lowDecided && midpoint == w.SearchLow) || (highDecided && midpoint == w.SearchHigh)) {
            w.FermiLevel = midpoint;
            break;
        }
        if (bounds.HaveBelow && midpoint <= bounds.Below) {
            w.FermiLevel = midpoint;
            balance = Balance::Positive;
        } else if (bounds.HaveAbove && midpoint >= bounds.Above) {
            w.FermiLevel = midpoint;
            balance = Balance::Negative;
        } else {
            EvaluateMidpoint(w);
            counts.Evaluated();
            // Between two proven bounds the bracket is no sharper than the proof was.
            if (!bothBounds) {
                balance = bracket.Decide(w);
            }
            if (!balance) {
                EvaluateCharges(run, w);
                counts.Exact();
                balance = CompareCharges(w.NegativeCharge, w.PositiveCharge);
            }
        }
        lowDecided = lowDecided || *balance == Balance::Positive;
        highDecided = highDecided || *balance == Balance::Negative;
        if (!MoveInterval(w, *balance) || SearchFinished(w)) {
            break;
        }
    }
    FinishDoped(w);
    return MakeRecord(w, type);
}

// Reading, the step bound and the type decision, shared by both sweeps.
SampleType PrepareRun(CalculationState &state, const RunInputs &inputs) {
    ReadRunInputs(state, inputs);
    if (!CountTemperatures(state.StartTemperature, state.EndTemperature, state.StepTemperature)) {
        throw TooManyStepsError();
    }
    return DecideType(state);
}

// Temperatures by repeated addition.
std::vector<double> SweepTemperatures(const CalculationState &state) {
    std::vector<double> temperatures;
    double t = state.StartTemperature;
    while (t <= state.EndTemperature) {
        temperatures.push_back(t);
        t = t + state.StepTemperature;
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

IonisedDopants IonisedAt(const CalculationState &run, double temperature, double bandGap,
                         double fermiLevel) {
    TemperatureWork w;
    w.Temperature = temperature;
    w.BandGap = bandGap;
    w.FermiLevel = fermiLevel;
    EvaluateCharges(run, w);
    return {w.IonisedDonors, w.IonisedAcceptors};
}

std::vector<double> TemperaturesOf(const CalculationState &run) {
    return SweepTemperatures(run);
}

} // namespace detail

void CalculateCarriersReference(const RunInputs &inputs, SweepPublisher &publisher) {
    CalculationState run;
    const SampleType type = PrepareRun(run, inputs);
    publisher.Classification(type);
    if (inputs.Statistics == CarrierStatistics::FermiDirac) {
        detail::SweepFermiDiracReference(run, publisher);
        publisher.Completion();
        return;
    }
    TemperatureWork w;
    w.Temperature = run.StartTemperature;
    while (w.Temperature <= run.EndTemperature) {
        publisher.Progress(w.Temperature, run.StartTemperature, run.EndTemperature);
        ComputeBands(run, w);
        if (type == SampleType::Intrinsic) {
            ComputeIntrinsic(w);
        } else {
            StartSearch(w);
            for (;;) {
                const bool changed = SearchPass(run, w);
                // Past the 101st pass a pass that changes nothing would repeat for ever (only
                // absurd inputs keep the interval 1e8 J wide); its midpoint is the result.
                if (SearchFinished(w) || (!changed && w.SearchSteps >= SearchPasses)) {
                    break;
                }
            }
            FinishDoped(w);
        }
        publisher.Row(MakeRecord(w, type));
        w.Temperature = w.Temperature + run.StepTemperature;
    }
    publisher.Completion();
}

namespace {

struct NoRunCounts {
    NoCounts None;
    NoCounts &ForTemperature() { return None; }
};

// Adds up the counts of temperatures computed on several threads.
class RunCounts {
  public:
    explicit RunCounts(SearchPassCounts &total) : Total(total) {}

    struct PerTemperature {
        RunCounts *Run = nullptr;
        SearchPassCounts Own;
        void Located() { ++Own.Locating; }
        void Verified() { ++Own.Verifying; }
        void Evaluated() { ++Own.Evaluating; }
        void Exact() { ++Own.Exact; }
        void Unbounded() { ++Own.Unbounded; }
        ~PerTemperature() {
            std::lock_guard lock(Run->Mutex);
            ++Run->Total.Temperatures;
            Run->Total.Locating += Own.Locating;
            Run->Total.Verifying += Own.Verifying;
            Run->Total.Evaluating += Own.Evaluating;
            Run->Total.Exact += Own.Exact;
            Run->Total.Unbounded += Own.Unbounded;
        }
    };

    // A fresh tally, handed to the search and folded into the total when the temperature ends.
    PerTemperature ForTemperature() { return PerTemperature{this, {}}; }

  private:
    SearchPassCounts &Total;
    std::mutex Mutex;
};

template <class Counts>
bool PublishFast(const CalculationState &run, SampleType type, CarrierStatistics statistics,
                 const std::vector<double> &temperatures, SweepPublisher &publisher,
                 const std::atomic<bool> *cancel, Counts &counts) {
    publisher.Classification(type);
    if (statistics == CarrierStatistics::FermiDirac) {
        if (!detail::SweepFermiDirac(run, temperatures, publisher, cancel)) {
            return false;
        }
        publisher.Completion();
        return true;
    }
    const ChargeBracket bracket(run);
    if (!PublishSweep(
            temperatures, run.StartTemperature, run.EndTemperature,
            [&](double temperature) {
                auto tally = counts.ForTemperature();
                return ComputeFast(run, bracket, type, temperature, tally);
            },
            publisher, cancel)) {
        return false;
    }
    publisher.Completion();
    return true;
}

} // namespace

CarrierRun::CarrierRun(const RunInputs &inputs)
    : Type(PrepareRun(State, inputs)), Statistics(inputs.Statistics),
      Temperatures(SweepTemperatures(State)) {}

bool CarrierRun::Publish(SweepPublisher &publisher, const std::atomic<bool> *cancel) const {
    NoRunCounts counts;
    return PublishFast(State, Type, Statistics, Temperatures, publisher, cancel, counts);
}

bool CalculateCarriers(const RunInputs &inputs, SweepPublisher &publisher,
                       const std::atomic<bool> *cancel) {
    return CarrierRun(inputs).Publish(publisher, cancel);
}

void CalculateCarriersCounting(const RunInputs &inputs, SweepPublisher &publisher,
                               SearchPassCounts &counts) {
    const CarrierRun run(inputs);
    RunCounts tally(counts);
    PublishFast(run.State, run.Type, run.Statistics, run.Temperatures, publisher, nullptr, tally);
}

} // namespace veltrane
