#include "physics/fermidirac.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_fermi_dirac.h>

#include "physics/bandmodel.h"
#include "physics/levelsearch.h"
#include "physics/sweep.h"

namespace veltrane {

namespace {

using C = PhysicalConstants;

// Below this F1/2(eta) and exp(eta) agree to double precision.
constexpr double kExponentialTail = -40;

// GSL's default error handler aborts the program (on an overflow, say); the status is read
// instead. Set once, before any sweep thread calls GSL.
void SwitchOffGslAborts() {
    static const bool switchedOff = [] {
        gsl_set_error_handler_off();
        return true;
    }();
    (void)switchedOff;
}

} // namespace

double FermiDiracHalf(double eta) {
    if (eta < kExponentialTail) {
        // GSL would underflow to 0 below about -708; exp keeps the subnormal tail.
        return std::exp(eta);
    }
    SwitchOffGslAborts();
    gsl_sf_result result;
    const int status = gsl_sf_fermi_dirac_half_e(eta, &result);
    if (status == GSL_EOVRFLW) {
        return HUGE_VAL; // eta^1.5 beyond the double range: the density is +inf
    }
    // Above -40 nothing else fails; NaN comes back as NaN with success.
    return result.val;
}

namespace {

using detail::Balance;
using detail::ChargeBracket;
using detail::NeutralBounds;

// One temperature's search for the Fermi level (energies in J above the valence band top).
struct LevelSearch {
    double Temperature = 0;
    detail::BandEdges Bands{};
    detail::LevelInterval Interval;
    double Level = 0;

