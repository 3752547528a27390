// The bisection for the Fermi level as both statistics run it, and what lets their fast sweeps
// skip most of its passes: bounds on the ionised dopant sums from the cheap double exp(), a
// guess of the neutral level by Newton's method, the proof of bounds around it, and the
// bisection that settles every pass beyond those bounds by its side alone.
// Internal to the core: only calculation.cpp and fermidirac.cpp include it.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "physics/bandmodel.h"
#include "physics/calculation.h"

namespace veltrane::detail {

// Which charge a pass finds larger: the negative n + Na- (the level is too high), the positive
// p + Nd+ (too low), or neither (exactly balanced, or NaN: neither end moves).
enum class Balance { Negative, Positive, Equal };

// A free-carrier density as a pass computes it (m^-3): Value = Factor * Dos, with Factor =
// e^Exponent (Boltzmann statistics, and Fermi-Dirac's below eta = -40) or F1/2(Exponent).
struct FreeDensity {
    double Value = 0;
    double Factor = 0;
    double Exponent = 0;
    double Dos = 0;
    bool Exponential = true;

    // Whether Value holds all its digits: Factor and Value are normal (or infinite). Below
    // that the balance takes Factor * Dos in the extended range instead (ExtendedFreeDensity).
    bool Reliable() const { return Factor >= DBL_MIN && Value >= DBL_MIN; }
};

// The density ExactBalance takes for a free carrier.
inline long double ExtendedFreeDensity(const FreeDensity &d) {
    if (d.Reliable()) {
        return d.Value;
    }
    const long double factor =
        d.Exponential ? std::exp(static_cast<long double>(d.Exponent)) : d.Factor;
    return factor * d.Dos;
}

// The comparison of one bisection pass at `level` (J above the valence band top), the one both
// statistics and both sweeps make: n + Na- against p + Nd+ as
//   (n + sum N0 of the donors more than half ionised + Na- of the acceptors at most half ionised)
//   - (p + Nd+ of the donors at most half ionised + N0 of the acceptors more than half ionised)
//   against the exact difference of the totals of the entries more than half ionised,
// every term in the extended format and the totals summed without rounding (with each
// density's conversion remainder). So the totals of a compensated sample cancel exactly and
// what is left is computed to about (species + 12) * 2^-64 of the terms, which are no larger
// than three times n + Na- + p + Nd+ and no larger than the charges' slope allows: the level is
// exact to a few ulps however closely the totals agree. Where both sides fall below the
// extended range and no total is left between them (far below a kelvin), their logarithms are
// compared. Defined in calculation.cpp.
Balance ExactBalance(const CalculationState &run, double temperature, double bandGap, double level,
                     const FreeDensity &electrons, const FreeDensity &holes);

// How much more than its bounds' difference a decision by bounds demands, relative to the
// charges, so that ExactBalance, whose result lies within 3 (species + 12) 2^-64 of the
// charges from the exact balance, decides the same: that, the long double roundings of the
// test, and a factor of two.
inline double BalanceMargin(const CalculationState &run) {
    const double species =
        static_cast<double>(run.DonorDensity.size() + run.AcceptorDensity.size());
    return 3.3e-19 * (species + 14);
}

// The balance ExactBalance finds, proven from bounds of the charges (m^-3) with the margin
// above; nullopt when the bounds do not settle it (also NaN).
inline std::optional<Balance> ProvenBalance(long double negativeLow, long double negativeHigh,
                                            long double positiveLow, long double positiveHigh,
                                            double margin) {
    const long double up = 1.0L + margin;
    const long double down = 1.0L - margin;
    if (negativeLow * down > positiveHigh * up) {
        return Balance::Negative;
    }
    if (negativeHigh * up < positiveLow * down) {
        return Balance::Positive;
    }
    return std::nullopt;
}

// Bounds of the density ExactBalance takes for a free carrier, from bounds [low, high] of the
// Value the pass computes and a lower bound of its Factor. Where Value could be unreliable the
// density is Factor * Dos with Factor below 2 DBL_MIN, or Value itself is below DBL_MIN: either
// way below 4 DBL_MIN max(Dos, 1). A NaN bounds nothing (the balance may still be a number:
// e^800 * 0 is NaN in double, 0 in the extended format).
struct FreeRange {
    double Low;
    double High;
};
inline FreeRange RangeOf(double low, double high, double factorLow, double dos) {
    if (std::isnan(low) || std::isnan(high) || std::isnan(factorLow) || std::isnan(dos)) {
        return {NAN, NAN};
    }
    if (factorLow >= DBL_MIN && low >= DBL_MIN) {
        return {low, high};
    }
    return {0, std::max(high, 4 * DBL_MIN * std::max(dos, 1.0))};
}
inline FreeRange RangeOf(const FreeDensity &d) {
    return RangeOf(d.Value, d.Value, d.Factor, d.Dos);
}

// The interval of one temperature's search (J above the valence band top) and its passes.
struct LevelInterval {
    double Low = 0;
    double High = 0;
    int Steps = 0;
};

inline double Midpoint(const LevelInterval &s) {
    return (s.High + s.Low) * 0.5;
}

// Moves one end to the pass's midpoint; returns whether the interval changed (bit for bit). A
// pass that changes nothing is repeated identically by every later pass.
inline bool MoveInterval(LevelInterval &s, double midpoint, Balance balance) {
    const double lowBefore = s.Low;
    const double highBefore = s.High;
    if (balance == Balance::Negative) {
        s.High = midpoint;
    } else if (balance == Balance::Positive) {
        s.Low = midpoint;
    }
    ++s.Steps;
    return std::bit_cast<std::uint64_t>(s.Low) != std::bit_cast<std::uint64_t>(lowBefore) ||
           std::bit_cast<std::uint64_t>(s.High) != std::bit_cast<std::uint64_t>(highBefore);
}

inline bool SearchFinished(const LevelInterval &s) {
    return s.Steps >= kBisectionPasses && std::fabs(s.High - s.Low) < 1e8;
}

// Where a plain pass-by-pass search stops after a pass (`changed`: it moved the interval).
// Past the 101st pass a pass that changes nothing would repeat for ever (only absurd inputs
// keep the interval 1e8 J wide); its midpoint is the result.
inline bool PlainSearchEnds(const LevelInterval &s, bool changed) {
    return SearchFinished(s) || (!changed && s.Steps >= kBisectionPasses);
}

// Counting that costs nothing: the sweeps proper instantiate the searches with this.
struct NoCounts {
    void Located() {}
    void Verified() {}
    void Evaluated() {}
    void Exact() {}
    void Unbounded() {}
};

struct NoRunCounts {
    NoCounts None;
    NoCounts &ForTemperature() { return None; }
};

// Adds up the counts of temperatures computed on several threads (CalculateCarriersCounting).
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

// Bounds of the ionised dopant densities at a trial level, from the cheap double exp() only.
//
// Every occupancy fraction is bracketed from a double exp(). With u = 2^-53 (1.1e-16): glibc's
// exp is within 0.52 ulp (1.04 u relative), so the double fraction lies within 3.1 u of the
// true fraction of the same argument (exp, one addition, one division; the fraction is no more
// sensitive than the exponential). RelativeError (1.5e-15, 13.5 u) covers that, the remainder
// of each density's conversion (u) and the two roundings of our own products with a margin of
// two; AbsoluteError (1e-18) is kept as a margin for fractions that end up subnormal.
// The ionised sums are sums of non-negative terms, added in the extended format (1e-19 per
// term); the slack of a sum allows 1.5 u per term of it and 6e-16 for the conversion and
// widening. So the exact charge n + Na- lies in [n + low(Na-), n + high(Na-)], and if n itself
// is only known to lie in [nLow, nHigh], in [nLow + low(Na-), nHigh + high(Na-)]; a decision
// from these bounds asks for BalanceMargin more (ProvenBalance), so that ExactBalance decides
// the same.
//
// The bounds also hold for the true (unrounded) fractions of the same arguments, and those are
// monotonic in the trial level: a donor is less ionised and an acceptor more the higher the
// level, and the rounded arguments (Eg - E - Ed) / kT and (Ea - E) / kT never rise as E rises.
// So the bounds at a level bound every level on one side of it as well (see PositiveBelow).
// Requires every density to be finite and non-negative (checked once per run).
class ChargeBracket {
  public:
    struct Sums {
        double DonorsLow = 0;
        double DonorsHigh = 0;
        double AcceptorsLow = 0;
        double AcceptorsHigh = 0;
    };

