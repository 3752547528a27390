#include "fit/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include "fit/fitmodel.h"
#include "io/numtext.h"
#include "physics/bandmodel.h"
#include "transport/hall.h"

namespace veltrane {

namespace {

using C = PhysicalConstants;
using fitmodel::Comparison;
using fitmodel::Problem;

// Where a free parameter can lie for a dopant at all. A fit that drives one beyond these is
// chasing a density that no physical value reaches (the saturation density of a fully ionised
// donor, say), and more iterations would only run further off.
constexpr double kMinDensity = 1;    // cm^-3
constexpr double kMaxDensity = 1e24; // cm^-3, above any solid's atom density
constexpr double kMinEnergy = 1e-3;  // meV, far below kT at 1 K
constexpr double kMaxEnergy = 1e4;   // meV, above any band gap
// And the transport's: no sample's mobility is off its model by more than a factor of 1e4, nor
// its Hall factor by more than 1e3 (they lie near 1), nor its thickness; a lattice exponent
// changed by 10 is none of any semiconductor; an offset of half the lowest measured
// temperature is no thermocouple's lag.
constexpr double kMaxFactor = 1e4;
constexpr double kMaxHallFactor = 1e3;
constexpr double kMaxGamma = 10;
constexpr double kMaxOffsetShare = 0.5;

// A free parameter whose change by a factor of e (or by 1, for those fitted as they are)
// changes every compared quantity by less than this share at every point has no influence that
// any measurement resolves. Left free, the solver's scaling would blow its tiny column up and
// send it off to infinity in one step.
constexpr double kNoInfluence = 1e-6;

// A reduced chi-square beyond these, with sigma given, says the sigma or the model is off.
constexpr double kHighReducedChiSquare = 10;
constexpr double kLowReducedChiSquare = 0.1;

// Below this, a sigma column cannot be an absolute uncertainty of densities above
// kSigmaDensityFloor (cm^-3): it is a relative one.
constexpr double kSigmaFloor = 1;
constexpr double kSigmaDensityFloor = 1e6;

// The weights assumed for a quantity without its sigma: w = 0.02 in its logarithm (2 %, the
// scatter of a good van der Pauw setup), and for R_H, which changes sign, sigma = 5 % of |R_H|
// but at least 1 % of the largest |R_H|, so that the points near the sign change neither vanish
// nor dominate.
constexpr double kAssumedLogWeight = 0.02;
constexpr double kAssumedHallShare = 0.05;
constexpr double kAssumedHallFloor = 0.01;

bool IsDensity(FitParameterId id) {
    return id.What == FitParameterId::DonorDensity || id.What == FitParameterId::AcceptorDensity;
}

DopantEntry &EntryOf(RunInputs &inputs, FitParameterId id) {
    return id.What == FitParameterId::DonorDensity || id.What == FitParameterId::DonorEnergy
               ? inputs.Donors[id.Index]
               : inputs.Acceptors[id.Index];
}

std::string &TextOf(RunInputs &inputs, FitParameterId id) {
    DopantEntry &entry = EntryOf(inputs, id);
    return IsDensity(id) ? entry.Density : entry.Energy;
}

// Every kind of sample searches the neutral level: the type only picks the search.
SampleType SearchType(FitCarrier carrier) {
    return carrier == FitCarrier::Electron ? SampleType::NType : SampleType::PType;
}

double CarrierDensity(const ResultRecord &record, FitCarrier carrier) {
    return carrier == FitCarrier::Electron ? record.ElectronDensity : record.HoleDensity;
}

struct Limits {
    double Low, High;
    const char *Unit;
};

Limits LimitsOf(FitParameterId id, double lowestTemperature) {
    switch (id.What) {
    case FitParameterId::DonorDensity:
    case FitParameterId::AcceptorDensity:
        return {kMinDensity, kMaxDensity, "cm^-3"};
    case FitParameterId::DonorEnergy:
    case FitParameterId::AcceptorEnergy:
        return {kMinEnergy, kMaxEnergy, "meV"};
    case FitParameterId::ElectronHallFactor:
    case FitParameterId::HoleHallFactor:
        return {1 / kMaxHallFactor, kMaxHallFactor, ""};
    case FitParameterId::ElectronLatticeGamma:
    case FitParameterId::HoleLatticeGamma:
        return {-kMaxGamma, kMaxGamma, ""};
    case FitParameterId::TemperatureOffset:
        return {-kMaxOffsetShare * lowestTemperature, kMaxOffsetShare * lowestTemperature, "K"};
    default:
        return {1 / kMaxFactor, kMaxFactor, ""};
    }
}

std::string Number6(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// A value with its unit, if it has one: "3e+15 cm^-3", "0.9".
std::string WithUnit(double value, const char *unit) {
    return Number6(value) + (*unit ? std::string(" ") + unit : std::string());
}

std::string DescribeDopants(const RunInputs &inputs) {
    return std::to_string(inputs.Donors.size()) +
           (inputs.Donors.size() == 1 ? " donor and " : " donors and ") +
           std::to_string(inputs.Acceptors.size()) +
           (inputs.Acceptors.size() == 1 ? " acceptor" : " acceptors");
}

const char *KindName(FitParameterId id) {
    return id.What == FitParameterId::DonorDensity || id.What == FitParameterId::DonorEnergy
               ? "donor"
               : "acceptor";
}

// The donor and acceptor totals of a state, in cm^-3, for messages.
std::string DescribeTotals(const CalculationState &state, const char *relation) {
    return "donors " + Number6(state.DonorTotal / 1000000) + " cm^-3 " + relation + " acceptors " +
           Number6(state.AcceptorTotal / 1000000) + " cm^-3";
}

// Why a dopant parameter without influence has none, from the occupancy of its dopant at the
// points. `compared` says what was compared: "electron density", "measured quantities".
std::string NoInfluenceReason(const CalculationState &state, FitParameterId id,
                              const std::vector<ResultRecord> &records,
                              const std::string &compared) {
    bool full = true;
    bool none = true;
    for (const ResultRecord &record : records) {
        const double level = record.FermiLevel * C::ElementaryCharge;
        const detail::BandEdges bands = detail::BandsAt(state, record.Temperature);
        const long double share =
            id.What == FitParameterId::DonorDensity || id.What == FitParameterId::DonorEnergy
                ? detail::IonisedDonorFraction(state, id.Index, record.Temperature, bands.BandGap,
                                               level)
                : detail::IonisedAcceptorFraction(state, id.Index, record.Temperature, level);
        full = full && share >= 1 - kNoInfluence;
        none = none && share <= kNoInfluence;
    }
    const std::string dopant = std::string(KindName(id)) + " " + std::to_string(id.Index + 1);
    const std::string what = IsDensity(id) ? "density" : "energy";
    if (full && !IsDensity(id)) {
        return dopant + " is fully ionised at every measured temperature, so its energy does " +
               "not change the " + compared;
    }
    if (none) {
        return dopant + " is neutral at every measured temperature, so its " + what +
               " does not change the " + compared;
    }
    return "a change by a factor of e changes the " + compared +
           (compared.ends_with("density") ? " by less than 1e-6 of itself"
                                          : " by less than 1e-6 of themselves") +
           " at every measured temperature";
}

// Why a transport parameter without influence has none: what it enters that is not compared.
std::string NoTransportInfluenceReason(FitParameterId id,
                                       const std::vector<FitQuantityUse> &quantities) {
    const auto compares = [&](std::initializer_list<FitQuantity> which) {
        return std::any_of(quantities.begin(), quantities.end(), [&](const FitQuantityUse &use) {
            return std::find(which.begin(), which.end(), use.Quantity) != which.end();
        });
    };
    const std::string name = FitParameterName(id);
    switch (id.What) {
    case FitParameterId::ElectronMobilityFactor:
    case FitParameterId::HoleMobilityFactor:
    case FitParameterId::ElectronLatticeGamma:
    case FitParameterId::HoleLatticeGamma:
        if (!compares({FitQuantity::Resistivity, FitQuantity::HallCoefficient,
                       FitQuantity::HallDensity, FitQuantity::HallMobility})) {
            return "the mobilities enter rho, R_H, n_H and mu_H, and none of them is compared";
        }
        break;
    case FitParameterId::ElectronHallFactor:
    case FitParameterId::HoleHallFactor:
        if (!compares({FitQuantity::HallCoefficient, FitQuantity::HallDensity,
                       FitQuantity::HallMobility})) {
            return "the Hall factors enter R_H, n_H and mu_H, and none of them is compared";
        }
        break;
    case FitParameterId::GeometryFactor:
        if (!compares({FitQuantity::Resistivity, FitQuantity::HallCoefficient,
                       FitQuantity::HallDensity})) {
            return "Geom scales rho, R_H and n_H, and none of them is compared";
        }
        break;
    default:
        break;
    }
    return std::string(id.IsLogarithmic()                             ? "a change by a factor of e"
                       : id.What == FitParameterId::TemperatureOffset ? "a change by 1 K"
                                                                      : "a change by 1") +
           " changes the compared quantities by less than 1e-6 at every measured temperature";
}

// For a fit that went wrong with the carrier taken from the start values: the data may hold
// the other carrier, which the start values' side of compensation hides.
std::string OtherCarrierHint(FitCarrier carrier, const std::string &reason) {
    const bool electron = carrier == FitCarrier::Electron;
    return std::string("The ") + FitCarrierName(carrier) + " density was compared as " + reason +
           ": if " + (electron ? "holes" : "electrons") + " were measured, say so (--carrier " +
           (electron ? "hole" : "electron") + ") and start with more " +
           (electron ? "acceptors than donors" : "donors than acceptors");
}

struct WorkspaceDeleter {
    void operator()(gsl_multifit_nlinear_workspace *w) const { gsl_multifit_nlinear_free(w); }
};
struct VectorDeleter {
    void operator()(gsl_vector *v) const { gsl_vector_free(v); }
};
struct MatrixDeleter {
    void operator()(gsl_matrix *m) const { gsl_matrix_free(m); }
};

const char *StopReason(int info) {
    switch (info) {
    case 1:
        return "the step became small (relative change below 1e-8)";
    case 2:
        return "the gradient became small";
    default:
        return "chi-square stopped changing";
    }
}

// The start values beside the dopants': the Hall factors of the transport options, then those
// the options give.
fitmodel::TransportTrial DefaultTrial(const transport::TransportOptions &options) {
    fitmodel::TransportTrial trial;
    trial.RHn = options.Factors.Electron;
    trial.RHp = options.Factors.Hole;
    return trial;
}

void ReadStart(Problem &problem, const FitOptions &options) {
    problem.StartTrial = DefaultTrial(options.Transport);
    for (const auto &[name, value] : options.Start) {
        const std::optional<FitParameterId> id = ParseFitParameterName(name);
        if (!id || id->IsDopant()) {
            throw FitError("No start value for " + name +
                           ": the dopants start from the input's values, and the others are "
                           "MuN, MuP, GammaN, GammaP, RHn, RHp, dT and Geom");
        }
        fitmodel::SetParameter(problem.Start, problem.StartTrial, *id, value);
    }
}

// The comparisons of the measured data within the temperature range, the density's first (as
// a fit of a density alone always compared them), then each column's, with their weights; and
// the quantities so compared.
std::vector<FitQuantityUse> AddComparisons(Problem &problem, const MeasuredData &data,
                                           const FitOptions &options) {
    std::vector<FitQuantityUse> quantities;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < data.Points.size(); ++i) {
        const MeasuredPoint &point = data.Points[i];
        if ((options.MinTemperature && point.Temperature < *options.MinTemperature) ||
            (options.MaxTemperature && point.Temperature > *options.MaxTemperature)) {
            continue;
        }
        kept.push_back(i);
        problem.Temperatures.push_back(point.Temperature);
    }
    if (data.HasDensity) {
        quantities.push_back({FitQuantity::Density, data.HasSigma});
        for (std::size_t j = 0; j < kept.size(); ++j) {
            const MeasuredPoint &point = data.Points[kept[j]];
            problem.Compared.push_back({FitQuantity::Density, j, point.Density,
                                        data.HasSigma ? point.Sigma : 0,
                                        data.HasSigma ? point.Sigma / point.Density : 1.0});
        }
    }
    for (const MeasuredColumn &column : data.Columns) {
        const FitQuantity quantity =
            column.Quantity == MeasuredQuantity::Resistivity       ? FitQuantity::Resistivity
            : column.Quantity == MeasuredQuantity::HallCoefficient ? FitQuantity::HallCoefficient
            : column.Quantity == MeasuredQuantity::HallDensity     ? FitQuantity::HallDensity
                                                                   : FitQuantity::HallMobility;
        const bool sigma = !column.Sigmas.empty();
        quantities.push_back({quantity, sigma});
        double largest = 0; // |R_H|
        for (const std::size_t i : kept) {
            largest = std::max(largest, std::fabs(column.Values[i]));
        }
        if (quantity == FitQuantity::HallCoefficient && !sigma && !kept.empty() && !(largest > 0)) {
            throw FitError("Every R_H within the temperature range is 0: without its sigma "
                           "column there is no scale to weigh it by");
        }
        for (std::size_t j = 0; j < kept.size(); ++j) {
            const double value = column.Values[kept[j]];
            const double given = sigma ? column.Sigmas[kept[j]] : 0;
            double weight = 0;
            if (quantity == FitQuantity::HallCoefficient) {
                weight = sigma ? given
                               : std::max(kAssumedHallShare * std::fabs(value),
                                          kAssumedHallFloor * largest);
            } else {
                weight = sigma ? given / value : kAssumedLogWeight;
            }
            problem.Compared.push_back({quantity, j, value, given, weight});
        }
    }
    return quantities;
}

} // namespace

const char *FitCarrierName(FitCarrier carrier) {
    return carrier == FitCarrier::Electron ? "electron" : "hole";
}

const char *FitStatusName(FitStatus status) {
    switch (status) {
    case FitStatus::Converged:
        return "converged";
    case FitStatus::NotConverged:
        return "not converged";
    case FitStatus::Unreachable:
        return "unreachable";
    case FitStatus::Cancelled:
        break;
    }
    return "cancelled";
}

namespace {

// The names of the parameters beside the dopants', by kind.
struct TransportName {
    FitParameterId::Kind What;
    const char *Name;
    const char *Unit;
};
constexpr TransportName kTransportNames[] = {
    {FitParameterId::ElectronMobilityFactor, "MuN", ""},
    {FitParameterId::HoleMobilityFactor, "MuP", ""},
    {FitParameterId::ElectronLatticeGamma, "GammaN", ""},
    {FitParameterId::HoleLatticeGamma, "GammaP", ""},
    {FitParameterId::ElectronHallFactor, "RHn", ""},
    {FitParameterId::HoleHallFactor, "RHp", ""},
    {FitParameterId::TemperatureOffset, "dT", "K"},
    {FitParameterId::GeometryFactor, "Geom", ""},
};

} // namespace

std::string FitParameterName(FitParameterId id) {
    static constexpr const char *kPrefixes[] = {"Nd", "Ed", "Na", "Ea"};
    if (!id.IsDopant()) {
        for (const TransportName &name : kTransportNames) {
            if (name.What == id.What) {
                return name.Name;
            }
        }
    }
    return kPrefixes[id.What] + std::to_string(id.Index + 1);
}

const char *FitParameterUnit(FitParameterId id) {
    switch (id.What) {
    case FitParameterId::DonorDensity:
    case FitParameterId::AcceptorDensity:
        return "cm^-3";
    case FitParameterId::DonorEnergy:
    case FitParameterId::AcceptorEnergy:
        return "meV";
    default:
        for (const TransportName &name : kTransportNames) {
            if (name.What == id.What) {
                return name.Unit;
            }
        }
        return "";
    }
}

const char *FitParameterResult::Unit() const {
    const std::optional<FitParameterId> id = ParseFitParameterName(Name);
    return id ? FitParameterUnit(*id) : "";
}

std::vector<FitParameterId> FitTransportParameters() {
    std::vector<FitParameterId> ids;
    for (const TransportName &name : kTransportNames) {
        ids.push_back({name.What, 0});
    }
    return ids;
}

double FitTransportStartValue(FitParameterId id, const transport::TransportOptions &options) {
    if (id.IsDopant()) {
        throw std::invalid_argument("a dopant's parameter starts from the inputs' text");
    }
    return fitmodel::ParameterOf(CalculationState{}, DefaultTrial(options), id);
}

const char *FitQuantityName(FitQuantity quantity) {
    switch (quantity) {
    case FitQuantity::Density:
        return "density";
    case FitQuantity::Resistivity:
        return "rho";
    case FitQuantity::HallCoefficient:
        return "R_H";
    case FitQuantity::HallDensity:
        return "n_H";
    case FitQuantity::HallMobility:
        break;
    }
    return "mu_H";
}

std::optional<FitParameterId> ParseFitParameterName(std::string_view name) {
    for (const TransportName &known : kTransportNames) {
        if (name == known.Name) {
            return FitParameterId{known.What, 0};
        }
    }
    if (name.size() < 3) {
        return std::nullopt;
    }
    const std::string_view prefix = name.substr(0, 2);
    FitParameterId::Kind kind;
    if (prefix == "Nd") {
        kind = FitParameterId::DonorDensity;
    } else if (prefix == "Ed") {
        kind = FitParameterId::DonorEnergy;
    } else if (prefix == "Na") {
        kind = FitParameterId::AcceptorDensity;
    } else if (prefix == "Ea") {
        kind = FitParameterId::AcceptorEnergy;
    } else {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(2);
    if (digits.size() > 6 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return FitParameterId{kind, std::stoul(std::string(digits)) - 1};
}

std::vector<FitParameterId> FitParametersOf(const RunInputs &inputs) {
    std::vector<FitParameterId> ids;
    for (std::size_t i = 0; i < inputs.Donors.size(); ++i) {
        ids.push_back({FitParameterId::DonorDensity, i});
        ids.push_back({FitParameterId::DonorEnergy, i});
    }
    for (std::size_t j = 0; j < inputs.Acceptors.size(); ++j) {
        ids.push_back({FitParameterId::AcceptorDensity, j});
        ids.push_back({FitParameterId::AcceptorEnergy, j});
    }
    return ids;
}

std::vector<double> FitModelDensities(const RunInputs &inputs, FitCarrier carrier,
                                      double hallFactor, const std::vector<double> &temperatures) {
    CalculationState state;
    ReadRunInputs(state, inputs);
    std::vector<double> densities;
    densities.reserve(temperatures.size());
    for (const double t : temperatures) {
        densities.push_back(
            CarrierDensity(ComputeRecord(state, SearchType(carrier), inputs.Statistics, t),
                           carrier) /
            hallFactor);
    }
    return densities;
}

std::vector<double> FitModelValues(const FitReport &report, const FitOptions &options,
                                   FitQuantity quantity, const std::vector<double> &temperatures) {
    Problem problem;
    ReadRunInputs(problem.Start, report.Fitted);
    problem.Statistics = report.Statistics;
    problem.Carrier = report.Carrier;
    problem.HallFactor = report.HallFactor;
    problem.StartTrial = DefaultTrial(options.Transport);
    for (const FitParameterResult &parameter : report.Parameters) {
        const std::optional<FitParameterId> id = ParseFitParameterName(parameter.Name);
        if (id && !id->IsDopant()) {
            fitmodel::SetParameter(problem.Start, problem.StartTrial, *id,
                                   report.Converged() ? parameter.Value : parameter.Initial);
        }
    }
    if (quantity != FitQuantity::Density) {
        problem.Setup.emplace(options.Material, report.Fitted, options.Transport,
                              options.Definition);
    }
    problem.Temperatures = temperatures;
    problem.Work = problem.Start;
    problem.Trial = problem.StartTrial;
    return fitmodel::ModelValues(problem, quantity);
}

namespace {

// GSL's default handler aborts; its statuses are read instead. Set once: fits and sweeps on
// other threads may be reading it.
void SwitchGslAbortOff() {
    static const bool quiet = [] {
        gsl_set_error_handler_off();
        return true;
    }();
    (void)quiet;
}

// The free parameters named in `options`, each checked against the input's dopants and its
// start value, in report order whatever the order named: the dopants', then the transport's.
void ChooseFreeParameters(Problem &problem, const RunInputs &inputs, const FitOptions &options,
                          const std::vector<FitParameterId> &all,
                          const std::vector<FitParameterId> &extras) {
    for (const std::string &name : options.Free) {
        const std::optional<FitParameterId> id = ParseFitParameterName(name);
        if (!id || (id->IsDopant() && std::find(all.begin(), all.end(), *id) == all.end())) {
            throw FitError("No parameter " + name + " to fit: the input has " +
                           DescribeDopants(inputs) +
                           " (parameters Nd1, Ed1, ... for donors, Na1, Ea1, ... for acceptors)");
        }
        if (std::find(problem.Free.begin(), problem.Free.end(), *id) != problem.Free.end()) {
            throw FitError(name + " is named twice among the free parameters");
        }
        if (id->IsLogarithmic() &&
            !(fitmodel::ParameterOf(problem.Start, problem.StartTrial, *id) > 0)) {
            throw FitError(name +
                           " must start from a positive value: it is fitted as its logarithm");
        }
        problem.Free.push_back(*id);
    }
    if (problem.Free.empty()) {
        throw FitError("No free parameter: name at least one (Nd1, Ed1, Na1, ...)");
    }
    const auto order = [&](FitParameterId id) {
        const auto dopant = std::find(all.begin(), all.end(), id);
        return dopant != all.end()
                   ? dopant - all.begin()
                   : static_cast<std::ptrdiff_t>(all.size()) +
                         (std::find(extras.begin(), extras.end(), id) - extras.begin());
    };
    std::sort(problem.Free.begin(), problem.Free.end(),
              [&](FitParameterId a, FitParameterId b) { return order(a) < order(b); });
}

// A sigma column of relative uncertainties (0.03 for 3 %) would weigh every point a million
// times too heavily, and the fit would look excellent.
void CheckSigmaIsAbsolute(const MeasuredData &data) {
    if (!data.HasDensity || !data.HasSigma || data.Points.empty()) {
        return;
    }
    double largest = 0;
    bool small = true;
    for (const MeasuredPoint &point : data.Points) {
        small = small && point.Sigma < kSigmaFloor;
        largest = std::max(largest, point.Density);
    }
    if (small && largest > kSigmaDensityFloor) {
        throw FitError("Every sigma is below 1 cm^-3 while the densities reach " +
                       Number6(largest) + " cm^-3: \u03c3 is the absolute uncertainty, in cm^-3");
    }
}

// The carrier compared. A measured density alone does not say whether it counts electrons or
// holes, so without a carrier named the start values' majority decides, and the report says
// so: the reason returned, empty when the carrier was named or no density is compared. Without
// a density the carrier only picks the level's search.
std::string ChooseCarrier(Problem &problem, const MeasuredData &data, const FitOptions &options,
                          SampleType startType) {
    if (options.Carrier) {
        problem.Carrier = *options.Carrier;
        return {};
    }
    if (!data.HasDensity) {
        problem.Carrier = startType == SampleType::PType ? FitCarrier::Hole : FitCarrier::Electron;
        return {};
    }
    switch (startType) {
    case SampleType::NType:
        problem.Carrier = FitCarrier::Electron;
        return "the majority carrier of the start values (" +
               DescribeTotals(problem.Start, "above") + ")";
    case SampleType::PType:
        problem.Carrier = FitCarrier::Hole;
        return "the majority carrier of the start values (" +
               DescribeTotals(problem.Start, "below") + ")";
    case SampleType::Intrinsic:
        break;
    }
    throw FitError("The start values have equal donor and acceptor totals: say which carrier "
                   "was measured (electron or hole)");
}

// Enough points within the temperature range for the free parameters.
void CheckPointCount(const Problem &problem, const FitOptions &options) {
    const std::size_t n = problem.Compared.size();
    const std::size_t p = problem.Free.size();
    if (n < p + 1) {
        throw FitError(std::to_string(n) + (n == 1 ? " point" : " points") +
                       (options.MinTemperature || options.MaxTemperature
                            ? " within the temperature range"
                            : "") +
                       " cannot determine " + std::to_string(p) + " free parameter" +
                       (p == 1 ? "" : "s") + ": at least " + std::to_string(p + 1) + " are needed");
    }
}

// The start must compute every quantity the points need. The records are those of the
// solver's first evaluation (the parameters as exp of their logarithms), which reuses them
// unless a parameter is held: a long fit computes them once before Ctrl+C is read. Returns the
// start's records.
std::vector<ResultRecord> CheckStart(Problem &problem) {
    const std::size_t p = problem.Free.size();
    problem.Work = problem.Start;
    problem.Trial = problem.StartTrial;
    {
        std::unique_ptr<gsl_vector, VectorDeleter> named(gsl_vector_alloc(p));
        for (std::size_t k = 0; k < p; ++k) {
            gsl_vector_set(
                named.get(), k,
                fitmodel::PositionOf(
                    problem.Free[k],
                    fitmodel::ParameterOf(problem.Start, problem.StartTrial, problem.Free[k])));
        }
        fitmodel::ComputeRecords(problem, named.get());
    }
    std::vector<ResultRecord> startRecords = problem.Records;
    for (const Comparison &comparison : problem.Compared) {
        const double temperature = problem.Temperatures[comparison.Point];
        if (comparison.Quantity == FitQuantity::Density) {
            const double model = CarrierDensity(startRecords[comparison.Point], problem.Carrier);
            if (!(model > 0) || !std::isfinite(model)) {
                throw FitError("At T = " + Number6(temperature) + " K the start values give " +
                               (model == 0 ? "no " : "no usable ") +
                               FitCarrierName(problem.Carrier) + " density (" + Number6(model) +
                               " cm^-3): start closer or leave the point out with the "
                               "temperature range");
            }
            continue;
        }
        const double model = fitmodel::ModelValue(problem, comparison);
        if (!std::isfinite(model) ||
            (fitmodel::IsLogarithmic(comparison.Quantity) && !(model > 0))) {
            throw FitError("At T = " + Number6(temperature) +
                           " K the start values give no usable " +
                           FitQuantityName(comparison.Quantity) + " (" + Number6(model) +
                           "): start closer or leave the point out with the temperature range");
        }
    }
    return startRecords;
}

// What the fit compares, and why a parameter held at its start has no influence on it.
struct Compared {
    std::string Text; // "electron density", "measured quantities"
    std::vector<FitQuantityUse> Quantities;
    std::vector<ResultRecord> StartRecords;

    std::string HeldReason(const Problem &problem, FitParameterId id) const {
        return id.IsDopant() ? NoInfluenceReason(problem.Start, id, StartRecords, Text)
                             : NoTransportInfluenceReason(id, Quantities);
    }
};

// Free parameters without influence at the start are held there; problem.Free keeps the
// others, which are fitted. Returns the held ones.
std::vector<FitParameterId> HoldWithoutInfluence(Problem &problem, const Compared &compared) {
    const std::size_t n = problem.Compared.size();
    const std::size_t p = problem.Free.size();
    double largestHall = 0; // R_H compares its values, not their logarithms
    for (const Comparison &comparison : problem.Compared) {
        if (!fitmodel::IsLogarithmic(comparison.Quantity)) {
            largestHall = std::max(largestHall, std::fabs(comparison.Measured));
        }
    }
    problem.Derivatives = fitmodel::DerivativeRows(problem);
    std::vector<double> influence(p, 0);
    for (std::size_t e = 0; e < n; ++e) {
        const double scale =
            fitmodel::IsLogarithmic(problem.Compared[e].Quantity) ? 1.0 : largestHall;
        for (std::size_t k = 0; k < p; ++k) {
            const double row = problem.Derivatives[e][k] / scale;
            // A derivative that does not compute counts as influence: the solver decides.
            influence[k] = std::isfinite(row) ? std::max(influence[k], std::fabs(row))
                                              : std::numeric_limits<double>::infinity();
        }
    }
    std::vector<FitParameterId> held;
    std::vector<FitParameterId> fitted;
    for (std::size_t k = 0; k < p; ++k) {
        (influence[k] < kNoInfluence ? held : fitted).push_back(problem.Free[k]);
    }
    if (fitted.empty()) {
        std::string reasons;
        for (const FitParameterId id : held) {
            reasons += (reasons.empty() ? "" : "; ") + FitParameterName(id) + ": " +
                       compared.HeldReason(problem, id);
        }
        throw FitError(std::string("No free parameter changes the ") + compared.Text +
                       " at the measured temperatures (" + reasons + ")");
    }
    if (!held.empty()) {
        // Held parameters keep their exact start values, as a run of their texts reads them.
        problem.Free = fitted;
        problem.Work = problem.Start;
        problem.Trial = problem.StartTrial;
        problem.RecordsAt.clear();
        problem.Derivatives.clear();
    }
    return held;
}

// The report's account of what is fitted, before the solver starts.
FitReport StartReport(const Problem &problem, const MeasuredData &data, const Compared &compared,
                      const std::string &carrierReason) {
    FitReport report;
    report.Carrier = problem.Carrier;
    report.CarrierReason = carrierReason;
    report.HallFactor = problem.HallFactor;
    report.Statistics = problem.Statistics;
    report.Quantities = compared.Quantities;
    report.Transport = !data.Columns.empty();
    report.Temperatures = problem.Temperatures.size();
    // The covariance is taken as it is only when every quantity compared has its sigma.
    report.HasSigma = std::all_of(compared.Quantities.begin(), compared.Quantities.end(),
                                  [](const FitQuantityUse &use) { return use.SigmaGiven; });
    report.CovarianceScaled = !report.HasSigma;
    report.FreeCount = problem.Free.size();
    if (!data.UnknownName.empty()) {
        report.Warnings.push_back(
            {WarningKind::MeasuredColumnsByPosition, ColumnsByPositionNote(data)});
    }
    if (problem.Setup) {
        report.TransportDescription =
            problem.Setup->Description(problem.Start) + ", " +
            transport::ScatteringDensityName(problem.Setup->Scattering()) + " scattering density";
        const auto [coldest, hottest] =
            std::minmax_element(problem.Temperatures.begin(), problem.Temperatures.end());
        if (auto note = problem.Setup->RangeNote(*coldest, *hottest)) {
            report.Warnings.push_back(*note);
        }
    }
    return report;
}

// The solver's iterations until it converges, fails, a parameter runs off, the fit is
// cancelled or the limit is reached: the report's status and message.
void Iterate(gsl_multifit_nlinear_workspace *workspace, const Problem &problem,
             const FitOptions &options, FitReport &report) {
    const std::size_t p = problem.Free.size();
    const double lowestTemperature =
        *std::min_element(problem.Temperatures.begin(), problem.Temperatures.end());
    constexpr double kStepTolerance = 1e-8;
    constexpr double kGradientTolerance = 1e-8;
    constexpr double kChiSquareTolerance = 0;
    report.Status = FitStatus::NotConverged;
    report.Message =
        "no convergence within " + std::to_string(options.MaxIterations) + " iterations";
    for (int iteration = 0; iteration < options.MaxIterations; ++iteration) {
        if (options.Cancel && options.Cancel->load()) {
            report.Status = FitStatus::Cancelled;
            report.Message = "cancelled";
            return;
        }
        const int status = gsl_multifit_nlinear_iterate(workspace);
        // A first iteration without progress found no step that lowers chi-square at all;
        // later ones have reset the trust region and go on.
        if (status == GSL_ENOPROG && iteration == 0) {
            int info = 0;
            if (gsl_multifit_nlinear_test(kStepTolerance, kGradientTolerance, kChiSquareTolerance,
                                          &info, workspace) == GSL_SUCCESS) {
                report.Status = FitStatus::Converged;
                report.Message = StopReason(info);
            } else {
                report.Message = "no step from the start values lowers chi-square";
            }
            return;
        }
        if (status != GSL_SUCCESS && status != GSL_ENOPROG) {
            report.Message = std::string("the solver failed: ") + gsl_strerror(status);
            return;
        }
        // A free parameter beyond any physical value is chasing an unreachable density.
        const gsl_vector *x = gsl_multifit_nlinear_position(workspace);
        std::optional<std::size_t> runaway;
        for (std::size_t k = 0; k < p && !runaway; ++k) {
            const double value = fitmodel::ValueAt(problem.Free[k], gsl_vector_get(x, k));
            const Limits limits = LimitsOf(problem.Free[k], lowestTemperature);
            if (!(value >= limits.Low && value <= limits.High)) {
                runaway = k;
            }
        }
        if (runaway) {
            const FitParameterId id = problem.Free[*runaway];
            const Limits limits = LimitsOf(id, lowestTemperature);
            const double value = fitmodel::ValueAt(id, gsl_vector_get(x, *runaway));
            report.Status = FitStatus::Unreachable;
            report.Message = FitParameterName(id) +
                             (std::isfinite(value) && (value > 0 || !id.IsLogarithmic())
                                  ? " ran off to " + WithUnit(value, limits.Unit)
                                  : std::string(" ran off without bound")) +
                             (id.IsDopant() ? ", beyond any dopant's (" : ", beyond its range (") +
                             Number6(limits.Low) + " to " + WithUnit(limits.High, limits.Unit) +
                             "): no value of the free parameters reaches the measured " +
                             (report.Transport ? "quantities" : "densities") +
                             " (or this one hardly changes them)";
            return;
        }
        int info = 0;
        if (gsl_multifit_nlinear_test(kStepTolerance, kGradientTolerance, kChiSquareTolerance,
                                      &info, workspace) == GSL_SUCCESS) {
            report.Status = FitStatus::Converged;
            report.Message = StopReason(info);
            return;
        }
    }
}

// The common cause of a density fit that trips at once, added to its message: start values on
// the other side of compensation than the carrier compared.
void AddStartHint(FitReport &report, const Problem &problem, SampleType startType,
                  const FitOptions &options, const std::string &carrierReason) {
    if (report.Status != FitStatus::NotConverged && report.Status != FitStatus::Unreachable) {
        return;
    }
    const bool minority =
        (problem.Carrier == FitCarrier::Electron && startType == SampleType::PType) ||
        (problem.Carrier == FitCarrier::Hole && startType == SampleType::NType);
    const bool electron = problem.Carrier == FitCarrier::Electron;
    if (minority) {
        report.Message +=
            std::string(". The start values are ") + (electron ? "p-type (" : "n-type (") +
            DescribeTotals(problem.Start, electron ? "below" : "above") + ") but the " +
            FitCarrierName(problem.Carrier) + " density is compared: start with more " +
            (electron ? "donors than acceptors" : "acceptors than donors") + ", or compare the " +
            (electron ? "hole" : "electron") + " density (--carrier " +
            (electron ? "hole" : "electron") + ") if that is what was measured";
    } else if (!options.Carrier) {
        report.Message += ". " + OtherCarrierHint(problem.Carrier, carrierReason);
    }
}

// Each point's model value and residual at the final position, and chi-square.
void AddPoints(FitReport &report, Problem &problem, const gsl_vector *x) {
    const std::size_t n = problem.Compared.size();
    std::unique_ptr<gsl_vector, VectorDeleter> f(gsl_vector_alloc(n));
    fitmodel::Residuals(x, &problem, f.get());
    report.ChiSquare = 0;
    for (std::size_t i = 0; i < n; ++i) {
        report.ChiSquare += gsl_vector_get(f.get(), i) * gsl_vector_get(f.get(), i);
    }
    report.ReducedChiSquare = report.ChiSquare / static_cast<double>(n - problem.Free.size());
    for (const Comparison &comparison : problem.Compared) {
        const double model = fitmodel::ModelValue(problem, comparison);
        const double residual = fitmodel::IsLogarithmic(comparison.Quantity)
                                    ? std::log(model) - std::log(comparison.Measured)
                                    : model - comparison.Measured;
        report.Points.push_back({problem.Temperatures[comparison.Point], comparison.Measured,
                                 comparison.Sigma, model, residual, residual / comparison.Weight,
                                 comparison.Quantity});
    }
}

// Where R_H changes sign: along the measured points, and in the model between the same
// neighbours.
void AddSignChanges(FitReport &report, Problem &problem) {
    std::vector<std::pair<double, std::pair<double, double>>> hall; // T, measured, model
    for (const FitPoint &point : report.Points) {
        if (point.Quantity == FitQuantity::HallCoefficient) {
            hall.push_back({point.Temperature, {point.Measured, point.Model}});
        }
    }
    if (hall.empty()) {
        return;
    }
    report.ComparesHallCoefficient = true;
    std::sort(hall.begin(), hall.end());
    std::vector<double> temperatures, measured, model;
    for (const auto &[t, values] : hall) {
        temperatures.push_back(t);
        measured.push_back(values.first);
        model.push_back(values.second);
    }
    const std::vector<double> measuredChanges = transport::HallSignChanges(
        std::span<const double>(temperatures), std::span<const double>(measured));
    if (!measuredChanges.empty()) {
        report.MeasuredSignChange = measuredChanges.front();
    }
    for (std::size_t i = 0; i + 1 < model.size() && !report.FittedSignChange; ++i) {
        if (model[i] == 0) {
            report.FittedSignChange = temperatures[i];
        } else if (std::signbit(model[i]) != std::signbit(model[i + 1]) &&
                   std::isfinite(model[i]) && std::isfinite(model[i + 1])) {
            report.FittedSignChange =
                fitmodel::ModelSignChange(problem, temperatures[i], temperatures[i + 1]);
        }
    }
}

// With sigma given, a reduced chi-square far from 1 says the sigma or the model is off.
void WarnOfChiSquare(FitReport &report, const Problem &problem, const MeasuredData &data,
                     const FitOptions &options, const std::string &carrierReason) {
    if (!report.HasSigma || !report.Converged() ||
        (report.ReducedChiSquare <= kHighReducedChiSquare &&
         report.ReducedChiSquare >= kLowReducedChiSquare)) {
        return;
    }
    std::string warning =
        "the reduced chi-square " + Number6(report.ReducedChiSquare) + " is far from 1 (" +
        (report.ReducedChiSquare > kHighReducedChiSquare ? "above 10" : "below 0.1") +
        "): the sigma or the model is off";
    if (!options.Carrier && data.HasDensity) {
        warning += ". " + OtherCarrierHint(problem.Carrier, carrierReason);
    }
    report.Warnings.push_back({WarningKind::FitChiSquareFarFromOne, warning});
}

// Every dopant parameter, and the transport's when transport is compared (else those named),
// with its value, standard error from the covariance at the final position (scaled by the
// reduced chi-square unless every sigma was given) and why it is not determined; the
// correlations of the fitted ones; the fitted inputs when the fit converged.
void AddParameters(FitReport &report, Problem &problem, const RunInputs &inputs,
                   const FitOptions &options, const std::vector<FitParameterId> &all,
                   const std::vector<FitParameterId> &extras, const Compared &compared,
                   const std::vector<FitParameterId> &held, const gsl_vector *x) {
    const std::size_t n = problem.Compared.size();
    const std::size_t p = problem.Free.size();
    // Covariance (J^T J)^-1 of the solver's variables at the final position, from a Jacobian
    // of its own (the workspace's may belong to an earlier position after a rejected step).
    // Columns without influence are left out by the pivoted QR and come back as zero rows.
    std::unique_ptr<gsl_matrix, MatrixDeleter> jacobian(gsl_matrix_alloc(n, p));
    fitmodel::Jacobian(x, &problem, jacobian.get());
    std::unique_ptr<gsl_matrix, MatrixDeleter> covariance(gsl_matrix_alloc(p, p));
    gsl_multifit_nlinear_covar(jacobian.get(), 1.4901161193847656e-08, covariance.get());
    const double scale = report.CovarianceScaled ? report.ReducedChiSquare : 1.0;

    report.Fitted = inputs;
    std::vector<double> error(p, 0); // of the solver's variable
    std::vector<bool> determined(p, false);
    for (std::size_t k = 0; k < p; ++k) {
        const double variance = gsl_matrix_get(covariance.get(), k, k) * scale;
        determined[k] = variance > 0 && std::isfinite(variance);
        error[k] = determined[k] ? std::sqrt(variance) : 0;
    }
    std::vector<FitParameterId> listed = all;
    for (const FitParameterId id : extras) {
        if (report.Transport || std::find(options.Free.begin(), options.Free.end(),
                                          FitParameterName(id)) != options.Free.end()) {
            listed.push_back(id);
        }
    }
    for (const FitParameterId id : listed) {
        FitParameterResult result;
        result.Name = FitParameterName(id);
        result.Initial = id.IsDopant()
                             ? ParseNumber(TextOf(report.Fitted, id))
                             : fitmodel::ParameterOf(problem.Start, problem.StartTrial, id);
        result.Value = result.Initial;
        const auto position = std::find(problem.Free.begin(), problem.Free.end(), id);
        if (position != problem.Free.end()) {
            const auto k = static_cast<std::size_t>(position - problem.Free.begin());
            result.Free = true;
            result.Value = fitmodel::ValueAt(id, gsl_vector_get(x, k));
            result.Determined = determined[k];
            if (determined[k]) {
                result.StdErr = id.IsLogarithmic() ? result.Value * error[k] : error[k];
            } else {
                result.Reason = "it has no influence of its own on the " + compared.Text +
                                " at the fitted values";
            }
            // Only a converged fit hands its values on; the position of one that was stopped
            // may be no number at all.
            if (report.Converged() && id.IsDopant()) {
                TextOf(report.Fitted, id) = FormatShortest(result.Value);
            }
        } else if (std::find(held.begin(), held.end(), id) != held.end()) {
            result.Free = true;
            result.Held = true;
            result.Determined = false;
            result.Reason = compared.HeldReason(problem, id);
        }
        report.Parameters.push_back(result);
    }
    // The solver varies the logarithm of most parameters: d value = value d x.
    std::vector<double> slope(p, 1);
    for (std::size_t k = 0; k < p; ++k) {
        report.CovarianceNames.push_back(FitParameterName(problem.Free[k]));
        if (problem.Free[k].IsLogarithmic()) {
            slope[k] = fitmodel::ValueAt(problem.Free[k], gsl_vector_get(x, k));
        }
    }
    report.Covariance.assign(p * p, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b) {
            if (determined[a] && determined[b]) {
                report.Covariance[a * p + b] =
                    gsl_matrix_get(covariance.get(), a, b) * scale * slope[a] * slope[b];
            }
        }
    }
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = a + 1; b < p; ++b) {
            if (!determined[a] || !determined[b]) {
                continue;
            }
            const double c = gsl_matrix_get(covariance.get(), a, b) * scale / (error[a] * error[b]);
            if (std::fabs(c) >= 0.1) {
                report.Correlations.push_back(
                    {FitParameterName(problem.Free[a]), FitParameterName(problem.Free[b]), c});
            }
        }
    }
}

} // namespace