    double ElectronEta() const { return ElectronEtaAt(Level); }
    double HoleEta() const { return HoleEtaAt(Level); }
    double ElectronEtaAt(double level) const {
        return (level - Bands.BandGap) / (C::BoltzmannConstant * Temperature);
    }
    double HoleEtaAt(double level) const { return -level / (C::BoltzmannConstant * Temperature); }
};

// The level may lie inside a band: the search reaches 1 eV plus 100 kT past either edge.
LevelSearch StartSearch(const CalculationState &run, double temperature) {
    LevelSearch s;
    s.Temperature = temperature;
    s.Bands = detail::BandsAt(run, temperature);
    const double reach = detail::SearchReach(temperature);
    s.Interval.Low = -reach;
    s.Interval.High = s.Bands.BandGap + reach;
    return s;
}

// A free-carrier density F1/2(eta) * N (m^-3), as the balance takes it.
detail::FreeDensity FreeDensityAt(double eta, double dos) {
    detail::FreeDensity d;
    d.Exponent = eta;
    d.Factor = FermiDiracHalf(eta);
    d.Dos = dos;
    d.Value = d.Factor * dos;
    d.Exponential = eta < kExponentialTail;
    return d;
}

detail::FreeDensity Electrons(const LevelSearch &s) {
    return FreeDensityAt(s.ElectronEta(), s.Bands.ConductionDos);
}
detail::FreeDensity Holes(const LevelSearch &s) {
    return FreeDensityAt(s.HoleEta(), s.Bands.ValenceDos);
}

// The full comparison of a pass at s.Level: n + Na- against p + Nd+.
Balance FullBalance(const CalculationState &run, const LevelSearch &s,
                    const detail::FreeDensity &electrons, const detail::FreeDensity &holes) {
    return detail::ExactBalance(run, s.Temperature, s.Bands.BandGap, s.Level, electrons, holes);
}

// Densities in cm^-3 at the final level. Both carriers are published as computed, also for a
// sample of equal totals.
ResultRecord FinishSearch(const LevelSearch &s) {
    return {s.Temperature, Electrons(s).Value * 0.000001, Holes(s).Value * 0.000001,
            s.Level / C::ElementaryCharge, s.Bands.BandGap / C::ElementaryCharge};
}

// The plain loop: 101 passes (and the same safeguard as the Boltzmann reference past them).
ResultRecord ComputeReference(const CalculationState &run, double temperature) {
    LevelSearch s = StartSearch(run, temperature);
    bool changed = false;
    do {
        s.Level = detail::Midpoint(s.Interval);
        changed =
            detail::MoveInterval(s.Interval, s.Level, FullBalance(run, s, Electrons(s), Holes(s)));
    } while (!detail::PlainSearchEnds(s.Interval, changed));
    return FinishSearch(s);
}

using Range = detail::HalfBounds;

} // namespace

namespace detail {

// Bounds on FermiDiracHalf(eta) from one exp(), or nullopt where only GSL is close enough.
// Below the band edge F1/2(eta) = sum_k (-1)^(k+1) e^(k eta) / k^1.5, whose terms decrease,
// so consecutive partial sums bracket it; ten terms leave a gap below 3e-15 relative for
// eta <= -3. The margin covers the rounding of these sums and of exp(), and GSL's own deviation
// from the true value (its error estimate stays below 5e-16 relative there): 100 times more
// than all of them together.
std::optional<HalfBounds> CheapHalfBounds(double eta) {
    if (eta < kExponentialTail) {
        const double value = std::exp(eta); // exactly what FermiDiracHalf returns
        return HalfBounds{value, value};
    }
    if (!(eta <= -3)) {
        return std::nullopt;
    }
    // 1 / k^1.5 for k = 1 .. 11
    static constexpr double kWeights[] = {
        1.0,
        0.35355339059327373,
        0.19245008972987526,
        0.125,
        0.08944271909999159,
        0.06804138174397717,
        0.05399492471560388,
        0.044194173824159216,
        0.037037037037037035,
        0.03162277660168379,
        0.027410122234342145,
    };
    constexpr double kMargin = 1e-13;
    const double e = std::exp(eta);
    double power = e;
    double sum = 0;
    for (int k = 0; k < 10; ++k) {
        sum += (k % 2 == 0 ? power : -power) * kWeights[k];
        power *= e;
    }
    // Ten terms end on a subtraction: the sum lies below F1/2, the eleventh term above it.
    return HalfBounds{sum * (1 - kMargin), (sum + power * kWeights[10]) * (1 + kMargin)};
}

// Bounds of FermiDiracHalf on one side of an argument, for the proofs of the neutral bounds.
//
// GSL's own error estimate of F1/2 stays below 2.1e-15 relative up to eta = 8 and below
// 3.3e-13 from there up to the overflow, and its values lie closer to the integral than that
// (the tests check both); the envelope takes fifty and thirty times the estimates. Below -40 the
// value is exp(eta), within 0.52 ulp of e^eta, which exceeds F1/2 by less than e^-40 relative. The
// envelope never falls as eta rises, so at eta it covers every argument below.
double HalfErrorEnvelope(double eta) {
    return eta < 8 ? 1e-13 : 1e-11;
}

namespace {

// exp() may leave a subnormal result a few steps off, beyond any relative statement.
constexpr double kSubnormalTail = 1e-322;

} // namespace

// At least FermiDiracHalf(e) for every e <= eta: the true F1/2 rises with e, so the value at e
// is at most F(e) (1 + d) <= F(eta) (1 + d) <= value (1 + d) / (1 - d) with d =
// HalfErrorEnvelope(eta), less than value (1 + 3 d) after our two roundings. +inf or NaN where no
// bound exists.
double HalfAtMost(double eta) {
    return FermiDiracHalf(eta) * (1 + 3 * HalfErrorEnvelope(eta)) + kSubnormalTail;
}

// At most FermiDiracHalf(e) for every e >= eta. For e below eta + 1 the envelope at eta + 1
// covers the error; beyond it F1/2 has grown by a factor of at least (8/7)^1.5 = 1.22 wherever
// the envelope at eta + 1 is the small one (F(x + 1) / F(x) falls from e towards 1 as x rises),
// far more than any error, and where it is not it is already the largest.
double HalfAtLeast(double eta) {
    const double value = FermiDiracHalf(eta);
    if (!(value >= 0)) {
        return NAN;
    }
    return std::max(0.0, value * (1 - 3 * HalfErrorEnvelope(eta + 1)) - kSubnormalTail);
}

} // namespace detail

namespace {

// F_-1/2(eta) = dF1/2/deta, for the slope of Newton's steps only.
double FermiDiracMinusHalf(double eta) {
    if (eta < kExponentialTail) {
        return std::exp(eta);
    }
    gsl_sf_result result;
    gsl_sf_fermi_dirac_mhalf_e(eta, &result);
    return result.val;
}

// The fast computation of one temperature, bit for bit what ComputeReference gives. As in the
// Boltzmann sweep: Newton's method in double finds the neutral level, the charge bracket and
// the bounds of F1/2 above prove levels below which every pass finds the positive charge larger
// and above which the negative, and only the passes between them are evaluated. Of those,
// passes are decided without the extended exponentials (and, without proven bounds, even
// without GSL) when the charges' ranges do not overlap.
class FastKernel {
  public:
    explicit FastKernel(const CalculationState &run) : Run(run), Bracket(run) {}