    // Bounds on the free-carrier densities ExactBalance takes, m^-3 (Low == High when they
    // are the very doubles it takes: see RangeOf).
    struct Free {
        double ElectronsLow;
        double ElectronsHigh;
        double HolesLow;
        double HolesHigh;
    };

    explicit ChargeBracket(const CalculationState &run)
        : Run(run), Usable(AllDensitiesUsable(run)),
          DonorSlack(6e-16 + 1.7e-16 * static_cast<double>(run.DonorDensity.size())),
          AcceptorSlack(6e-16 + 1.7e-16 * static_cast<double>(run.AcceptorDensity.size())),
          Underflow(1e-320 *
                    static_cast<double>(run.DonorDensity.size() + run.AcceptorDensity.size() + 1)),
          AllDonors(Widened(run.DonorDensity, DonorSlack)),
          AllAcceptors(Widened(run.AcceptorDensity, AcceptorSlack)), Margin(BalanceMargin(run)) {}

    bool IsUsable() const { return Usable; }
    double SumSlack() const { return DonorSlack + AcceptorSlack; }
    double DecisionMargin() const { return Margin; }

    // Far from the neutral level one free-carrier density alone outweighs every dopant: no
    // fraction exceeds 1, so the ionised sums cannot exceed the widened totals.
    std::optional<Balance> DecideByTotals(const Free &free) const {
        return ProvenBalance(
            free.ElectronsLow, static_cast<long double>(free.ElectronsHigh) + AllAcceptors,
            free.HolesLow, static_cast<long double>(free.HolesHigh) + AllDonors, Margin);
    }