FitReport FitMeasuredData(const RunInputs &inputs, const MeasuredData &data,
                          const FitOptions &options) {
    SwitchGslAbortOff();
    Problem problem;
    ReadRunInputs(problem.Start, inputs);
    problem.Statistics = inputs.Statistics;
    problem.HallFactor = options.HallFactor;
    if (!(options.HallFactor > 0) || !std::isfinite(options.HallFactor)) {
        throw FitError("The Hall factor must be a positive number");
    }
    // The transport's start: the Hall factors of the options, the rest as the model has it.
    ReadStart(problem, options);
    // A fit of a density alone compares no transport (and stays as it always was).
    const bool transport = !data.Columns.empty();

    const std::vector<FitParameterId> all = FitParametersOf(inputs);
    const std::vector<FitParameterId> extras = FitTransportParameters();
    ChooseFreeParameters(problem, inputs, options, all, extras);
    CheckSigmaIsAbsolute(data);
    const SampleType startType = DecideType(problem.Start);
    const std::string carrierReason = ChooseCarrier(problem, data, options, startType);

    // The transport model of rho, R_H, n_H and mu_H.
    if (transport) {
        try {
            problem.Setup.emplace(options.Material, inputs, options.Transport, options.Definition);
        } catch (const transport::TransportError &error) {
            throw FitError(error.what());
        }
    }

    Compared compared;
    compared.Text = transport ? std::string("measured quantities")
                              : std::string(FitCarrierName(problem.Carrier)) + " density";
    compared.Quantities = AddComparisons(problem, data, options);
    CheckPointCount(problem, options);
    // Each of the steps before the first iteration evaluates every point: on a long run a
    // cancel must not wait for all of them.
    const auto cancelled = [&options] { return options.Cancel && options.Cancel->load(); };
    const auto cancelledReport = [&] {
        FitReport report = StartReport(problem, data, compared, carrierReason);
        report.Status = FitStatus::Cancelled;
        report.Message = "cancelled";
        return report;
    };
    compared.StartRecords = CheckStart(problem);
    if (cancelled()) {
        return cancelledReport();
    }
    const std::vector<FitParameterId> held = HoldWithoutInfluence(problem, compared);
    if (cancelled()) {
        return cancelledReport();
    }
    const std::size_t n = problem.Compared.size();
    const std::size_t p = problem.Free.size();

    FitReport report = StartReport(problem, data, compared, carrierReason);

    gsl_multifit_nlinear_fdf fdf;
    fdf.f = fitmodel::Residuals;
    fdf.df = fitmodel::Jacobian;
    fdf.fvv = nullptr;
    fdf.n = n;
    fdf.p = p;
    fdf.params = &problem;
    gsl_multifit_nlinear_parameters parameters = gsl_multifit_nlinear_default_parameters();
    parameters.trs = gsl_multifit_nlinear_trs_lm;
    if (transport) {
        // Marquardt's scaling, by the Jacobian's columns at each step rather than their
        // largest so far (More's): the mobility factors, dT and the dopants move the residuals
        // on scales that change as the fit goes, and on the synthetic Hall runs it takes a
        // third fewer evaluations (p-Ge with dT free: 9 instead of 25). A density alone keeps
        // More's, and its fits stay as they were.
        parameters.scale = gsl_multifit_nlinear_scale_marquardt;
    }
    std::unique_ptr<gsl_multifit_nlinear_workspace, WorkspaceDeleter> workspace(
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, n, p));
    std::unique_ptr<gsl_vector, VectorDeleter> start(gsl_vector_alloc(p));
    for (std::size_t k = 0; k < p; ++k) {
        gsl_vector_set(start.get(), k,
                       fitmodel::PositionOf(problem.Free[k],
                                            fitmodel::ParameterOf(problem.Start, problem.StartTrial,
                                                                  problem.Free[k])));
    }
    gsl_multifit_nlinear_init(start.get(), &fdf, workspace.get());
    if (cancelled()) {
        return cancelledReport();
    }

    Iterate(workspace.get(), problem, options, report);
    if (data.HasDensity) {
        AddStartHint(report, problem, startType, options, carrierReason);
    }
    report.Iterations = gsl_multifit_nlinear_niter(workspace.get());
    report.FunctionEvaluations = fdf.nevalf;
    report.JacobianEvaluations = fdf.nevaldf;

    const gsl_vector *x = gsl_multifit_nlinear_position(workspace.get());
    AddPoints(report, problem, x);
    AddSignChanges(report, problem);
    WarnOfChiSquare(report, problem, data, options, carrierReason);
    AddParameters(report, problem, inputs, options, all, extras, compared, held, x);
    return report;
}

