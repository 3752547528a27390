#include "fermidirac.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_fermi_dirac.h>

#include "bandmodel.h"
#include "sweep.h"

namespace veltrane {

namespace {

using C = PhysicalConstants;

// Below this F1/2(eta) and exp(eta) agree to double precision.
constexpr double ExponentialTail = -40;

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
    if (eta < ExponentialTail) {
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

// One temperature's search for the Fermi level (energies in J above the valence band top).
struct LevelSearch {
    double Temperature = 0;
    detail::BandEdges Bands{};
    double Low = 0;
    double High = 0;
    double Level = 0;
    int Steps = 0;

    double ElectronEta() const {
        return (Level - Bands.BandGap) / (C::BoltzmannConstant * Temperature);
    }
    double HoleEta() const { return -Level / (C::BoltzmannConstant * Temperature); }
};

// The level may lie inside a band: the search reaches 1 eV plus 100 kT past either edge.
LevelSearch StartSearch(const CalculationState &run, double temperature) {
    LevelSearch s;
    s.Temperature = temperature;
    s.Bands = detail::BandsAt(run, temperature);
    const double reach = C::ElementaryCharge * 1.0 + 100 * C::BoltzmannConstant * temperature;
    s.Low = -reach;
    s.High = s.Bands.BandGap + reach;
    return s;
}

// Moves one end to the midpoint; returns whether the interval changed (bit for bit). A pass
// that changes nothing is repeated identically by every later pass.
bool MoveInterval(LevelSearch &s, Balance balance) {
    const double lowBefore = s.Low;
    const double highBefore = s.High;
    if (balance == Balance::Negative) {
        s.High = s.Level;
    } else if (balance == Balance::Positive) {
        s.Low = s.Level;
    }
    ++s.Steps;
    return std::bit_cast<std::uint64_t>(s.Low) != std::bit_cast<std::uint64_t>(lowBefore) ||
           std::bit_cast<std::uint64_t>(s.High) != std::bit_cast<std::uint64_t>(highBefore);
}

bool SearchFinished(const LevelSearch &s) {
    return s.Steps >= detail::BisectionPasses && std::fabs(s.High - s.Low) < 1e8;
}

double ElectronDensity(const LevelSearch &s) {
    return FermiDiracHalf(s.ElectronEta()) * s.Bands.ConductionDos;
}
double HoleDensity(const LevelSearch &s) {
    return FermiDiracHalf(s.HoleEta()) * s.Bands.ValenceDos;
}

// The full comparison of a pass at s.Level: n + Na- against p + Nd+.
Balance FullBalance(const CalculationState &run, const LevelSearch &s, double electrons,
                    double holes) {
    const detail::IonisedDopants ionised =
        detail::IonisedAt(run, s.Temperature, s.Bands.BandGap, s.Level);
    return CompareCharges(electrons + ionised.Acceptors, holes + ionised.Donors);
}

// Densities in cm^-3 at the final level. Both carriers are published as computed, also for a
// sample of equal totals.
ResultRecord FinishSearch(const LevelSearch &s) {
    return {s.Temperature, FermiDiracHalf(s.ElectronEta()) * s.Bands.ConductionDos * 0.000001,
            FermiDiracHalf(s.HoleEta()) * s.Bands.ValenceDos * 0.000001,
            s.Level / C::ElementaryCharge, s.Bands.BandGap / C::ElementaryCharge};
}

// The plain loop: 101 passes (and the same safeguard as the Boltzmann reference past them).
ResultRecord ComputeReference(const CalculationState &run, double temperature) {
    LevelSearch s = StartSearch(run, temperature);
    for (;;) {
        s.Level = (s.High + s.Low) * 0.5;
        const bool changed =
            MoveInterval(s, FullBalance(run, s, ElectronDensity(s), HoleDensity(s)));
        if (SearchFinished(s) || (!changed && s.Steps >= detail::BisectionPasses)) {
            break;
        }
    }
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
    if (eta < ExponentialTail) {
        const double value = std::exp(eta); // exactly what FermiDiracHalf returns
        return HalfBounds{value, value};
    }
    if (!(eta <= -3)) {
        return std::nullopt;
    }
    // 1 / k^1.5 for k = 1 .. 11
    static constexpr double Weights[] = {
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
    constexpr double Margin = 1e-13;
    const double e = std::exp(eta);
    double power = e;
    double sum = 0;
    for (int k = 0; k < 10; ++k) {
        sum += (k % 2 == 0 ? power : -power) * Weights[k];
        power *= e;
    }
    // Ten terms end on a subtraction: the sum lies below F1/2, the eleventh term above it.
    return HalfBounds{sum * (1 - Margin), (sum + power * Weights[10]) * (1 + Margin)};
}

} // namespace detail

namespace {

// Decides passes without GSL and without the extended exponentials when rigorous bounds
// allow it; near the neutral level the pass runs in full. The dopant bounds follow the
// Boltzmann sweep's charge bracket: every occupancy fraction from a double exp() within a
// relative 1e-13 (plus 1e-18 absolute) of what expl() gives, the sums widened by the rounding
// of every addition, ours and the full pass's. Since IEEE operations round monotonically,
// bounds on the factors of n = F * Nc and of n + Na- bound the doubles the full pass
// computes; when the two charges' ranges do not overlap, the full pass compares the same way.
class PassBracket {
  public:
    explicit PassBracket(const CalculationState &run)
        : Run(run), Usable(AllDensitiesUsable(run)),
          Slack(1e-12 +
                1e-15 * static_cast<double>(run.DonorDensity.size() + run.AcceptorDensity.size())),
          Underflow(1e-320 *
                    static_cast<double>(run.DonorDensity.size() + run.AcceptorDensity.size() + 1)),
          AllDonors(Widened(run.DonorDensity)), AllAcceptors(Widened(run.AcceptorDensity)) {}

    // The comparison of the pass at s.Level, as the full pass would make it.
    Balance Decide(const LevelSearch &s) const {
        const double etaN = s.ElectronEta();
        const double etaP = s.HoleEta();
        const double nc = s.Bands.ConductionDos;
        const double nv = s.Bands.ValenceDos;
        if (!Usable || !(nc >= 0 && nc <= HUGE_VAL) || !(nv >= 0 && nv <= HUGE_VAL)) {
            return FullBalance(Run, s, ElectronDensity(s), HoleDensity(s));
        }
        std::optional<DopantSums> sums;
        bool sumsTried = false;
        auto decide = [&](Range f, Range g) -> std::optional<Balance> {
            const Range n{f.Low * nc, f.High * nc};
            const Range p{g.Low * nv, g.High * nv};
            // One free-carrier density alone outweighs every dopant (no fraction exceeds 1).
            if (n.Low > p.High + AllDonors) {
                return Balance::Negative;
            }
            if (p.Low > n.High + AllAcceptors) {
                return Balance::Positive;
            }
            if (!sumsTried) {
                sums = Dopants(s);
                sumsTried = true;
            }
            if (!sums) {
                return std::nullopt;
            }
            if (n.Low + sums->AcceptorsLow > p.High + sums->DonorsHigh) {
                return Balance::Negative;
            }
            if (n.High + sums->AcceptorsHigh < p.Low + sums->DonorsLow) {
                return Balance::Positive;
            }
            return std::nullopt;
        };
        const std::optional<Range> cheapN = detail::CheapHalfBounds(etaN);
        const std::optional<Range> cheapP = detail::CheapHalfBounds(etaP);
        if (cheapN && cheapP) {
            if (const std::optional<Balance> balance = decide(*cheapN, *cheapP)) {
                return *balance;
            }
        }
        // GSL's value is what the full pass uses: exact, no bounds needed.
        const double f = FermiDiracHalf(etaN);
        const double g = FermiDiracHalf(etaP);
        if (const std::optional<Balance> balance = decide({f, f}, {g, g})) {
            return *balance;
        }
        return FullBalance(Run, s, f * nc, g * nv);
    }

  private:
    struct DopantSums {
        double DonorsLow, DonorsHigh, AcceptorsLow, AcceptorsHigh;
    };

    std::optional<DopantSums> Dopants(const LevelSearch &s) const {
        const double kt = C::BoltzmannConstant * s.Temperature;
        DopantSums sums{0, 0, 0, 0};
        const std::size_t donors = Run.DonorDensity.size();
        for (std::size_t i = 0; i < donors; ++i) {
            const double x = (s.Bands.BandGap - s.Level - Run.DonorEnergy[i]) / kt;
            double fraction = 0; // 0.5e^x / (0.5e^x + 1), free of cancellation
            if (x > 700) {
                fraction = 1;
            } else if (x >= -700) {
                const double half = 0.5 * std::exp(x);
                fraction = half / (half + 1);
            } else if (!(x < -700)) {
                return std::nullopt; // NaN
            }
            sums.DonorsLow +=
                Clamp(fraction * (1 - RelativeError) - AbsoluteError) * Run.DonorDensity[i];
            sums.DonorsHigh +=
                (fraction * (1 + RelativeError) + AbsoluteError) * Run.DonorDensity[i];
        }
        const std::size_t acceptors = Run.AcceptorDensity.size();
        for (std::size_t j = 0; j < acceptors; ++j) {
            const double y = (Run.AcceptorEnergy[j] - s.Level) / kt;
            double fraction = 0;
            if (y < -700) {
                fraction = 1;
            } else if (y <= 700) {
                fraction = 1 / (4 * std::exp(y) + 1);
            } else if (!(y > 700)) {
                return std::nullopt; // NaN
            }
            sums.AcceptorsLow +=
                Clamp(fraction * (1 - RelativeError) - AbsoluteError) * Run.AcceptorDensity[j];
            sums.AcceptorsHigh +=
                (fraction * (1 + RelativeError) + AbsoluteError) * Run.AcceptorDensity[j];
        }
        sums.DonorsLow = sums.DonorsLow * (1 - Slack) - Underflow;
        sums.AcceptorsLow = sums.AcceptorsLow * (1 - Slack) - Underflow;
        sums.DonorsHigh = sums.DonorsHigh * (1 + Slack) + Underflow;
        sums.AcceptorsHigh = sums.AcceptorsHigh * (1 + Slack) + Underflow;
        if (!std::isfinite(sums.DonorsHigh) || !std::isfinite(sums.AcceptorsHigh)) {
            return std::nullopt; // the widened sums overflowed: no safe statement
        }
        return sums;
    }

    // Keeps every term of the lower sums non-negative, so that their rounding stays relative.
    static double Clamp(double fraction) { return fraction > 0 ? fraction : 0; }

    double Widened(const std::vector<double> &densities) const {
        double total = 0;
        for (const double density : densities) {
            total += density;
        }
        return total * (1 + Slack) + Underflow;
    }

    static bool AllDensitiesUsable(const CalculationState &run) {
        auto usable = [](double density) { return std::isfinite(density) && density >= 0; };
        return std::all_of(run.DonorDensity.begin(), run.DonorDensity.end(), usable) &&
               std::all_of(run.AcceptorDensity.begin(), run.AcceptorDensity.end(), usable);
    }

    static constexpr double RelativeError = 1e-13;
    static constexpr double AbsoluteError = 1e-18;
    const CalculationState &Run;
    const bool Usable;
    const double Slack;
    const double Underflow;
    const double AllDonors;
    const double AllAcceptors;
};

// The fast computation of one temperature: the search stops at the first pass that leaves the
// interval unchanged (every later pass would repeat it, so its midpoint is the reference's
// last), and the bracket settles the passes far from the neutral level.
ResultRecord ComputeFast(const CalculationState &run, const PassBracket &bracket,
                         double temperature) {
    LevelSearch s = StartSearch(run, temperature);
    for (;;) {
        s.Level = (s.High + s.Low) * 0.5;
        if (!MoveInterval(s, bracket.Decide(s)) || SearchFinished(s)) {
            break;
        }
    }
    return FinishSearch(s);
}

} // namespace

namespace detail {

void SweepFermiDiracReference(const CalculationState &run, SweepPublisher &publisher) {
    SwitchOffGslAborts();
    for (const double temperature : TemperaturesOf(run)) {
        publisher.Progress(temperature, run.StartTemperature, run.EndTemperature);
        publisher.Row(ComputeReference(run, temperature));
    }
}

bool SweepFermiDirac(const CalculationState &run, const std::vector<double> &temperatures,
                     SweepPublisher &publisher, const std::atomic<bool> *cancel) {
    SwitchOffGslAborts();
    const PassBracket bracket(run);
    return PublishSweep(
        temperatures, run.StartTemperature, run.EndTemperature,
        [&](double temperature) { return ComputeFast(run, bracket, temperature); }, publisher,
        cancel);
}

} // namespace detail
} // namespace veltrane
