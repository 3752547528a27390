#include "calculation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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

// Decides the comparison of a pass without the extended exponentials when that is safe.
//
// Every occupancy fraction is bracketed from a double exp(): glibc's exp and expl are both
// within a few ulps, so the fraction the full pass would compute lies within a relative 1e-13
// (plus 1e-18 absolute for the cancellation in 1 - 1/(...)) of the bracket's centre. The
// ionised sums of the full pass are sums of non-negative terms, so they lie within the
// bracket sums widened by the rounding of every addition. Since IEEE addition rounds
// monotonically, NegativeCharge = n + Na- then lies in [n + low(Na-), n + high(Na-)] computed
// in double, and the same for PositiveCharge. When these ranges do not overlap the full pass
// would compare the same way; otherwise (near the neutral level) the full pass is run.
// Requires every density to be finite and non-negative (checked once per run).
class ChargeBracket {
  public:
    explicit ChargeBracket(const CalculationState &run)
        : Run(run), Usable(AllDensitiesUsable(run)),
          Slack(1e-12 +
                1e-15 * static_cast<double>(run.DonorDensity.size() + run.AcceptorDensity.size())),
          Underflow(1e-320 *
                    static_cast<double>(run.DonorDensity.size() + run.AcceptorDensity.size() + 1)),
          AllDonors(Widened(run.DonorDensity)), AllAcceptors(Widened(run.AcceptorDensity)) {}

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
        const double t = w.Temperature;
        double donorsLow = 0;
        double donorsHigh = 0;
        const std::size_t donors = Run.DonorDensity.size();
        for (std::size_t i = 0; i < donors; ++i) {
            const double x =
                (w.BandGap - w.FermiLevel - Run.DonorEnergy[i]) / (C::BoltzmannConstant * t);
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
        double acceptorsLow = 0;
        double acceptorsHigh = 0;
        const std::size_t acceptors = Run.AcceptorDensity.size();
        for (std::size_t j = 0; j < acceptors; ++j) {
            const double y = (Run.AcceptorEnergy[j] - w.FermiLevel) / (C::BoltzmannConstant * t);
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
        donorsLow = donorsLow * (1 - Slack) - Underflow;
        acceptorsLow = acceptorsLow * (1 - Slack) - Underflow;
        donorsHigh = donorsHigh * (1 + Slack) + Underflow;
        acceptorsHigh = acceptorsHigh * (1 + Slack) + Underflow;
        if (!std::isfinite(donorsHigh) || !std::isfinite(acceptorsHigh)) {
            return std::nullopt; // the widened sums overflowed: no safe statement
        }
        if (w.ElectronDensity + acceptorsLow > w.HoleDensity + donorsHigh) {
            return Balance::Negative;
        }
        if (w.ElectronDensity + acceptorsHigh < w.HoleDensity + donorsLow) {
            return Balance::Positive;
        }
        return std::nullopt;
    }

  private:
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
    const double Slack;        // rounding of the sums, ours and the full pass's
    const double Underflow;    // absolute rounding of sums that end up subnormal
    const double AllDonors;    // upper bound of any ionised donor sum
    const double AllAcceptors; // upper bound of any ionised acceptor sum
};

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

// The fast computation of one temperature. The search stops at the first pass that leaves the
// interval unchanged: every later pass would evaluate the same midpoint with the same outcome,
// so the last midpoint is what the full loop ends with. Passes whose comparison the bracket
// settles skip the extended exponentials and leave the ionised and charge fields stale, which
// no record reads.
ResultRecord ComputeFast(const CalculationState &run, const ChargeBracket &bracket, SampleType type,
                         double temperature) {
    TemperatureWork w;
    w.Temperature = temperature;
    ComputeBands(run, w);
    if (type == SampleType::Intrinsic) {
        ComputeIntrinsic(w);
        return MakeRecord(w, type);
    }
    StartSearch(w);
    for (;;) {
        EvaluateMidpoint(w);
        std::optional<Balance> balance = bracket.Decide(w);
        if (!balance) {
            EvaluateCharges(run, w);
            balance = CompareCharges(w.NegativeCharge, w.PositiveCharge);
        }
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

void CalculateCarriers(const RunInputs &inputs, SweepPublisher &publisher) {
    CalculationState run;
    const SampleType type = PrepareRun(run, inputs);
    publisher.Classification(type);
    if (inputs.Statistics == CarrierStatistics::FermiDirac) {
        detail::SweepFermiDirac(run, publisher);
        publisher.Completion();
        return;
    }
    const std::vector<double> temperatures = SweepTemperatures(run);
    const ChargeBracket bracket(run);
    PublishSweep(
        temperatures, run.StartTemperature, run.EndTemperature,
        [&](double temperature) { return ComputeFast(run, bracket, type, temperature); },
        publisher);
    publisher.Completion();
}

} // namespace veltrane