namespace detail {

FitModelProbe ProbeFitModel(const RunInputs &inputs, const MeasuredData &data,
                            const FitOptions &options) {
    Problem problem;
    ReadRunInputs(problem.Start, inputs);
    problem.Statistics = inputs.Statistics;
    problem.HallFactor = options.HallFactor;
    ReadStart(problem, options);
    for (const std::string &name : options.Free) {
        const std::optional<FitParameterId> id = ParseFitParameterName(name);
        if (!id) {
            throw FitError("No parameter " + name);
        }
        problem.Free.push_back(*id);
    }
    if (problem.Free.empty()) {
        throw FitError("No free parameter");
    }
    problem.Carrier = options.Carrier.value_or(FitCarrier::Electron);
    if (!data.Columns.empty()) {
        problem.Setup.emplace(options.Material, inputs, options.Transport, options.Definition);
    }
    AddComparisons(problem, data, options);
    problem.Work = problem.Start;
    problem.Trial = problem.StartTrial;
    std::unique_ptr<gsl_vector, VectorDeleter> x(gsl_vector_alloc(problem.Free.size()));
    for (std::size_t k = 0; k < problem.Free.size(); ++k) {
        gsl_vector_set(x.get(), k,
                       fitmodel::PositionOf(problem.Free[k],
                                            fitmodel::ParameterOf(problem.Start, problem.StartTrial,
                                                                  problem.Free[k])));
    }
    fitmodel::ComputeRecords(problem, x.get());
    FitModelProbe probe;
    for (const Comparison &comparison : problem.Compared) {
        const double value = fitmodel::ModelValue(problem, comparison);
        probe.Values.push_back(fitmodel::IsLogarithmic(comparison.Quantity) ? std::log(value)
                                                                            : value);
    }
    probe.Derivatives = fitmodel::DerivativeRows(problem);
    return probe;
}

} // namespace detail

