#include "fit/fitmodel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>
#include <gsl/gsl_sf_fermi_dirac.h>

#include "physics/bandmodel.h"
#include "physics/fermidirac.h"

namespace veltrane {

namespace {

using C = PhysicalConstants;

// A residual for a model value that is zero or not finite: large enough that the trust region
// rejects the step, small enough that its square and sum stay finite.
constexpr double kUnusableResidual = 1e100;

// Steps of the central differences of a mobility model, in the logarithm of its inputs
// (temperature, densities) and in a lattice exponent: each model is smooth there, and the
// truncation (the step squared) and the rounding (1e-16 over the step) both stay near 1e-10.
constexpr double kLogStep = 1e-5;
constexpr double kGammaStep = 1e-5;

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

// Every kind of sample searches the neutral level: the type only picks the search.
SampleType SearchType(FitCarrier carrier) {
    return carrier == FitCarrier::Electron ? SampleType::NType : SampleType::PType;
}

double CarrierDensity(const ResultRecord &record, FitCarrier carrier) {
    return carrier == FitCarrier::Electron ? record.ElectronDensity : record.HoleDensity;
}

} // namespace

namespace detail {

NeutralitySensitivities NeutralityDerivatives(const CalculationState &state,
                                              CarrierStatistics statistics,
                                              const std::vector<FitParameterId> &ids,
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
    double donorLevelSlope = 0;    // -kT dNd+/dEf
    double acceptorLevelSlope = 0; // kT dNa-/dEf
    // With the temperature at the level held: Eg'(T) of the Varshni form, and T dNd+/dT and
    // T dNa-/dT through the exponents (Eg - Ef - Ed)/kT and (Ea - Ef)/kT.
    const double t = temperature;
    double gapSlope = -state.VarshniAlpha * C::ElementaryCharge * t * (t + 2 * state.VarshniBeta) /
                      ((t + state.VarshniBeta) * (t + state.VarshniBeta)); // J/K
    // T dln Nc/dT and T dln Nv/dT: 3/2 for constant masses.
    double conductionExponent = 1.5;
    double valenceExponent = 1.5;
    if (state.OtherBands) {
        // Passler's gap and the other densities of states (bandstructure.h): central
        // differences, far below what the fit's tolerances can see.
        const double h = t * 1e-5;
        const BandEdges above = BandsAt(state, t + h);
        const BandEdges below = BandsAt(state, t - h);
        gapSlope = (above.BandGap - below.BandGap) / (2 * h);
        conductionExponent =
            t * (std::log(above.ConductionDos) - std::log(below.ConductionDos)) / (2 * h);
        valenceExponent = t * (std::log(above.ValenceDos) - std::log(below.ValenceDos)) / (2 * h);
    }
    double donorHeat = 0;    // T dNd+/dT, level held
    double acceptorHeat = 0; // T dNa-/dT, level held
    for (std::size_t i = 0; i < donors; ++i) {
        const double x = (bands.BandGap - level - state.DonorEnergy[i]) / kt;
        const double h = 0.5 * std::exp(x); // f = h/(h+1)
        donorShare[i] = LogisticOf(h);
        donorSlope[i] = LogisticSlope(h);
        slope += state.DonorDensity[i] * donorSlope[i];
        donorLevelSlope += state.DonorDensity[i] * donorSlope[i];
        donorHeat += state.DonorDensity[i] * donorSlope[i] * (gapSlope * t / kt - x);
    }
    for (std::size_t j = 0; j < acceptors; ++j) {
        const double y = (state.AcceptorEnergy[j] - level) / kt;
        const double a = 4 * std::exp(y); // g = 1/(1+a)
        acceptorShare[j] = LogisticOf(1 / a);
        acceptorSlope[j] = LogisticSlope(a);
        slope += state.AcceptorDensity[j] * acceptorSlope[j];
        acceptorLevelSlope += state.AcceptorDensity[j] * acceptorSlope[j];
        acceptorHeat += state.AcceptorDensity[j] * acceptorSlope[j] * y;
    }
    // d ln c / dtheta = (kT dln c/dEf) (dQ/dtheta) / S, with kT dln n/dEf = electronSlope / n.
    const double electronFactor = electronSlope / n;
    const double holeFactor = -holeSlope / p;
    // T d ln n/dT and T d ln p/dT with the level held: Nc, Nv ~ T^1.5 (or as above), and the
    // reduced levels
    // (Ef - Eg)/kT and -Ef/kT, through F_-1/2/F_1/2 (1 under Boltzmann statistics).
    const double electronHeat =
        conductionExponent +
        electronSlope / n * (-gapSlope * t / kt - (level - bands.BandGap) / kt);
    const double holeHeat = valenceExponent + holeSlope / p * (level / kt);
    NeutralitySensitivities out;
    for (const FitParameterId id : ids) {
        if (id.What == FitParameterId::TemperatureOffset) {
            // Per kelvin: dQ/dT with the level held, then the level's move as for the others.
            const double dq = (p * holeHeat + donorHeat - n * electronHeat - acceptorHeat) / t;
            const double shift = dq / slope;
            out.LogElectrons.push_back(electronHeat / t + electronFactor * shift);
            out.LogHoles.push_back(holeHeat / t + holeFactor * shift);
            out.IonisedDonors.push_back((donorHeat / t - donorLevelSlope * shift) * 0.000001);
            out.IonisedAcceptors.push_back((acceptorHeat / t + acceptorLevelSlope * shift) *
                                           0.000001);
            continue;
        }
        double dq = 0;       // dQ / d ln(parameter), at the level held
        double donor = 0;    // dNd+ / d ln(parameter), at the level held
        double acceptor = 0; // dNa- / d ln(parameter), at the level held
        const std::size_t k = id.Index;
        switch (id.What) {
        case FitParameterId::DonorDensity:
            dq = state.DonorDensity[k] * donorShare[k];
            donor = dq;
            break;
        case FitParameterId::DonorEnergy:
            dq = -state.DonorDensity[k] * donorSlope[k] * state.DonorEnergy[k] / kt;
            donor = dq;
            break;
        case FitParameterId::AcceptorDensity:
            dq = -state.AcceptorDensity[k] * acceptorShare[k];
            acceptor = -dq;
            break;
        case FitParameterId::AcceptorEnergy:
            dq = state.AcceptorDensity[k] * acceptorSlope[k] * state.AcceptorEnergy[k] / kt;
            acceptor = -dq;
            break;
        default:
            break;
        }
        out.LogElectrons.push_back(electronFactor * dq / slope);
        out.LogHoles.push_back(holeFactor * dq / slope);
        // The level moves by dEf = kT dq / S: the donors empty and the acceptors fill.
        const double shift = dq / slope;
        out.IonisedDonors.push_back((donor - donorLevelSlope * shift) * 0.000001);
        out.IonisedAcceptors.push_back((acceptor + acceptorLevelSlope * shift) * 0.000001);
    }
    return out;
}

std::vector<double> FitLogDerivatives(const CalculationState &state, CarrierStatistics statistics,
                                      FitCarrier carrier, const std::vector<FitParameterId> &ids,
                                      const ResultRecord &record) {
    NeutralitySensitivities s = NeutralityDerivatives(state, statistics, ids, record);
    return carrier == FitCarrier::Electron ? std::move(s.LogElectrons) : std::move(s.LogHoles);
}

} // namespace detail

namespace fitmodel {

namespace {

// The member of a trial (const or not) that holds a parameter beside the dopants'.
template <class Trial> auto &TrialValue(Trial &trial, FitParameterId::Kind kind) {
    switch (kind) {
    case FitParameterId::ElectronMobilityFactor:
        return trial.MuN;
    case FitParameterId::HoleMobilityFactor:
        return trial.MuP;
    case FitParameterId::ElectronLatticeGamma:
        return trial.GammaN;
    case FitParameterId::HoleLatticeGamma:
        return trial.GammaP;
    case FitParameterId::ElectronHallFactor:
        return trial.RHn;
    case FitParameterId::HoleHallFactor:
        return trial.RHp;
    case FitParameterId::TemperatureOffset:
        return trial.dT;
    default:
        return trial.Geom;
    }
}

// The model's value of a comparison for the given records and their transport.
double ValueOf(const Problem &problem, const Comparison &comparison,
               const std::vector<ResultRecord> &records,
               const std::vector<transport::TransportQuantities> &transport) {
    const std::size_t i = comparison.Point;
    switch (comparison.Quantity) {
    case FitQuantity::Density:
        return CarrierDensity(records[i], problem.Carrier) / problem.HallFactor;
    case FitQuantity::Resistivity:
        return problem.Trial.Geom * transport[i].Conduction.Resistivity;
    case FitQuantity::HallCoefficient:
        return problem.Trial.Geom * transport[i].Conduction.HallCoefficient;
    case FitQuantity::HallDensity:
        return transport[i].Conduction.HallDensity / problem.Trial.Geom;
    case FitQuantity::HallMobility:
        break;
    }
    return transport[i].Conduction.HallMobility;
}

// The records and transport at every temperature shifted by `shift` K from the trial's.
void Evaluate(const Problem &problem, double shift, std::vector<ResultRecord> &records,
              std::vector<transport::TransportQuantities> &transport) {
    const std::size_t count = problem.Temperatures.size();
    records.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        records[i] = ComputeRecord(problem.Work, SearchType(problem.Carrier), problem.Statistics,
                                   problem.Temperatures[i] + problem.Trial.dT + shift);
    }
    if (problem.Setup) {
        transport.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            transport[i] = TransportAt(*problem.Setup, problem.Work, records[i],
                                       problem.Trial.Adjustment(), problem.Trial.Factors());
        }
    }
}

// What a parameter changes at one state, each as d ln (or d of the value for R_H) per change of
// the parameter as the solver varies it.
struct Primitive {
    double LogN = 0, LogP = 0;     // the carrier densities
    double LogMuN = 0, LogMuP = 0; // the mobilities
    double LogRn = 0, LogRp = 0;   // the Hall factors
    double LogGeom = 0;
};

// d ln mu of both carriers by the logarithms of the mobility model's inputs at one state.
struct MobilitySlopes {
    double ElectronByTemperature = 0, HoleByTemperature = 0; // per kelvin
    double ElectronByDonors = 0, HoleByDonors = 0;
    double ElectronByAcceptors = 0, HoleByAcceptors = 0;
    double ElectronByElectrons = 0, HoleByElectrons = 0; // Klaassen's carrier terms only
    double ElectronByHoles = 0, HoleByHoles = 0;
};

MobilitySlopes SlopesAt(const Problem &problem, const ResultRecord &record,
                        const transport::ScatteringDensities &scattering) {
    const transport::TransportSetup &setup = *problem.Setup;
    const transport::MobilityAdjustment adjustment = problem.Trial.Adjustment();
    const auto difference = [&](auto change, double &electron, double &hole) {
        transport::ScatteringDensities s = scattering;
        ResultRecord r = record;
        change(s, r, std::exp(kLogStep));
        const transport::MobilityPair up = setup.MobilitiesAt(problem.Work, s, r, adjustment);
        s = scattering;
        r = record;
        change(s, r, std::exp(-kLogStep));
        const transport::MobilityPair down = setup.MobilitiesAt(problem.Work, s, r, adjustment);
        electron = (std::log(up.Electron) - std::log(down.Electron)) / (2 * kLogStep);
        hole = (std::log(up.Hole) - std::log(down.Hole)) / (2 * kLogStep);
    };
    MobilitySlopes slopes;
    {
        // Per kelvin: the same relative step in T, over the step in kelvin.
        ResultRecord r = record;
        r.Temperature = record.Temperature * std::exp(kLogStep);
        const transport::MobilityPair up =
            setup.MobilitiesAt(problem.Work, scattering, r, adjustment);
        r.Temperature = record.Temperature * std::exp(-kLogStep);
        const transport::MobilityPair down =
            setup.MobilitiesAt(problem.Work, scattering, r, adjustment);
        const double span = record.Temperature * (std::exp(kLogStep) - std::exp(-kLogStep));
        slopes.ElectronByTemperature = (std::log(up.Electron) - std::log(down.Electron)) / span;
        slopes.HoleByTemperature = (std::log(up.Hole) - std::log(down.Hole)) / span;
    }
    if (scattering.Donors > 0) {
        difference(
            [](transport::ScatteringDensities &s, ResultRecord &, double f) { s.Donors *= f; },
            slopes.ElectronByDonors, slopes.HoleByDonors);
    }
    if (scattering.Acceptors > 0) {
        difference(
            [](transport::ScatteringDensities &s, ResultRecord &, double f) { s.Acceptors *= f; },
            slopes.ElectronByAcceptors, slopes.HoleByAcceptors);
    }
    if (setup.Model() == transport::MobilityModel::Klaassen) {
        if (record.ElectronDensity > 0) {
            difference([](transport::ScatteringDensities &, ResultRecord &r,
                          double f) { r.ElectronDensity *= f; },
                       slopes.ElectronByElectrons, slopes.HoleByElectrons);
        }
        if (record.HoleDensity > 0) {
            difference([](transport::ScatteringDensities &, ResultRecord &r,
                          double f) { r.HoleDensity *= f; },
                       slopes.ElectronByHoles, slopes.HoleByHoles);
        }
    }
    return slopes;
}

// d ln mu of one carrier by its lattice exponent at one state.
double GammaSlope(const Problem &problem, const ResultRecord &record,
                  const transport::ScatteringDensities &scattering, bool electron) {
    transport::MobilityAdjustment up = problem.Trial.Adjustment();
    transport::MobilityAdjustment down = up;
    (electron ? up.ElectronLatticeGamma : up.HoleLatticeGamma) += kGammaStep;
    (electron ? down.ElectronLatticeGamma : down.HoleLatticeGamma) -= kGammaStep;
    const transport::MobilityPair a =
        problem.Setup->MobilitiesAt(problem.Work, scattering, record, up);
    const transport::MobilityPair b =
        problem.Setup->MobilitiesAt(problem.Work, scattering, record, down);
    return electron ? (std::log(a.Electron) - std::log(b.Electron)) / (2 * kGammaStep)
                    : (std::log(a.Hole) - std::log(b.Hole)) / (2 * kGammaStep);
}

// The derivative of one transport comparison from what the parameter changes.
double TransportDerivative(const Problem &problem, const Comparison &comparison,
                           const Primitive &d) {
    const ResultRecord &record = problem.Records[comparison.Point];
    const transport::TransportQuantities &q = problem.Transport[comparison.Point];
    const double a = record.ElectronDensity * q.ElectronMobility; // n mu_n
    const double b = record.HoleDensity * q.HoleMobility;         // p mu_p
    const double s = a + b;
    const double ds = (a * (d.LogN + d.LogMuN) + b * (d.LogP + d.LogMuP)) / s; // d ln S
    if (comparison.Quantity == FitQuantity::Resistivity) {
        return d.LogGeom - ds;
    }
    // R_H = (r_p (b/S) mu_p - r_n (a/S) mu_n) / (q S), as hall.cpp writes it.
    const double r0 = q.Conduction.HallCoefficient;
    const double holePart = problem.Trial.RHp * (b / s) * q.HoleMobility;
    const double electronPart = problem.Trial.RHn * (a / s) * q.ElectronMobility;
    const double dr0 = (holePart * (d.LogRp + d.LogP + 2 * d.LogMuP) -
                        electronPart * (d.LogRn + d.LogN + 2 * d.LogMuN)) /
                           (C::ElementaryCharge * s) -
                       2 * r0 * ds;
    const double r = problem.Trial.Geom * r0;
    const double dr = problem.Trial.Geom * dr0 + r * d.LogGeom;
    switch (comparison.Quantity) {
    case FitQuantity::HallCoefficient:
        return dr;
    case FitQuantity::HallDensity:
        return -dr / r;
    default: // Hall mobility: |R_H| sigma, with Geom in neither
        return dr0 / r0 + ds;
    }
}

} // namespace

