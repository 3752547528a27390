#include "fit/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_sf_fermi_dirac.h>
#include <gsl/gsl_vector.h>

#include "io/numtext.h"
#include "physics/bandmodel.h"
#include "physics/fermidirac.h"

namespace veltrane {

namespace {

using C = PhysicalConstants;

// Where a free parameter can lie for a dopant at all. A fit that drives one beyond these is
// chasing a density that no physical value reaches (the saturation density of a fully ionised
// donor, say), and more iterations would only run further off.
constexpr double kMinDensity = 1;    // cm^-3
constexpr double kMaxDensity = 1e24; // cm^-3, above any solid's atom density
constexpr double kMinEnergy = 1e-3;  // meV, far below kT at 1 K
constexpr double kMaxEnergy = 1e4;   // meV, above any band gap

// A residual for a model density that is zero or not finite: large enough that the trust
// region rejects the step, small enough that its square and sum stay finite.
constexpr double kUnusableResidual = 1e100;

// A free parameter whose change by a factor of e changes the compared density by less than
// this share at every point has no influence that any measurement resolves. Left free, the
// solver's scaling would blow its tiny column up and send it off to infinity in one step.
constexpr double kNoInfluence = 1e-6;

// A reduced chi-square beyond these, with sigma given, says the sigma or the model is off.
constexpr double kHighReducedChiSquare = 10;
constexpr double kLowReducedChiSquare = 0.1;

// Below this, a sigma column cannot be an absolute uncertainty of densities above
// kSigmaDensityFloor (cm^-3): it is a relative one.
constexpr double kSigmaFloor = 1;
constexpr double kSigmaDensityFloor = 1e6;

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

// Sets one parameter (cm^-3 or meV) in the state by the very operations ReadRunInputs applies
// to its text, so that a run of the fitted texts computes what the fit computed.
void SetParameter(CalculationState &state, FitParameterId id, double value) {
    switch (id.What) {
    case FitParameterId::DonorDensity:
        SetDonorDensity(state, id.Index, value);
        break;
    case FitParameterId::DonorEnergy:
        state.DonorEnergy[id.Index] = value * C::ElementaryCharge * 0.001;
        break;
    case FitParameterId::AcceptorDensity:
        SetAcceptorDensity(state, id.Index, value);
        break;
    case FitParameterId::AcceptorEnergy:
        state.AcceptorEnergy[id.Index] = value * C::ElementaryCharge * 0.001;
        break;
    }
}

void SumTotals(CalculationState &state) {
    state.DonorTotal = 0;
    for (const double density : state.DonorDensity) {
        state.DonorTotal += density;
    }
    state.AcceptorTotal = 0;
    for (const double density : state.AcceptorDensity) {
        state.AcceptorTotal += density;
    }
}

double ParameterOf(const CalculationState &state, FitParameterId id) {
    switch (id.What) {
    case FitParameterId::DonorDensity:
        return state.DonorDensity[id.Index] / 1000000;
    case FitParameterId::DonorEnergy:
        return state.DonorEnergy[id.Index] / (C::ElementaryCharge * 0.001);
    case FitParameterId::AcceptorDensity:
        return state.AcceptorDensity[id.Index] / 1000000;
    case FitParameterId::AcceptorEnergy:
        return state.AcceptorEnergy[id.Index] / (C::ElementaryCharge * 0.001);
    }
    return 0;
}

// Every kind of sample searches the neutral level: the type only picks the search.
SampleType SearchType(FitCarrier carrier) {
    return carrier == FitCarrier::Electron ? SampleType::NType : SampleType::PType;
}

double CarrierDensity(const ResultRecord &record, FitCarrier carrier) {
    return carrier == FitCarrier::Electron ? record.ElectronDensity : record.HoleDensity;
}

// s = f (1 - f) for the logistic f = h / (1 + h), without overflow for any h >= 0.
double LogisticSlope(double h) {
    if (h > 1) {
        const double inverse = 1 / h;
        return inverse / ((1 + inverse) * (1 + inverse));
    }
    return h / ((1 + h) * (1 + h));
}

double LogisticOf(double h) {
    return h > 1 ? 1 / (1 + 1 / h) : h / (1 + h);
}

// F_-1/2(eta) / F_1/2(eta): the density's slope against its level over the density itself.
// Both are e^eta below -40, where FermiDiracHalf returns e^eta.
double HalfSlopeRatio(double eta) {
    if (eta < -40) {
        return 1;
    }
    gsl_sf_result minusHalf;
    if (gsl_sf_fermi_dirac_mhalf_e(eta, &minusHalf) != GSL_SUCCESS) {
        return std::nan("");
    }
    return minusHalf.val / FermiDiracHalf(eta);
}

// What a fit works on: the start state, the free parameters and the points.
struct Problem {
    CalculationState Start;
    CarrierStatistics Statistics;
    FitCarrier Carrier;
    double HallFactor;
    std::vector<FitParameterId> Free;
    std::vector<MeasuredPoint> Points;
    std::vector<double> Weights; // w_i
    CalculationState Work;       // the state at the latest trial parameters
    // The records of the latest residuals and where they were computed: the solver asks for
    // the Jacobian where it last evaluated the residuals, at an accepted step.
    std::vector<double> RecordsAt;
    std::vector<ResultRecord> Records;
    // The derivatives of the records' densities by the free parameters (row by row), when
    // they were computed for the records: the start's, which the solver asks for first.
    std::vector<std::vector<double>> Derivatives;