std::string FormatFitReport(const FitReport &report) {
    std::string text;
    char line[256];
    const char *state = report.Converged() ? "converged" : "did not converge";
    if (report.Status == FitStatus::Cancelled) {
        state = "cancelled";
    }
    text += std::string("Fit ") + state + ": " + report.Message + "\n";
    if (!report.CarrierReason.empty()) {
        text += std::string("Carrier: ") + FitCarrierName(report.Carrier) + ", " +
                report.CarrierReason +
                "; the measured densities do not tell electrons from holes (--carrier chooses)\n";
    }
    const std::size_t points = report.Points.size();
    double low = 0, high = 0;
    if (points > 0) {
        low = high = report.Points.front().Temperature;
        for (const FitPoint &point : report.Points) {
            low = std::min(low, point.Temperature);
            high = std::max(high, point.Temperature);
        }
    }
    const char *statistics =
        report.Statistics == CarrierStatistics::FermiDirac ? "Fermi-Dirac" : "Boltzmann";
    if (!report.Transport) {
        std::snprintf(
            line, sizeof line, "Compared: %s density / Hall factor %s, %s statistics, %s\n",
            FitCarrierName(report.Carrier), Number6(report.HallFactor).c_str(), statistics,
            report.HasSigma ? "weights from the sigma column"
                            : "unit weights (errors scaled by the reduced chi-square)");
        text += line;
    } else {
        // Each quantity with where its weights came from.
        std::string compared;
        for (const FitQuantityUse &use : report.Quantities) {
            compared += compared.empty() ? "Compared: " : "; ";
            if (use.Quantity == FitQuantity::Density) {
                compared += std::string(FitCarrierName(report.Carrier)) +
                            " density / Hall factor " + Number6(report.HallFactor) +
                            (use.SigmaGiven ? " (sigma from the file)"
                                            : " (weights assumed: w = 1 in its logarithm)");
            } else if (use.Quantity == FitQuantity::HallCoefficient) {
                compared += use.SigmaGiven ? "R_H (sigma from the file)"
                                           : "R_H (weights assumed: sigma = 5 % of |R_H|, at "
                                             "least 1 % of the largest |R_H|)";
            } else {
                const std::string name = FitQuantityName(use.Quantity);
                compared +=
                    name + (use.SigmaGiven ? " (sigma from the file)"
                                           : " (weights assumed: w = 0.02 in ln " + name + ")");
            }
        }
        text += compared + "; " + statistics + " statistics\n";
        text += "Transport: " + report.TransportDescription + "\n";
    }
    std::snprintf(line, sizeof line,
                  "Iterations: %zu   function evaluations: %zu   Jacobian evaluations: %zu\n",
                  report.Iterations, report.FunctionEvaluations, report.JacobianEvaluations);
    text += line;
    if (!report.Transport) {
        std::snprintf(
            line, sizeof line,
            "Points: %zu (%s K to %s K)   free parameters: %zu   degrees of freedom: %zu\n", points,
            Number6(low).c_str(), Number6(high).c_str(), report.FreeCount,
            points - report.FreeCount);
    } else {
        std::string names;
        for (std::size_t k = 0; k < report.Quantities.size(); ++k) {
            names += (k == 0 ? "" : k + 1 == report.Quantities.size() ? " and " : ", ");
            names += FitQuantityName(report.Quantities[k].Quantity);
        }
        std::snprintf(line, sizeof line,
                      "Points: %zu (%s at %zu temperatures, %s K to %s K)   free parameters: %zu   "
                      "degrees of freedom: %zu\n",
                      points, names.c_str(), report.Temperatures, Number6(low).c_str(),
                      Number6(high).c_str(), report.FreeCount, points - report.FreeCount);
    }
    text += line;
    std::snprintf(line, sizeof line, "Chi-square: %s   reduced chi-square: %s\n",
                  Number6(report.ChiSquare).c_str(), Number6(report.ReducedChiSquare).c_str());
    text += line;
    if (!report.Transport) {
        text += report.CovarianceScaled
                    ? "Standard errors: the covariance scaled by the reduced chi-square (no sigma "
                      "column)\n"
                    : "Standard errors: the covariance as it is, not scaled (sigma taken as the "
                      "absolute uncertainty)\n";
    } else if (report.CovarianceScaled) {
        std::string assumed;
        for (const FitQuantityUse &use : report.Quantities) {
            if (!use.SigmaGiven) {
                assumed +=
                    (assumed.empty() ? "" : ", ") + std::string(FitQuantityName(use.Quantity));
            }
        }
        text += "Standard errors: the covariance scaled by the reduced chi-square (weights "
                "assumed for " +
                assumed + ")\n";
    } else {
        text += "Standard errors: the covariance as it is, not scaled (every quantity has its "
                "sigma, taken as the absolute uncertainty)\n";
    }
    for (const Warning &warning : report.Warnings) {
        text += "Warning: " + warning.Message + "\n";
    }
    if (report.MeasuredSignChange || report.FittedSignChange) {
        const auto at = [](const std::optional<double> &t) {
            return t ? "at " + Number6(*t) + " K" : std::string("nowhere between the points");
        };
        text += "R_H changes sign: measured " + at(report.MeasuredSignChange) + ", fitted " +
                at(report.FittedSignChange) + "\n";
    }
    text += "\nParameter  Value              Std. error         (%)         Start\n";
    for (const FitParameterResult &parameter : report.Parameters) {
        const char *unit = parameter.Unit();
        std::string value = WithUnit(parameter.Value, unit);
        std::string error;
        std::string percent;
        if (!parameter.Free) {
            error = "fixed";
        } else if (!parameter.Determined) {
            error = "not determined";
        } else {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "+- %.3g", *parameter.StdErr);
            error = buffer;
            // A share of the value only for what is fitted as its logarithm (never 0).
            if (ParseFitParameterName(parameter.Name)->IsLogarithmic()) {
                std::snprintf(buffer, sizeof buffer, "(%.3g %%)",
                              100 * *parameter.StdErr / parameter.Value);
                percent = buffer;
            }
        }
        std::snprintf(line, sizeof line, "%-10s %-18s %-18s %-11s %s\n", parameter.Name.c_str(),
                      value.c_str(), error.c_str(), percent.c_str(),
                      WithUnit(parameter.Initial, unit).c_str());
        text += line;
    }
    bool first = true;
    for (const FitParameterResult &parameter : report.Parameters) {
        if (parameter.Free && !parameter.Determined && !parameter.Reason.empty()) {
            text += first ? "\n" : "";
            first = false;
            text += parameter.Name +
                    (parameter.Held ? " held at its start value, not determined: "
                                    : " not determined: ") +
                    parameter.Reason + "\n";
        }
    }
    if (!report.Correlations.empty()) {
        text += "\nCorrelations (|c| >= 0.1):\n";
        for (const FitCorrelation &c : report.Correlations) {
            std::snprintf(line, sizeof line, "  %-5s %-5s %+.3f\n", c.A.c_str(), c.B.c_str(),
                          c.Value);
            text += line;
        }
    }
    return text;
}

} // namespace veltrane