double ParameterOf(const CalculationState &state, const TransportTrial &trial, FitParameterId id) {
    // Under the doping models the kernel's lists hold b N and E(N): a parameter is the typed
    // entry's N and E0.
    const bool typed = state.DopingModels;
    switch (id.What) {
    case FitParameterId::DonorDensity:
        return (typed ? state.DonorEntryDensity : state.DonorDensity)[id.Index] / 1000000;
    case FitParameterId::DonorEnergy:
        return (typed ? state.DonorTypedEnergy : state.DonorEnergy)[id.Index] /
               (C::ElementaryCharge * 0.001);
    case FitParameterId::AcceptorDensity:
        return (typed ? state.AcceptorEntryDensity : state.AcceptorDensity)[id.Index] / 1000000;
    case FitParameterId::AcceptorEnergy:
        return (typed ? state.AcceptorTypedEnergy : state.AcceptorEnergy)[id.Index] /
               (C::ElementaryCharge * 0.001);
    default:
        return TrialValue(trial, id.What);
    }
}

void SetParameter(CalculationState &state, TransportTrial &trial, FitParameterId id, double value) {
    switch (id.What) {
    case FitParameterId::DonorDensity:
        SetDonorDensity(state, id.Index, value);
        break;
    case FitParameterId::DonorEnergy:
        if (state.DopingModels) { // E0, from which the models derive E(N)
            state.DonorTypedEnergy[id.Index] = value * C::ElementaryCharge * 0.001;
            ApplyDopingModels(state);
        } else {
            state.DonorEnergy[id.Index] = value * C::ElementaryCharge * 0.001;
        }
        break;
    case FitParameterId::AcceptorDensity:
        SetAcceptorDensity(state, id.Index, value);
        break;
    case FitParameterId::AcceptorEnergy:
        if (state.DopingModels) {
            state.AcceptorTypedEnergy[id.Index] = value * C::ElementaryCharge * 0.001;
            ApplyDopingModels(state);
        } else {
            state.AcceptorEnergy[id.Index] = value * C::ElementaryCharge * 0.001;
        }
        break;
    default:
        TrialValue(trial, id.What) = value;
        break;
    }
}