    bool RecordsAre(const gsl_vector *x) const {
        if (RecordsAt.size() != x->size) {
            return false;
        }
        for (std::size_t k = 0; k < x->size; ++k) {
            if (RecordsAt[k] != gsl_vector_get(x, k)) {
                return false;
            }
        }
        return true;
    }

    void Load(const gsl_vector *x) {
        for (std::size_t k = 0; k < Free.size(); ++k) {
            SetParameter(Work, Free[k], std::exp(gsl_vector_get(x, k)));
        }
        SumTotals(Work);
    }
};

// Computes the records at x, unless they are the latest.
void ComputeRecords(Problem &problem, const gsl_vector *x) {
    problem.Load(x);
    if (problem.RecordsAre(x)) {
        return;
    }
    problem.Derivatives.clear();
    problem.Records.resize(problem.Points.size());
    for (std::size_t i = 0; i < problem.Points.size(); ++i) {
        problem.Records[i] = ComputeRecord(problem.Work, SearchType(problem.Carrier),
                                           problem.Statistics, problem.Points[i].Temperature);
    }
    problem.RecordsAt.resize(x->size);
    for (std::size_t k = 0; k < x->size; ++k) {
        problem.RecordsAt[k] = gsl_vector_get(x, k);
    }
}

int Residuals(const gsl_vector *x, void *data, gsl_vector *f) {
    Problem &problem = *static_cast<Problem *>(data);
    ComputeRecords(problem, x);
    for (std::size_t i = 0; i < problem.Points.size(); ++i) {
        const double model =
            CarrierDensity(problem.Records[i], problem.Carrier) / problem.HallFactor;
        double r = (std::log(model) - std::log(problem.Points[i].Density)) / problem.Weights[i];
        if (!std::isfinite(r)) {
            r = kUnusableResidual;
        }
        gsl_vector_set(f, i, r);
    }
    return GSL_SUCCESS;
}

int Jacobian(const gsl_vector *x, void *data, gsl_matrix *jacobian) {
    Problem &problem = *static_cast<Problem *>(data);
    ComputeRecords(problem, x);
    for (std::size_t i = 0; i < problem.Points.size(); ++i) {
        const std::vector<double> row =
            problem.Derivatives.empty()
                ? detail::FitLogDerivatives(problem.Work, problem.Statistics, problem.Carrier,
                                            problem.Free, problem.Records[i])
                : problem.Derivatives[i];
        for (std::size_t k = 0; k < row.size(); ++k) {
            const double d = row[k] / problem.Weights[i];
            gsl_matrix_set(jacobian, i, k, std::isfinite(d) ? d : 0.0);
        }
    }
    return GSL_SUCCESS;
}

struct Limits {
    double Low, High;
    const char *Unit;
};

Limits LimitsOf(FitParameterId id) {
    return IsDensity(id) ? Limits{kMinDensity, kMaxDensity, "cm^-3"}
                         : Limits{kMinEnergy, kMaxEnergy, "meV"};
}

std::string Number6(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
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

// Why a parameter without influence has none, from the occupancy of its dopant at the points.
std::string NoInfluenceReason(const CalculationState &state, FitParameterId id,
                              const std::vector<ResultRecord> &records, FitCarrier carrier) {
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
    const std::string density = std::string(FitCarrierName(carrier)) + " density";
    if (full && !IsDensity(id)) {
        return dopant + " is fully ionised at every measured temperature, so its energy does " +
               "not change the " + density;
    }
    if (none) {
        return dopant + " is neutral at every measured temperature, so its " + what +
               " does not change the " + density;
    }
    return "a change by a factor of e changes the " + density +
           " by less than 1e-6 of itself at every measured temperature";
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

std::string FitParameterName(FitParameterId id) {
    static constexpr const char *kPrefixes[] = {"Nd", "Ed", "Na", "Ea"};
    return kPrefixes[id.What] + std::to_string(id.Index + 1);
}

std::optional<FitParameterId> ParseFitParameterName(std::string_view name) {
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

namespace detail {

std::vector<double> FitLogDerivatives(const CalculationState &state, CarrierStatistics statistics,
                                      FitCarrier carrier, const std::vector<FitParameterId> &ids,
                                      const ResultRecord &record) {
    const double temperature = record.Temperature;
    const BandEdges bands = BandsAt(state, temperature);
    const double kt = C::BoltzmannConstant * temperature;
    const double level = record.FermiLevel * C::ElementaryCharge;
    const double n = record.ElectronDensity * 1000000;
    const double p = record.HoleDensity * 1000000;
    // kT dn/dEf and -kT dp/dEf: the densities themselves under Boltzmann statistics.
    double electronSlope = n;
    double holeSlope = p;
    if (statistics == CarrierStatistics::FermiDirac) {
        electronSlope = n * HalfSlopeRatio((level - bands.BandGap) / kt);
        holeSlope = p * HalfSlopeRatio(-level / kt);
    }
    // Q = p + Nd+ - n - Na-; S = -kT dQ/dEf > 0.
    const std::size_t donors = state.DonorDensity.size();
    const std::size_t acceptors = state.AcceptorDensity.size();
    std::vector<double> donorShare(donors), donorSlope(donors);
    std::vector<double> acceptorShare(acceptors), acceptorSlope(acceptors);
    double slope = electronSlope + holeSlope;
    for (std::size_t i = 0; i < donors; ++i) {
        const double h =
            0.5 * std::exp((bands.BandGap - level - state.DonorEnergy[i]) / kt); // f = h/(h+1)
        donorShare[i] = LogisticOf(h);
        donorSlope[i] = LogisticSlope(h);
        slope += state.DonorDensity[i] * donorSlope[i];
    }
    for (std::size_t j = 0; j < acceptors; ++j) {
        const double a = 4 * std::exp((state.AcceptorEnergy[j] - level) / kt); // g = 1/(1+a)
        acceptorShare[j] = LogisticOf(1 / a);
        acceptorSlope[j] = LogisticSlope(a);
        slope += state.AcceptorDensity[j] * acceptorSlope[j];
    }
    // d ln c / dtheta = (kT dln c/dEf) (dQ/dtheta) / S, with kT dln n/dEf = electronSlope / n.
    const double levelFactor = carrier == FitCarrier::Electron ? electronSlope / n : -holeSlope / p;
    std::vector<double> derivatives;
    derivatives.reserve(ids.size());
    for (const FitParameterId id : ids) {
        double dq = 0; // dQ / d ln(parameter)
        const std::size_t k = id.Index;
        switch (id.What) {
        case FitParameterId::DonorDensity:
            dq = state.DonorDensity[k] * donorShare[k];
            break;
        case FitParameterId::DonorEnergy:
            dq = -state.DonorDensity[k] * donorSlope[k] * state.DonorEnergy[k] / kt;
            break;
        case FitParameterId::AcceptorDensity:
            dq = -state.AcceptorDensity[k] * acceptorShare[k];
            break;
        case FitParameterId::AcceptorEnergy:
            dq = state.AcceptorDensity[k] * acceptorSlope[k] * state.AcceptorEnergy[k] / kt;
            break;
        }
        derivatives.push_back(levelFactor * dq / slope);
    }
    return derivatives;
}

} // namespace detail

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

namespace {

// The free parameters named in `options`, in report order (the order of `all`), each checked
// against the input's dopants and its start value.
std::vector<FitParameterId> FreeParameters(const RunInputs &inputs,
                                           const std::vector<FitParameterId> &all,
                                           const CalculationState &start,
                                           const FitOptions &options) {
    std::vector<FitParameterId> free;
    for (const std::string &name : options.Free) {
        const std::optional<FitParameterId> id = ParseFitParameterName(name);
        if (!id || std::find(all.begin(), all.end(), *id) == all.end()) {
            throw FitError("No parameter " + name + " to fit: the input has " +
                           DescribeDopants(inputs) +
                           " (parameters Nd1, Ed1, ... for donors, Na1, Ea1, ... for acceptors)");
        }
        if (std::find(free.begin(), free.end(), *id) != free.end()) {
            throw FitError(name + " is named twice among the free parameters");
        }
        if (!(ParameterOf(start, *id) > 0)) {
            throw FitError(name +
                           " must start from a positive value: it is fitted as its logarithm");
        }
        free.push_back(*id);
    }
    if (free.empty()) {
        throw FitError("No free parameter: name at least one (Nd1, Ed1, Na1, ...)");
    }
    // Report order, whatever the order named.
    std::sort(free.begin(), free.end(), [&](FitParameterId a, FitParameterId b) {
        return std::find(all.begin(), all.end(), a) < std::find(all.begin(), all.end(), b);
    });
    return free;
}

// A sigma column of relative uncertainties (0.03 for 3 %) would weigh every point a million
// times too heavily, and the fit would look excellent.
void CheckSigmaIsAbsolute(const MeasuredData &data) {
    if (data.HasSigma && !data.Points.empty()) {
        double largest = 0;
        bool small = true;
        for (const MeasuredPoint &point : data.Points) {
            small = small && point.Sigma < kSigmaFloor;
            largest = std::max(largest, point.Density);
        }
        if (small && largest > kSigmaDensityFloor) {
            throw FitError("Every sigma is below 1 cm^-3 while the densities reach " +
                           Number6(largest) +
                           " cm^-3: \u03c3 is the absolute uncertainty, in cm^-3");
        }
    }
}

// The carrier compared. A measured density alone does not say whether it counts electrons or
// holes, so without a carrier named the start values' majority decides, and the report says
// so: the reason returned, empty when the carrier was named.
std::string ChooseCarrier(Problem &problem, SampleType startType, const FitOptions &options) {
    std::string carrierReason;
    if (options.Carrier) {
        problem.Carrier = *options.Carrier;
    } else {
        switch (startType) {
        case SampleType::NType:
            problem.Carrier = FitCarrier::Electron;
            carrierReason = "the majority carrier of the start values (" +
                            DescribeTotals(problem.Start, "above") + ")";
            break;
        case SampleType::PType:
            problem.Carrier = FitCarrier::Hole;
            carrierReason = "the majority carrier of the start values (" +
                            DescribeTotals(problem.Start, "below") + ")";
            break;
        case SampleType::Intrinsic:
            throw FitError("The start values have equal donor and acceptor totals: say which "
                           "carrier was measured (electron or hole)");
        }
    }
    return carrierReason;
}

// The points within the temperature range and their weights; enough of them for the free
// parameters.
void TakePointsInRange(Problem &problem, const MeasuredData &data, const FitOptions &options) {
    for (const MeasuredPoint &point : data.Points) {
        if ((options.MinTemperature && point.Temperature < *options.MinTemperature) ||
            (options.MaxTemperature && point.Temperature > *options.MaxTemperature)) {
            continue;
        }
        problem.Points.push_back(point);
        problem.Weights.push_back(data.HasSigma ? point.Sigma / point.Density : 1.0);
    }
    const std::size_t n = problem.Points.size();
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

// The start must compute every density the points need. The records are those of the
// solver's first evaluation (the parameters as exp of their logarithms), which reuses them
// unless a parameter is held below: a long fit computes them once before Ctrl+C is read.
// Returns the start's records.
std::vector<ResultRecord> CheckStart(Problem &problem) {
    const std::size_t n = problem.Points.size();
    const std::size_t p = problem.Free.size();
    problem.Work = problem.Start;
    {
        std::unique_ptr<gsl_vector, VectorDeleter> named(gsl_vector_alloc(p));
        for (std::size_t k = 0; k < p; ++k) {
            gsl_vector_set(named.get(), k, std::log(ParameterOf(problem.Start, problem.Free[k])));
        }
        ComputeRecords(problem, named.get());
    }
    std::vector<ResultRecord> startRecords = problem.Records;
    for (std::size_t i = 0; i < n; ++i) {
        const double model = CarrierDensity(startRecords[i], problem.Carrier);
        if (!(model > 0) || !std::isfinite(model)) {
            throw FitError("At T = " + Number6(problem.Points[i].Temperature) +
                           " K the start values give " + (model == 0 ? "no " : "no usable ") +
                           FitCarrierName(problem.Carrier) + " density (" + Number6(model) +
                           " cm^-3): start closer or leave the point out with the "
                           "temperature range");
        }
    }
    return startRecords;
}

// Free parameters without influence at the start are held there; the others are fitted.
// Returns the held ones; problem.Free keeps the fitted ones.
std::vector<FitParameterId> HoldWithoutInfluence(Problem &problem,
                                                 const std::vector<ResultRecord> &startRecords) {
    const std::size_t p = problem.Free.size();
    std::vector<double> influence(p, 0);
    problem.Derivatives.reserve(startRecords.size());
    for (const ResultRecord &record : startRecords) {
        const std::vector<double> &row = problem.Derivatives.emplace_back(detail::FitLogDerivatives(
            problem.Work, problem.Statistics, problem.Carrier, problem.Free, record));
        for (std::size_t k = 0; k < p; ++k) {
            // A derivative that does not compute counts as influence: the solver decides.
            influence[k] = std::isfinite(row[k]) ? std::max(influence[k], std::fabs(row[k]))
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
                       NoInfluenceReason(problem.Start, id, startRecords, problem.Carrier);
        }
        throw FitError(std::string("No free parameter changes the ") +
                       FitCarrierName(problem.Carrier) + " density at the measured temperatures (" +
                       reasons + ")");
    }
    if (!held.empty()) {
        // Held parameters keep their exact start values, as a run of their texts reads them.
        problem.Free = fitted;
        problem.Work = problem.Start;
        problem.RecordsAt.clear();
        problem.Derivatives.clear();
    }
    return held;
}

// The solver's iterations until it converges, fails, runs off, is cancelled or reaches the
// limit: the report's status and message.
void Iterate(gsl_multifit_nlinear_workspace *workspace, const Problem &problem,
             const FitOptions &options, FitReport &report) {
    const std::size_t p = problem.Free.size();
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
            break;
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
            break;
        }
        if (status != GSL_SUCCESS && status != GSL_ENOPROG) {
            report.Message = std::string("the solver failed: ") + gsl_strerror(status);
            break;
        }
        // A free parameter beyond any physical value is chasing an unreachable density.
        const gsl_vector *x = gsl_multifit_nlinear_position(workspace);
        std::optional<std::size_t> runaway;
        for (std::size_t k = 0; k < p && !runaway; ++k) {
            const double value = std::exp(gsl_vector_get(x, k));
            const Limits limits = LimitsOf(problem.Free[k]);
            if (!(value >= limits.Low && value <= limits.High)) {
                runaway = k;
            }
        }
        if (runaway) {
            const Limits limits = LimitsOf(problem.Free[*runaway]);
            const double value = std::exp(gsl_vector_get(x, *runaway));
            report.Status = FitStatus::Unreachable;
            report.Message = FitParameterName(problem.Free[*runaway]) +
                             (std::isfinite(value) && value > 0
                                  ? " ran off to " + Number6(value) + " " + limits.Unit
                                  : std::string(" ran off without bound")) +
                             ", beyond any dopant's (" + Number6(limits.Low) + " to " +
                             Number6(limits.High) + " " + limits.Unit +
                             "): no value of the free parameters reaches the measured "
                             "densities (or this one hardly changes them)";
            break;
        }
        int info = 0;
        if (gsl_multifit_nlinear_test(kStepTolerance, kGradientTolerance, kChiSquareTolerance,
                                      &info, workspace) == GSL_SUCCESS) {
            report.Status = FitStatus::Converged;
            report.Message = StopReason(info);
            break;
        }
    }
}

// The common cause of a fit that trips at once, added to the message of one that did not
// converge: start values on the other side of compensation than the carrier compared.
void AddStartHint(FitReport &report, const Problem &problem, SampleType startType,
                  const FitOptions &options, const std::string &carrierReason) {
    if (report.Status == FitStatus::NotConverged || report.Status == FitStatus::Unreachable) {
        const bool minority =
            (problem.Carrier == FitCarrier::Electron && startType == SampleType::PType) ||
            (problem.Carrier == FitCarrier::Hole && startType == SampleType::NType);
        const bool electron = problem.Carrier == FitCarrier::Electron;
        if (minority) {
            report.Message +=
                std::string(". The start values are ") + (electron ? "p-type (" : "n-type (") +
                DescribeTotals(problem.Start, electron ? "below" : "above") + ") but the " +
                FitCarrierName(problem.Carrier) + " density is compared: start with more " +
                (electron ? "donors than acceptors" : "acceptors than donors") +
                ", or compare the " + (electron ? "hole" : "electron") + " density (--carrier " +
                (electron ? "hole" : "electron") + ") if that is what was measured";
        } else if (!options.Carrier) {
            report.Message += ". " + OtherCarrierHint(problem.Carrier, carrierReason);
        }
    }
}

// The summary of the points at the final position `x`: their residuals, chi-square, and the
// warning of a reduced chi-square far from 1.
void SummarisePoints(FitReport &report, Problem &problem, const gsl_vector *x,
                     const MeasuredData &data, const FitOptions &options,
                     const std::string &carrierReason) {
    const std::size_t n = problem.Points.size();
    const std::size_t p = problem.Free.size();
    std::unique_ptr<gsl_vector, VectorDeleter> f(gsl_vector_alloc(n));
    Residuals(x, &problem, f.get());
    report.ChiSquare = 0;
    for (std::size_t i = 0; i < n; ++i) {
        report.ChiSquare += gsl_vector_get(f.get(), i) * gsl_vector_get(f.get(), i);
    }
    const auto dof = static_cast<double>(n - p);
    report.ReducedChiSquare = report.ChiSquare / dof;

    for (std::size_t i = 0; i < n; ++i) {
        const MeasuredPoint &point = problem.Points[i];
        const double model =
            CarrierDensity(problem.Records[i], problem.Carrier) / problem.HallFactor;
        const double residual = std::log(model) - std::log(point.Density);
        report.Points.push_back({point.Temperature, point.Density, data.HasSigma ? point.Sigma : 0,
                                 model, residual, residual / problem.Weights[i]});
    }

    if (data.HasSigma && report.Converged() &&
        (report.ReducedChiSquare > kHighReducedChiSquare ||
         report.ReducedChiSquare < kLowReducedChiSquare)) {
        std::string warning =
            "the reduced chi-square " + Number6(report.ReducedChiSquare) + " is far from 1 (" +
            (report.ReducedChiSquare > kHighReducedChiSquare ? "above 10" : "below 0.1") +
            "): the sigma or the model is off";
        if (!options.Carrier) {
            warning += ". " + OtherCarrierHint(problem.Carrier, carrierReason);
        }
        report.Warnings.push_back({WarningKind::FitChiSquareFarFromOne, warning});
    }
}

// The summary of the parameters at the final position `x` (after SummarisePoints, whose
// reduced chi-square scales the covariance without sigma): every parameter of `all` with its
// value and error, why a free one is undetermined or held, the fitted inputs, and the
// correlations of the free ones.
void SummariseParameters(FitReport &report, Problem &problem, const gsl_vector *x,
                         const RunInputs &inputs, const MeasuredData &data,
                         const std::vector<FitParameterId> &all,
                         const std::vector<FitParameterId> &held,
                         const std::vector<ResultRecord> &startRecords) {
    const std::size_t n = problem.Points.size();
    const std::size_t p = problem.Free.size();
    // Covariance (J^T J)^-1 of the logarithms at the final position, from a Jacobian of its
    // own (the workspace's may belong to an earlier position after a rejected step). Columns
    // without influence are left out by the pivoted QR and come back as zero rows.
    std::unique_ptr<gsl_matrix, MatrixDeleter> jacobian(gsl_matrix_alloc(n, p));
    Jacobian(x, &problem, jacobian.get());
    std::unique_ptr<gsl_matrix, MatrixDeleter> covariance(gsl_matrix_alloc(p, p));
    gsl_multifit_nlinear_covar(jacobian.get(), 1.4901161193847656e-08, covariance.get());
    const double scale = data.HasSigma ? 1.0 : report.ReducedChiSquare;

    report.Fitted = inputs;
    std::vector<double> logError(p, 0);
    std::vector<bool> determined(p, false);
    for (std::size_t k = 0; k < p; ++k) {
        const double variance = gsl_matrix_get(covariance.get(), k, k) * scale;
        determined[k] = variance > 0 && std::isfinite(variance);
        logError[k] = determined[k] ? std::sqrt(variance) : 0;
    }
    for (const FitParameterId id : all) {
        FitParameterResult result;
        result.Name = FitParameterName(id);
        result.Initial = ParseNumber(TextOf(report.Fitted, id));
        result.Value = result.Initial;
        const auto position = std::find(problem.Free.begin(), problem.Free.end(), id);
        if (position != problem.Free.end()) {
            const auto k = static_cast<std::size_t>(position - problem.Free.begin());
            result.Free = true;
            result.Value = std::exp(gsl_vector_get(x, k));
            result.Determined = determined[k];
            if (determined[k]) {
                result.StdErr = result.Value * logError[k];
            } else {
                result.Reason = "it has no influence of its own on the " +
                                std::string(FitCarrierName(problem.Carrier)) +
                                " density at the fitted values";
            }
            // Only a converged fit hands its values on; the position of one that was stopped
            // may be no number at all.
            if (report.Converged()) {
                TextOf(report.Fitted, id) = FormatShortest(result.Value);
            }
        } else if (std::find(held.begin(), held.end(), id) != held.end()) {
            result.Free = true;
            result.Held = true;
            result.Determined = false;
            result.Reason = NoInfluenceReason(problem.Start, id, startRecords, problem.Carrier);
        }
        report.Parameters.push_back(result);
    }
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = a + 1; b < p; ++b) {
            if (!determined[a] || !determined[b]) {
                continue;
            }
            const double c =
                gsl_matrix_get(covariance.get(), a, b) * scale / (logError[a] * logError[b]);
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
    // GSL's default handler aborts; its statuses are read instead. Set once: fits and sweeps
    // on other threads may be reading it.
    static const bool quiet = [] {
        gsl_set_error_handler_off();
        return true;
    }();
    (void)quiet;
    Problem problem;
    ReadRunInputs(problem.Start, inputs);
    problem.Statistics = inputs.Statistics;
    problem.HallFactor = options.HallFactor;
    if (!(options.HallFactor > 0) || !std::isfinite(options.HallFactor)) {
        throw FitError("The Hall factor must be a positive number");
    }
    const std::vector<FitParameterId> all = FitParametersOf(inputs);
    problem.Free = FreeParameters(inputs, all, problem.Start, options);
    CheckSigmaIsAbsolute(data);
    const SampleType startType = DecideType(problem.Start);
    const std::string carrierReason = ChooseCarrier(problem, startType, options);
    TakePointsInRange(problem, data, options);
    const std::vector<ResultRecord> startRecords = CheckStart(problem);
    const std::vector<FitParameterId> held = HoldWithoutInfluence(problem, startRecords);
    const std::size_t n = problem.Points.size();
    const std::size_t p = problem.Free.size();

    FitReport report;
    report.Carrier = problem.Carrier;
    report.CarrierReason = carrierReason;
    report.HallFactor = problem.HallFactor;
    report.Statistics = problem.Statistics;
    report.HasSigma = data.HasSigma;
    report.CovarianceScaled = !data.HasSigma;
    report.FreeCount = p;

    gsl_multifit_nlinear_fdf fdf;
    fdf.f = Residuals;
    fdf.df = Jacobian;
    fdf.fvv = nullptr;
    fdf.n = n;
    fdf.p = p;
    fdf.params = &problem;
    gsl_multifit_nlinear_parameters parameters = gsl_multifit_nlinear_default_parameters();
    parameters.trs = gsl_multifit_nlinear_trs_lm;
    std::unique_ptr<gsl_multifit_nlinear_workspace, WorkspaceDeleter> workspace(
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, n, p));
    std::unique_ptr<gsl_vector, VectorDeleter> start(gsl_vector_alloc(p));
    for (std::size_t k = 0; k < p; ++k) {
        gsl_vector_set(start.get(), k, std::log(ParameterOf(problem.Start, problem.Free[k])));
    }
    gsl_multifit_nlinear_init(start.get(), &fdf, workspace.get());

    Iterate(workspace.get(), problem, options, report);
    AddStartHint(report, problem, startType, options, carrierReason);
    report.Iterations = gsl_multifit_nlinear_niter(workspace.get());
    report.FunctionEvaluations = fdf.nevalf;
    report.JacobianEvaluations = fdf.nevaldf;

    const gsl_vector *x = gsl_multifit_nlinear_position(workspace.get());
    SummarisePoints(report, problem, x, data, options, carrierReason);
    SummariseParameters(report, problem, x, inputs, data, all, held, startRecords);
    return report;
}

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
    std::snprintf(line, sizeof line, "Compared: %s density / Hall factor %s, %s statistics, %s\n",
                  FitCarrierName(report.Carrier), Number6(report.HallFactor).c_str(),
                  report.Statistics == CarrierStatistics::FermiDirac ? "Fermi-Dirac" : "Boltzmann",
                  report.HasSigma ? "weights from the sigma column"
                                  : "unit weights (errors scaled by the reduced chi-square)");
    text += line;
    std::snprintf(line, sizeof line,
                  "Iterations: %zu   function evaluations: %zu   Jacobian evaluations: %zu\n",
                  report.Iterations, report.FunctionEvaluations, report.JacobianEvaluations);
    text += line;
    std::snprintf(line, sizeof line,
                  "Points: %zu (%s K to %s K)   free parameters: %zu   degrees of freedom: %zu\n",
                  points, Number6(low).c_str(), Number6(high).c_str(), report.FreeCount,
                  points - report.FreeCount);
    text += line;
    std::snprintf(line, sizeof line, "Chi-square: %s   reduced chi-square: %s\n",
                  Number6(report.ChiSquare).c_str(), Number6(report.ReducedChiSquare).c_str());
    text += line;
    text += report.CovarianceScaled
                ? "Standard errors: the covariance scaled by the reduced chi-square (no sigma "
                  "column)\n"
                : "Standard errors: the covariance as it is, not scaled (sigma taken as the "
                  "absolute uncertainty)\n";
    for (const Warning &warning : report.Warnings) {
        text += "Warning: " + warning.Message + "\n";
    }
    text += "\nParameter  Value              Std. error         (%)         Start\n";
    for (const FitParameterResult &parameter : report.Parameters) {
        const char *unit = parameter.IsEnergy() ? "meV" : "cm^-3";
        std::string value = Number6(parameter.Value) + " " + unit;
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
            std::snprintf(buffer, sizeof buffer, "(%.3g %%)",
                          100 * *parameter.StdErr / parameter.Value);
            percent = buffer;
        }
        std::snprintf(line, sizeof line, "%-10s %-18s %-18s %-11s %s\n", parameter.Name.c_str(),
                      value.c_str(), error.c_str(), percent.c_str(),
                      (Number6(parameter.Initial) + " " + unit).c_str());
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
