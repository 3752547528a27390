// Fitting the dopants of a run, and the transport that turns its carriers into what a Hall setup
// measures, to measured data against temperature: a carrier density, or the resistivity, the
// Hall coefficient, the Hall density and the Hall mobility. Weighted least squares (logarithms
// of the positive quantities, R_H itself since it changes sign), solved by GSL's trust region
// (Levenberg-Marquardt), with derivatives from the neutrality condition.
#pragma once

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputerror.h"
#include "io/measured.h"
#include "physics/calculation.h"
#include "transport/transport.h"

namespace veltrane {

enum class FitCarrier { Electron, Hole };
const char *FitCarrierName(FitCarrier carrier); // "electron", "hole"

// A parameter of the fit: a dopant parameter by list position (Nd1, Ed1, ... for donors, Na1,
// Ea1, ... for acceptors), or one of the transport and measurement: MuN and MuP (factors on the
// electron and hole mobilities, start 1), GammaN and GammaP (the change of the temperature
// exponent of each carrier's lattice mobility, start 0), RHn and RHp (the Hall factors, start
// those of the transport options), dT (K added to every measured temperature, start 0) and
// Geom (a factor on the measured rho and R_H alike, the thickness assumed over the true one,
// start 1).
struct FitParameterId {
    enum Kind {
        DonorDensity,
        DonorEnergy,
        AcceptorDensity,
        AcceptorEnergy,
        ElectronMobilityFactor, // MuN
        HoleMobilityFactor,     // MuP
        ElectronLatticeGamma,   // GammaN
        HoleLatticeGamma,       // GammaP
        ElectronHallFactor,     // RHn
        HoleHallFactor,         // RHp
        TemperatureOffset,      // dT
        GeometryFactor,         // Geom
    };
    Kind What;
    std::size_t Index = 0; // 0-based list position of a dopant parameter; 0 for the others
    bool operator==(const FitParameterId &) const = default;
    bool IsDopant() const { return What <= AcceptorEnergy; }
    // Fitted as its logarithm (densities, energies, factors), or as it is (dT, GammaN, GammaP).
    bool IsLogarithmic() const {
        return What != TemperatureOffset && What != ElectronLatticeGamma &&
               What != HoleLatticeGamma;
    }
};
std::string FitParameterName(FitParameterId id);
// "cm^-3", "meV", "K", or "" for the factors and exponents.
const char *FitParameterUnit(FitParameterId id);
// nullopt when the text names no parameter ("Nd0", "Xd1", "Nd", "Nd01", "mun").
std::optional<FitParameterId> ParseFitParameterName(std::string_view name);
// The transport and measurement parameters, in the report's order: MuN, MuP, GammaN, GammaP,
// RHn, RHp, dT, Geom.
std::vector<FitParameterId> FitTransportParameters();
// The value a transport or measurement parameter (not a dopant's) starts from when
// FitOptions::Start names none: 1 for the factors MuN, MuP and Geom, 0 for GammaN, GammaP and
// dT, the options' Hall factors for RHn and RHp.
double FitTransportStartValue(FitParameterId id, const transport::TransportOptions &options);
// Every parameter of the inputs' dopants, in the report's order: Nd1, Ed1, Nd2, Ed2, ...,
// Na1, Ea1, ...
std::vector<FitParameterId> FitParametersOf(const RunInputs &inputs);

struct FitOptions {
    std::vector<std::string> Free;        // parameter names
    std::optional<FitCarrier> Carrier;    // else the majority carrier of the start values
    double HallFactor = 1;                // measured = true density / HallFactor
    std::optional<double> MinTemperature; // points outside [min, max] are left out
    std::optional<double> MaxTemperature;
    // The material's name ("Si", "Ge", "GaAs"; any other is a typed material) and the transport
    // options: the model of rho, R_H, n_H and mu_H when the data holds them. The Hall factors
    // are the start values of RHn and RHp.
    std::string Material;
    transport::TransportOptions Transport;
    // The material's definition where it is not the library's (a data file's own); nullptr: the
    // library's material of that name. Not owned.
    const veltrane::Material *Definition = nullptr;
    // Start values of the transport and measurement parameters other than their defaults
    // ({"MuN", 0.8}); the dopants start from the inputs' values.
    std::vector<std::pair<std::string, double>> Start;
    int MaxIterations = 200;
    const std::atomic<bool> *Cancel = nullptr; // read between iterations
};

// A fit that cannot start: an unknown or repeated parameter, no free parameter (or none with
// any influence on the data), too few points, equal totals without a carrier, a density the
// start values cannot compute, a sigma column that holds relative uncertainties, a transport
// model refused for the material. The message is the whole report.
class FitError : public InputError {
  public:
    using InputError::InputError;
};

enum class FitStatus {
    Converged,
    NotConverged, // iteration limit, or no step lowers chi-square
    Unreachable,  // a free parameter ran out of any physical range chasing the data
    Cancelled,
};
// "converged", "not converged", "unreachable", "cancelled": the report's status in JSON.
const char *FitStatusName(FitStatus status);

struct FitParameterResult {
    std::string Name;
    bool Free = false;
    double Initial = 0; // in FitParameterUnit
    double Value = 0;
    // Standard error in the value's unit; nullopt when fixed or not determined (no influence
    // on the data: a singular normal matrix).
    std::optional<double> StdErr;
    bool Determined = true; // false only for a free parameter without influence
    // A free parameter without any influence on the compared density at the start values is
    // held there (Value == Initial) while the others are fitted.
    bool Held = false;
    std::string Reason; // why a free parameter is not determined
    bool IsEnergy() const { return !Name.empty() && Name[0] == 'E'; }
    // FitParameterUnit of the parameter of this name.
    const char *Unit() const;
};

struct FitCorrelation {
    std::string A, B;
    double Value;
};

// What a residual compares.
enum class FitQuantity { Density, Resistivity, HallCoefficient, HallDensity, HallMobility };
// "density", "rho", "R_H", "n_H", "mu_H".
const char *FitQuantityName(FitQuantity quantity);

struct FitPoint {
    double Temperature;
    double Measured;
    double Sigma;    // 0 without a sigma column
    double Model;    // the model's density divided by the Hall factor (or its rho, R_H, ...) at
                     // the fitted values
    double Residual; // ln(Model) - ln(Measured), unweighted; Model - Measured for R_H
    double Weighted; // Residual / w (R_H: / sigma)
    FitQuantity Quantity = FitQuantity::Density;
};

// How one measured quantity entered the fit.
struct FitQuantityUse {
    FitQuantity Quantity;
    bool SigmaGiven; // from the file; else the weights were assumed
};

struct FitReport {
    FitStatus Status = FitStatus::NotConverged;
    bool Converged() const { return Status == FitStatus::Converged; }
    std::string Message; // why it stopped
    std::size_t Iterations = 0;
    std::size_t FunctionEvaluations = 0;
    std::size_t JacobianEvaluations = 0;
    std::size_t FreeCount = 0;
    double ChiSquare = 0;
    double ReducedChiSquare = 0;
    FitCarrier Carrier = FitCarrier::Electron;
    // Why that carrier, when FitOptions named none: the start values' majority (a density
    // alone does not tell electrons from holes). Empty when the carrier was given.
    std::string CarrierReason;
    double HallFactor = 1;
    CarrierStatistics Statistics = CarrierStatistics::Boltzmann;
    bool HasSigma = false;
    // The covariance is scaled by the reduced chi-square when there is no sigma column (the
    // scatter of the points is the only measure of their uncertainty), taken as it is with one.
    bool CovarianceScaled = false;
    // What makes the result doubtful although it converged: a reduced chi-square far from 1
    // with sigma given (FitChiSquareFarFromOne).
    std::vector<Warning> Warnings;
    std::vector<FitParameterResult> Parameters; // every dopant parameter, FitParametersOf order
    std::vector<FitCorrelation> Correlations;   // free pairs with |c| >= 0.1
    // The whole covariance of the fitted parameters (those the solver varied, in the order of
    // Parameters), row-major, in the values' units and scaled as the standard errors are: the
    // square root of its diagonal is each StdErr, an off-diagonal entry over the two errors the
    // correlation. A parameter that is not determined has NaN in its row and column.
    std::vector<std::string> CovarianceNames;
    std::vector<double> Covariance;
    std::vector<FitPoint> Points; // the points fitted: each quantity's in the file's order
    // The quantities compared, in the order of Points: the density first, then the file's
    // columns. A fit of a density alone compares no transport (Transport false).
    std::vector<FitQuantityUse> Quantities;
    bool Transport = false;
    std::string TransportDescription; // the model and scattering density, for people
    std::size_t Temperatures = 0;     // measured temperatures within the range
    // Where R_H changes sign (K, measured temperatures), when the fit compares R_H: the first
    // change along the measured points, and the fitted model's between the same points.
    bool ComparesHallCoefficient = false;
    std::optional<double> MeasuredSignChange;
    std::optional<double> FittedSignChange;
    // The inputs with the fitted values as their shortest texts; the start inputs unchanged
    // when the fit did not converge (its last position may hold no number at all).
    RunInputs Fitted;
};

// Fits the free parameters of `inputs` (its values are the start values, its Statistics the
// model) to `data`. Throws FitError or ConversionError when it cannot start; a fit that
// starts always returns a report.
FitReport FitMeasuredData(const RunInputs &inputs, const MeasuredData &data,
                          const FitOptions &options);

// The model a fit compares: the density of `carrier` divided by the Hall factor at each
// temperature, as ComputeRecord computes it for `inputs` (never the closed intrinsic form).
std::vector<double> FitModelDensities(const RunInputs &inputs, FitCarrier carrier,
                                      double hallFactor, const std::vector<double> &temperatures);

// The fitted model anywhere: `quantity` at each temperature (K, on the measured scale: the
// fitted dT is added as the fit added it) for the report's fitted inputs, carrier, Hall factor,
// statistics and transport and measurement parameters, with the transport model of `options`
// (its Material and Transport; the rest is not read). A fit that did not converge gives the
// model at its start values, as its Fitted inputs are. Throws as the fit would for a transport
// model refused for the material.
std::vector<double> FitModelValues(const FitReport &report, const FitOptions &options,
                                   FitQuantity quantity, const std::vector<double> &temperatures);

// The report as text, for the terminal and the window's dialog.
std::string FormatFitReport(const FitReport &report);

namespace detail {
// What the neutrality condition gives at one state for the parameters `ids` (0 for those that
// are not dopant parameters): d ln n and d ln p per parameter, and the changes of the ionised
// donor and acceptor densities (cm^-3) per parameter, each parameter as its logarithm.
struct NeutralitySensitivities {
    std::vector<double> LogElectrons, LogHoles;
    std::vector<double> IonisedDonors, IonisedAcceptors;
};
NeutralitySensitivities NeutralityDerivatives(const CalculationState &state,
                                              CarrierStatistics statistics,
                                              const std::vector<FitParameterId> &ids,
                                              const ResultRecord &record);
// d ln(density of `carrier`) / d ln(parameter) for the parameters `ids` at the temperature of
// `record`, which ComputeRecord computed for `state` and `statistics`: from the neutrality
// condition by implicit differentiation. Exposed for the test against finite differences.
std::vector<double> FitLogDerivatives(const CalculationState &state, CarrierStatistics statistics,
                                      FitCarrier carrier, const std::vector<FitParameterId> &ids,
                                      const ResultRecord &record);

// The model of every point of `data` as a fit of it compares them (the logarithm of a density,
// rho, n_H or mu_H; R_H itself), at the start values of `inputs` and `options`, and the
// derivatives by the free parameters of `options` (each as the solver varies it) that the
// fit's Jacobian takes: for the test against finite differences through whole runs.
struct FitModelProbe {
    std::vector<double> Values;
    std::vector<std::vector<double>> Derivatives; // [point][parameter]
};
FitModelProbe ProbeFitModel(const RunInputs &inputs, const MeasuredData &data,
                            const FitOptions &options);
} // namespace detail

} // namespace veltrane