void SumTotals(CalculationState &state) {
    if (state.DopingModels) { // the models sum their typed entries themselves
        return;
    }
    state.DonorTotal = 0;
    for (const double density : state.DonorDensity) {
        state.DonorTotal += density;
    }
    state.AcceptorTotal = 0;
    for (const double density : state.AcceptorDensity) {
        state.AcceptorTotal += density;
    }
}

double PositionOf(FitParameterId id, double value) {
    return id.IsLogarithmic() ? std::log(value) : value;
}

double ValueAt(FitParameterId id, double position) {
    return id.IsLogarithmic() ? std::exp(position) : position;
}

bool IsLogarithmic(FitQuantity quantity) {
    return quantity != FitQuantity::HallCoefficient;
}

bool Problem::RecordsAre(const gsl_vector *x) const {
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

void Problem::Load(const gsl_vector *x) {
    for (std::size_t k = 0; k < Free.size(); ++k) {
        SetParameter(Work, Trial, Free[k], ValueAt(Free[k], gsl_vector_get(x, k)));
    }
    SumTotals(Work);
}

void ComputeRecords(Problem &problem, const gsl_vector *x) {
    problem.Load(x);
    if (problem.RecordsAre(x)) {
        return;
    }
    problem.Derivatives.clear();
    Evaluate(problem, 0, problem.Records, problem.Transport);
    problem.RecordsAt.resize(x->size);
    for (std::size_t k = 0; k < x->size; ++k) {
        problem.RecordsAt[k] = gsl_vector_get(x, k);
    }
}

double ModelValue(const Problem &problem, const Comparison &comparison) {
    return ValueOf(problem, comparison, problem.Records, problem.Transport);
}

std::vector<double> ModelValues(Problem &problem, FitQuantity quantity) {
    problem.Derivatives.clear();
    problem.RecordsAt.clear();
    Evaluate(problem, 0, problem.Records, problem.Transport);
    std::vector<double> values;
    values.reserve(problem.Temperatures.size());
    for (std::size_t i = 0; i < problem.Temperatures.size(); ++i) {
        values.push_back(
            ValueOf(problem, {quantity, i, 0, 0, 0}, problem.Records, problem.Transport));
    }
    return values;
}

namespace {

// Under the doping models a dopant moves its own E(N) and b(N), its kind's, and the narrowed
// band edge, which the neutrality's derivatives leave out: there every row comes from central
// differences of whole evaluations in the solver's variables, far below the fit's tolerances.
std::vector<std::vector<double>> DifferencedRows(Problem &problem) {
    const std::size_t p = problem.Free.size();
    const std::vector<double> at = problem.RecordsAt;
    std::vector<std::vector<double>> rows(problem.Compared.size(), std::vector<double>(p, 0.0));
    std::unique_ptr<gsl_vector, void (*)(gsl_vector *)> x(gsl_vector_alloc(p), gsl_vector_free);
    std::vector<ResultRecord> records;
    std::vector<transport::TransportQuantities> transport;
    constexpr double h = 1e-5;
    for (std::size_t k = 0; k < p; ++k) {
        for (const double step : {h, -h}) {
            for (std::size_t j = 0; j < p; ++j) {
                gsl_vector_set(x.get(), j, at[j] + (j == k ? step : 0.0));
            }
            problem.Load(x.get());
            Evaluate(problem, 0, records, transport);
            for (std::size_t e = 0; e < problem.Compared.size(); ++e) {
                const Comparison &comparison = problem.Compared[e];
                const double value = ValueOf(problem, comparison, records, transport);
                rows[e][k] += (IsLogarithmic(comparison.Quantity) ? std::log(value) : value) *
                              (step > 0 ? 1 : -1) / (2 * h);
            }
        }
    }
    for (std::size_t j = 0; j < p; ++j) {
        gsl_vector_set(x.get(), j, at[j]);
    }
    problem.Load(x.get());
    return rows;
}

} // namespace

std::vector<std::vector<double>> DerivativeRows(Problem &problem) {
    if (problem.Work.DopingModels && problem.RecordsAt.size() == problem.Free.size()) {
        return DifferencedRows(problem);
    }
    const std::size_t p = problem.Free.size();
    const std::size_t points = problem.Temperatures.size();
    std::vector<std::vector<double>> rows(problem.Compared.size(), std::vector<double>(p, 0.0));
    // The parameters the neutrality condition moves: the dopants' and the temperature.
    const auto moves = [](FitParameterId id) {
        return id.IsDopant() || id.What == FitParameterId::TemperatureOffset;
    };
    const bool dopants = std::any_of(problem.Free.begin(), problem.Free.end(), moves);
    // The density's comparison at each point, if it has one.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> densityAt(points, kNone);
    for (std::size_t e = 0; e < problem.Compared.size(); ++e) {
        if (problem.Compared[e].Quantity == FitQuantity::Density) {
            densityAt[problem.Compared[e].Point] = e;
        }
    }
    // Point by point (a long fit of a density holds nothing per point but its rows): the
    // neutrality's derivatives, the density's row, and what each parameter changes at the
    // state for the transport comparisons.
    std::vector<std::vector<Primitive>> primitives;
    if (problem.Setup) {
        primitives.assign(points, std::vector<Primitive>(p));
    }
    const bool total =
        problem.Setup && problem.Setup->Scattering() == transport::ScatteringDensity::Total;
    detail::NeutralitySensitivities neutrality;
    for (std::size_t i = 0; i < points; ++i) {
        if (dopants) {
            neutrality = detail::NeutralityDerivatives(problem.Work, problem.Statistics,
                                                       problem.Free, problem.Records[i]);
        }
        if (densityAt[i] != kNone) {
            std::vector<double> &row = rows[densityAt[i]];
            for (std::size_t k = 0; k < p; ++k) {
                if (moves(problem.Free[k])) {
                    row[k] = problem.Carrier == FitCarrier::Electron ? neutrality.LogElectrons[k]
                                                                     : neutrality.LogHoles[k];
                }
            }
        }
        if (problem.Setup) {
            const ResultRecord &record = problem.Records[i];
            const transport::ScatteringDensities &scattering = problem.Transport[i].Scattering;
            const MobilitySlopes slopes =
                dopants ? SlopesAt(problem, record, scattering) : MobilitySlopes{};
            for (std::size_t k = 0; k < p; ++k) {
                const FitParameterId id = problem.Free[k];
                Primitive &d = primitives[i][k];
                switch (id.What) {
                case FitParameterId::ElectronMobilityFactor:
                    d.LogMuN = 1;
                    break;
                case FitParameterId::HoleMobilityFactor:
                    d.LogMuP = 1;
                    break;
                case FitParameterId::ElectronLatticeGamma:
                    d.LogMuN = GammaSlope(problem, record, scattering, true);
                    break;
                case FitParameterId::HoleLatticeGamma:
                    d.LogMuP = GammaSlope(problem, record, scattering, false);
                    break;
                case FitParameterId::ElectronHallFactor:
                    d.LogRn = 1;
                    break;
                case FitParameterId::HoleHallFactor:
                    d.LogRp = 1;
                    break;
                case FitParameterId::GeometryFactor:
                    d.LogGeom = 1;
                    break;
                default: {
                    // A dopant or the temperature: the carriers from the neutrality, the
                    // mobilities through the impurities that scatter (and Klaassen's carrier
                    // terms), and through the temperature itself.
                    d.LogN = neutrality.LogElectrons[k];
                    d.LogP = neutrality.LogHoles[k];
                    double donors = neutrality.IonisedDonors[k];
                    double acceptors = neutrality.IonisedAcceptors[k];
                    if (total) {
                        donors = id.What == FitParameterId::DonorDensity
                                     ? problem.Work.DonorDensity[id.Index] * 0.000001
                                     : 0;
                        acceptors = id.What == FitParameterId::AcceptorDensity
                                        ? problem.Work.AcceptorDensity[id.Index] * 0.000001
                                        : 0;
                    }
                    const double byDonors = scattering.Donors > 0 ? donors / scattering.Donors : 0;
                    const double byAcceptors =
                        scattering.Acceptors > 0 ? acceptors / scattering.Acceptors : 0;
                    d.LogMuN = slopes.ElectronByDonors * byDonors +
                               slopes.ElectronByAcceptors * byAcceptors +
                               slopes.ElectronByElectrons * d.LogN +
                               slopes.ElectronByHoles * d.LogP;
                    d.LogMuP = slopes.HoleByDonors * byDonors +
                               slopes.HoleByAcceptors * byAcceptors +
                               slopes.HoleByElectrons * d.LogN + slopes.HoleByHoles * d.LogP;
                    if (id.What == FitParameterId::TemperatureOffset) {
                        d.LogMuN += slopes.ElectronByTemperature;
                        d.LogMuP += slopes.HoleByTemperature;
                    }
                    break;
                }
                }
            }
        }
    }
    for (std::size_t e = 0; e < problem.Compared.size(); ++e) {
        const Comparison &comparison = problem.Compared[e];
        if (comparison.Quantity == FitQuantity::Density) {
            continue;
        }
        for (std::size_t k = 0; k < p; ++k) {
            rows[e][k] = TransportDerivative(problem, comparison, primitives[comparison.Point][k]);
        }
    }
    return rows;
}

int Residuals(const gsl_vector *x, void *data, gsl_vector *f) {
    Problem &problem = *static_cast<Problem *>(data);
    ComputeRecords(problem, x);
    for (std::size_t e = 0; e < problem.Compared.size(); ++e) {
        const Comparison &comparison = problem.Compared[e];
        const double model = ModelValue(problem, comparison);
        double r = IsLogarithmic(comparison.Quantity)
                       ? (std::log(model) - std::log(comparison.Measured)) / comparison.Weight
                       : (model - comparison.Measured) / comparison.Weight;
        if (!std::isfinite(r)) {
            r = kUnusableResidual;
        }
        gsl_vector_set(f, e, r);
    }
    return GSL_SUCCESS;
}

int Jacobian(const gsl_vector *x, void *data, gsl_matrix *jacobian) {
    Problem &problem = *static_cast<Problem *>(data);
    ComputeRecords(problem, x);
    // The start's rows when these are its records, else computed here.
    std::vector<std::vector<double>> computed;
    if (problem.Derivatives.empty()) {
        computed = DerivativeRows(problem);
    }
    const std::vector<std::vector<double>> &rows =
        problem.Derivatives.empty() ? computed : problem.Derivatives;
    for (std::size_t e = 0; e < problem.Compared.size(); ++e) {
        for (std::size_t k = 0; k < rows[e].size(); ++k) {
            const double d = rows[e][k] / problem.Compared[e].Weight;
            gsl_matrix_set(jacobian, e, k, std::isfinite(d) ? d : 0.0);
        }
    }
    return GSL_SUCCESS;
}

namespace {

double ModelHallAt(double temperature, void *data) {
    const Problem &problem = *static_cast<const Problem *>(data);
    const ResultRecord record = ComputeRecord(problem.Work, SearchType(problem.Carrier),
                                              problem.Statistics, temperature + problem.Trial.dT);
    return problem.Trial.Geom * TransportAt(*problem.Setup, problem.Work, record,
                                            problem.Trial.Adjustment(), problem.Trial.Factors())
                                    .Conduction.HallCoefficient;
}

} // namespace

std::optional<double> ModelSignChange(Problem &problem, double low, double high) {
    if (!problem.Setup) {
        return std::nullopt;
    }
    gsl_function function{&ModelHallAt, &problem};
    gsl_root_fsolver *solver = gsl_root_fsolver_alloc(gsl_root_fsolver_brent);
    std::optional<double> root;
    if (gsl_root_fsolver_set(solver, &function, low, high) == GSL_SUCCESS) {
        for (int i = 0; i < 100; ++i) {
            if (gsl_root_fsolver_iterate(solver) != GSL_SUCCESS) {
                break;
            }
            root = gsl_root_fsolver_root(solver);
            if (gsl_root_test_interval(gsl_root_fsolver_x_lower(solver),
                                       gsl_root_fsolver_x_upper(solver), 1e-9, 0) == GSL_SUCCESS) {
                break;
            }
        }
    }
    gsl_root_fsolver_free(solver);
    return root;
}

} // namespace fitmodel

} // namespace veltrane