    template <class Counts> ResultRecord Compute(double temperature, Counts &counts) const {
        LevelSearch s = StartSearch(Run, temperature);
        const NeutralBounds bounds = LocateNeutralLevel(s, counts);
        const bool bothBounds = bounds.HaveBelow && bounds.HaveAbove;
        if (!bothBounds) {
            counts.Unbounded();
        }
        s.Level = detail::BisectAroundBounds(s.Interval, bounds, [&](double midpoint) {
            s.Level = midpoint;
            counts.Evaluated();
            // Between two proven bounds the series bounds are no sharper than the proof was.
            return Decide(s, !bothBounds, counts);
        });
        return FinishSearch(s);
    }

  private:
    bool BandsUsable(const LevelSearch &s) const {
        const double nc = s.Bands.ConductionDos;
        const double nv = s.Bands.ValenceDos;
        return Bracket.IsUsable() && nc >= 0 && nc <= HUGE_VAL && nv >= 0 && nv <= HUGE_VAL;
    }

    // The comparison of the pass at s.Level, as the full pass would make it.
    template <class Counts>
    Balance Decide(const LevelSearch &s, bool trySeries, Counts &counts) const {
        const double nc = s.Bands.ConductionDos;
        const double nv = s.Bands.ValenceDos;
        const bool usable = BandsUsable(s);
        std::optional<ChargeBracket::Sums> sums;
        bool sumsTried = false;
        // Since IEEE multiplication rounds monotonically, bounds on F bound F * N as well.
        auto decide = [&](const ChargeBracket::Free &free) -> std::optional<Balance> {
            if (const std::optional<Balance> balance = Bracket.DecideByTotals(free)) {
                return balance;
            }
            if (!sumsTried) {
                sums = Bracket.Bound(s.Temperature, s.Bands.BandGap, s.Level);
                sumsTried = true;
            }
            if (!sums) {
                return std::nullopt;
            }
            return Bracket.DecideBySums(free, *sums);
        };
        if (usable && trySeries) {
            const std::optional<Range> cheapN = detail::CheapHalfBounds(s.ElectronEta());
            const std::optional<Range> cheapP = detail::CheapHalfBounds(s.HoleEta());
            if (cheapN && cheapP) {
                const detail::FreeRange n =
                    detail::RangeOf(cheapN->Low * nc, cheapN->High * nc, cheapN->Low, nc);
                const detail::FreeRange p =
                    detail::RangeOf(cheapP->Low * nv, cheapP->High * nv, cheapP->Low, nv);
                if (const std::optional<Balance> balance = decide({n.Low, n.High, p.Low, p.High})) {
                    return *balance;
                }
            }
        }
        // GSL's value is what the full pass uses: exact, no bounds needed.
        const detail::FreeDensity electrons = Electrons(s);
        const detail::FreeDensity holes = Holes(s);
        if (usable) {
            const detail::FreeRange n = detail::RangeOf(electrons);
            const detail::FreeRange p = detail::RangeOf(holes);
            if (const std::optional<Balance> balance = decide({n.Low, n.High, p.Low, p.High})) {
                return *balance;
            }
        }
        counts.Exact();
        return FullBalance(Run, s, electrons, holes);
    }

    detail::LogBalance EvaluateLogBalance(const LevelSearch &s, double level) const {
        const double kt = C::BoltzmannConstant * s.Temperature;
        const double etaN = s.ElectronEtaAt(level);
        const double etaP = s.HoleEtaAt(level);
        const double nc = s.Bands.ConductionDos;
        const double nv = s.Bands.ValenceDos;
        detail::PlainCharges charges{FermiDiracHalf(etaN) * nc, FermiDiracMinusHalf(etaN) * nc,
                                     FermiDiracHalf(etaP) * nv, FermiDiracMinusHalf(etaP) * nv};
        detail::AddPlainDopants(Run, kt, s.Bands.BandGap, level, charges);
        return detail::ToLogBalance(charges, kt);
    }

    // The full pass at any midpoint m <= level computes n(m) = F(etaN(m)) * Nc with etaN(m) <=
    // etaN(level) (the rounded argument never falls as m rises) and p(m) with etaP(m) >=
    // etaP(level): HalfAtMost and HalfAtLeast bound both, and the rounding of the products
    // is monotonic.
    bool PositiveBelow(const LevelSearch &s, double level) const {
        const double n = detail::HalfAtMost(s.ElectronEtaAt(level)) * s.Bands.ConductionDos;
        const double p = detail::HalfAtLeast(s.HoleEtaAt(level)) * s.Bands.ValenceDos;
        return detail::PositiveBelow(Bracket, s.Temperature, s.Bands.BandGap, level, n, p);
    }