    std::optional<Balance> DecideBySums(const Free &free, const Sums &sums) const {
        return ProvenBalance(static_cast<long double>(free.ElectronsLow) + sums.AcceptorsLow,
                             static_cast<long double>(free.ElectronsHigh) + sums.AcceptorsHigh,
                             static_cast<long double>(free.HolesLow) + sums.DonorsLow,
                             static_cast<long double>(free.HolesHigh) + sums.DonorsHigh, Margin);
    }

    // Decides the comparison of a pass at `level` without the extended exponentials when that
    // is safe.
    std::optional<Balance> Decide(double temperature, double bandGap, double level,
                                  const Free &free) const {
        if (!Usable) {
            return std::nullopt;
        }
        if (const std::optional<Balance> balance = DecideByTotals(free)) {
            return balance;
        }
        const std::optional<Sums> sums = Bound(temperature, bandGap, level);
        if (!sums) {
            return std::nullopt;
        }
        return DecideBySums(free, *sums);
    }

    // The widened ionised sums at `level`, or nullopt when no safe statement can be made.
    std::optional<Sums> Bound(double temperature, double bandGap, double level) const {
        using C = PhysicalConstants;
        const double t = temperature;
        Sums sums;
        long double donorsLow = 0;
        long double donorsHigh = 0;
        long double acceptorsLow = 0;
        long double acceptorsHigh = 0;
        const std::size_t donors = Run.DonorDensity.size();
        for (std::size_t i = 0; i < donors; ++i) {
            const double x = (bandGap - level - Run.DonorEnergy[i]) / (C::BoltzmannConstant * t);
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
    const double Margin;       // BalanceMargin of the run
};

// Levels below which every pass would find the positive charge larger, and above which the
// negative one, as ExactBalance decides. A pass whose midpoint lies beyond one of them needs no
// exponential at all.
//
// Why PositiveBelow(level) holds for every midpoint m <= level (NegativeAbove is its mirror):
// the caller hands in an upper bound of the electron density ExactBalance takes at any such m
// and a lower bound of the hole density (each statistics knows its own). The exact ionised
// acceptor sum at m is at most the bracket's high sum at `level`, the donor sum at least the low
// one (the bounds hold for the monotonic true fractions, see ChargeBracket). So n + Na- <=
// high n + high Na- and p + Nd+ >= low p + low Nd+, and when the former is below the latter by
// the margin, ExactBalance finds the positive charge larger (ProvenBalance).
struct NeutralBounds {
    bool HaveBelow = false;
    bool HaveAbove = false;
    double Below = 0;
    double Above = 0;
};

inline bool PositiveBelow(const ChargeBracket &bracket, double temperature, double bandGap,
                          double level, double electronsHigh, double holesLow) {
    const std::optional<ChargeBracket::Sums> sums = bracket.Bound(temperature, bandGap, level);
    if (!sums) {
        return false;
    }
    const long double negative = static_cast<long double>(electronsHigh) + sums->AcceptorsHigh;
    const long double positive = static_cast<long double>(holesLow) + sums->DonorsLow;
    return std::isfinite(negative) && std::isfinite(positive) &&
           negative * (1.0L + bracket.DecisionMargin()) <
               positive * (1.0L - bracket.DecisionMargin());
}

inline bool NegativeAbove(const ChargeBracket &bracket, double temperature, double bandGap,
                          double level, double electronsLow, double holesHigh) {
    const std::optional<ChargeBracket::Sums> sums = bracket.Bound(temperature, bandGap, level);
    if (!sums) {
        return false;
    }
    const long double negative = static_cast<long double>(electronsLow) + sums->AcceptorsLow;
    const long double positive = static_cast<long double>(holesHigh) + sums->DonorsHigh;
    return std::isfinite(negative) && std::isfinite(positive) &&
           negative * (1.0L - bracket.DecisionMargin()) >
               positive * (1.0L + bracket.DecisionMargin());
}

// log(NegativeCharge / PositiveCharge) at a trial level and its slope (per J), in plain
// double: only a guess of where the neutral level lies, which the bounds then make rigorous.
struct LogBalance {
    double Value = 0;
    double Slope = 0;
};

// The charges at a trial level in plain double, with kT times their slopes.
struct PlainCharges {
    double Negative = 0;
    double NegativeSlope = 0; // kT d(negative)/dE
    double Positive = 0;
    double PositiveSlope = 0; // -kT d(positive)/dE
};

// Adds the ionised dopants at `level` to charges that hold the free carriers.
inline void AddPlainDopants(const CalculationState &run, double kt, double bandGap, double level,
                            PlainCharges &c) {
    const std::size_t donors = run.DonorDensity.size();
    for (std::size_t i = 0; i < donors; ++i) {
        const double x = std::clamp((bandGap - level - run.DonorEnergy[i]) / kt, -700.0, 700.0);
        const double half = 0.5 * std::exp(x);
        const double empty = 1 / (half + 1);
        const double ionised = half * empty; // 1 - empty cancels deep in freeze-out
        c.Positive += ionised * run.DonorDensity[i];
        c.PositiveSlope += ionised * empty * run.DonorDensity[i];
    }
    const std::size_t acceptors = run.AcceptorDensity.size();
    for (std::size_t j = 0; j < acceptors; ++j) {
        const double y = std::clamp((run.AcceptorEnergy[j] - level) / kt, -700.0, 700.0);
        const double quadruple = 4 * std::exp(y);
        const double filled = 1 / (quadruple + 1);
        c.Negative += filled * run.AcceptorDensity[j];
        c.NegativeSlope += filled * (quadruple * filled) * run.AcceptorDensity[j];
    }
}

inline LogBalance ToLogBalance(const PlainCharges &c, double kt) {
    return {std::log(c.Negative) - std::log(c.Positive),
            (c.NegativeSlope / c.Negative + c.PositiveSlope / c.Positive) / kt};
}

struct LevelGuess {
    double Level = 0;
    double Slope = 0; // of the log-balance there, per J
};

// Finds the neutral level in (low, high) by Newton's method kept inside a shrinking bracket
// (the chord or bisection where a step would leave it), starting from `previous` when it lies
// inside, and leaves the level found there for the next temperature. Neighbouring temperatures
// have nearby levels; the start only speeds the search up, since the bounds are proven afresh
// whatever it is. nullopt when the balance is NaN.
template <class Evaluate, class Counts>
std::optional<LevelGuess> FindNeutralLevel(double low, double high, double kt, double &previous,
                                           const Evaluate &evaluate, Counts &counts) {
    double level = previous > low && previous < high ? previous : (low + high) * 0.5;
    double slope = 0;
    double lowValue = NAN; // the log-balance at the ends, once evaluated there
    double highValue = NAN;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const LogBalance balance = evaluate(level);
        counts.Located();
        if (std::isnan(balance.Value)) {
            return std::nullopt;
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
    previous = level;
    return LevelGuess{level, slope};
}

// The tightest bounds around the guessed level that `below(level)` and `above(level)` (the
// statistics' PositiveBelow and NegativeAbove) can prove. `width` is the relative width of the
// bounds on the charges, turned into an energy through the slope of the log-balance; a bound
// that cannot be proven there is tried further out.
template <class Below, class Above, class Counts>
NeutralBounds ProveNeutralBounds(const LevelGuess &guess, double kt, double width,
                                 const Below &below, const Above &above, Counts &counts) {
    NeutralBounds bounds;
    const double level = guess.Level;
    const double slope = guess.Slope;
    double margin = std::isfinite(slope) && slope > 0 ? width / slope : width * kt;
    margin = std::max(margin, std::nextafter(std::fabs(level), INFINITY) - std::fabs(level));
    for (double d = margin, tries = 0; tries < 6; d *= 4, ++tries) {
        counts.Verified();
        if (below(level - d)) {
            bounds.HaveBelow = true;
            bounds.Below = level - d;
            break;
        }
    }
    for (double d = margin, tries = 0; tries < 6; d *= 4, ++tries) {
        counts.Verified();
        if (above(level + d)) {
            bounds.HaveAbove = true;
            bounds.Above = level + d;
            break;
        }
    }
    return bounds;
}

// The bisection of the fast sweeps; returns the level the plain loop ends with. The search
// stops at the first pass that leaves the interval unchanged: every later pass would evaluate
// the same midpoint with the same outcome, so the last midpoint is what the full loop ends
// with. A pass whose midpoint lies beyond one of the proven bounds of the neutral level is
// decided by the side it lies on; the others are left to `evaluate(midpoint)`, which must
// decide as the full pass does.
template <class Evaluate>
double BisectAroundBounds(LevelInterval &s, const NeutralBounds &bounds, const Evaluate &evaluate) {
    // Whether an end of the interval is a midpoint a pass has already decided: a pass there
    // would come to the same decision, which leaves the interval as it is.
    bool lowDecided = false;
    bool highDecided = false;
    if (bounds.HaveBelow && bounds.HaveAbove) {
        // Far from the level the passes only halve the interval towards it: a tight loop until
        // a midpoint falls between the bounds. It stops short of the pass that could end the
        // search, and of a midpoint equal to an end, which the loop below handles bit for bit.
        // Written without a branch on the side taken: which side it is cannot be predicted.
        double low = s.Low;
        double high = s.High;
        int steps = s.Steps;
        bool anyUp = false;
        bool anyDown = false;
        while (steps + 1 < kBisectionPasses) {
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
        s.Low = low;
        s.High = high;
        s.Steps = steps;
        lowDecided = anyUp;
        highDecided = anyDown;
    }
    for (;;) {
        const double midpoint = Midpoint(s);
        if ((lowDecided && midpoint == s.Low) || (highDecided && midpoint == s.High)) {
            return midpoint;
        }
        Balance balance = Balance::Equal;
        if (bounds.HaveBelow && midpoint <= bounds.Below) {
            balance = Balance::Positive;
        } else if (bounds.HaveAbove && midpoint >= bounds.Above) {
            balance = Balance::Negative;
        } else {
            balance = evaluate(midpoint);
        }
        lowDecided = lowDecided || balance == Balance::Positive;
        highDecided = highDecided || balance == Balance::Negative;
        if (!MoveInterval(s, midpoint, balance) || SearchFinished(s)) {
            return midpoint;
        }
    }
}

} // namespace veltrane::detail