    bool NegativeAbove(const LevelSearch &s, double level) const {
        const double n = detail::HalfAtLeast(s.ElectronEtaAt(level)) * s.Bands.ConductionDos;
        const double p = detail::HalfAtMost(s.HoleEtaAt(level)) * s.Bands.ValenceDos;
        return detail::NegativeAbove(Bracket, s.Temperature, s.Bands.BandGap, level, n, p);
    }

    // The neutral level and the tightest bounds around it that can be proven, or no bound
    // where none can be trusted; the passes are then decided one by one.
    template <class Counts>
    NeutralBounds LocateNeutralLevel(const LevelSearch &s, Counts &counts) const {
        const double kt = C::BoltzmannConstant * s.Temperature;
        const double low = s.Interval.Low;
        const double high = s.Interval.High;
        if (!BandsUsable(s) || !std::isfinite(s.Bands.ConductionDos) ||
            !std::isfinite(s.Bands.ValenceDos) || !(kt > 0) || !std::isfinite(kt) ||
            !std::isfinite(low) || !std::isfinite(high) || !(high > low)) {
            return {};
        }
        thread_local double previousLevel = 0;
        const std::optional<detail::LevelGuess> guess = detail::FindNeutralLevel(
            low, high, kt, previousLevel,
            [&](double level) { return EvaluateLogBalance(s, level); }, counts);
        if (!guess) {
            return {};
        }
        const double halfError =
            std::max(detail::HalfErrorEnvelope(s.ElectronEtaAt(guess->Level) + 1),
                     detail::HalfErrorEnvelope(s.HoleEtaAt(guess->Level) + 1));
        const double width = 1.25 * (2 * ChargeBracket::RelativeError + 2 * 3 * halfError +
                                     Bracket.SumSlack() + 2 * Bracket.DecisionMargin() + 1e-16);
        return detail::ProveNeutralBounds(
            *guess, kt, width, [&](double level) { return PositiveBelow(s, level); },
            [&](double level) { return NegativeAbove(s, level); }, counts);
    }

    const CalculationState &Run;
    const ChargeBracket Bracket;
};

} // namespace

namespace detail {

void SweepFermiDiracReference(const CalculationState &run, SweepPublisher &publisher) {
    SwitchOffGslAborts();
    for (const double temperature : TemperaturesOf(run)) {
        publisher.Progress(temperature, run.StartTemperature, run.EndTemperature);
        publisher.Row(Published(ComputeReference(run, temperature)));
    }
}

ResultRecord FermiDiracRecord(const CalculationState &run, double temperature) {
    SwitchOffGslAborts();
    const FastKernel kernel(run);
    NoCounts counts;
    return kernel.Compute(temperature, counts);
}

std::function<ResultRecord(double)> FermiDiracKernel(const CalculationState &run) {
    SwitchOffGslAborts();
    return [kernel = std::make_shared<const FastKernel>(run)](double temperature) {
        NoCounts counts;
        return kernel->Compute(temperature, counts);
    };
}

namespace {

template <class RunCounts>
bool SweepFast(const CalculationState &run, const std::vector<double> &temperatures,
               SweepPublisher &publisher, const std::atomic<bool> *cancel, RunCounts &counts) {
    SwitchOffGslAborts();
    const FastKernel kernel(run);
    return PublishSweep(
        temperatures, run.StartTemperature, run.EndTemperature,
        [&](double temperature) {
            auto tally = counts.ForTemperature();
            return kernel.Compute(temperature, tally);
        },
        publisher, cancel);
}

} // namespace

bool SweepFermiDirac(const CalculationState &run, const std::vector<double> &temperatures,
                     SweepPublisher &publisher, const std::atomic<bool> *cancel,
                     NoRunCounts &counts) {
    return SweepFast(run, temperatures, publisher, cancel, counts);
}

bool SweepFermiDirac(const CalculationState &run, const std::vector<double> &temperatures,
                     SweepPublisher &publisher, const std::atomic<bool> *cancel,
                     RunCounts &counts) {
    return SweepFast(run, temperatures, publisher, cancel, counts);
}

} // namespace detail
} // namespace veltrane
