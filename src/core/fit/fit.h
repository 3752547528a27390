// Fitting the dopants of a run to a measured carrier density against temperature (a Hall
// measurement): weighted least squares in the logarithm of the density, solved by GSL's trust
// region (Levenberg-Marquardt), with derivatives from the neutrality condition.
#pragma once

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "inputerror.h"
#include "io/measured.h"
#include "physics/calculation.h"

namespace veltrane {

enum class FitCarrier { Electron, Hole };
const char *FitCarrierName(FitCarrier carrier); // "electron", "hole"

// A dopant parameter by list position: Nd1, Ed1, ... for donors, Na1, Ea1, ... for acceptors.
struct FitParameterId {
    enum Kind { DonorDensity, DonorEnergy, AcceptorDensity, AcceptorEnergy };
    Kind What;
    std::size_t Index; // 0-based list position
    bool operator==(const FitParameterId &) const = default;
};
std::string FitParameterName(FitParameterId id);
// nullopt when the text names no parameter ("Nd0", "Xd1", "Nd", "Nd01").
std::optional<FitParameterId> ParseFitParameterName(std::string_view name);
// Every parameter of the inputs' dopants, in the report's order: Nd1, Ed1, Nd2, Ed2, ...,
// Na1, Ea1, ...
std::vector<FitParameterId> FitParametersOf(const RunInputs &inputs);

struct FitOptions {
    std::vector<std::string> Free;        // parameter names
    std::optional<FitCarrier> Carrier;    // else the majority carrier of the start values
    double HallFactor = 1;                // measured = true density / HallFactor
    std::optional<double> MinTemperature; // points outside [min, max] are left out
    std::optional<double> MaxTemperature;
    int MaxIterations = 200;
    const std::atomic<bool> *Cancel = nullptr; // read between iterations
};

// A fit that cannot start: an unknown or repeated parameter, no free parameter (or none with
// any influence on the data), too few points, equal totals without a carrier, a density the
// start values cannot compute, a sigma column that holds relative uncertainties. The message
// is the whole report.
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
    double Initial = 0; // cm^-3 or meV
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
};

struct FitCorrelation {
    std::string A, B;
    double Value;
};

struct FitPoint {
    double Temperature;
    double Measured;
    double Sigma;    // 0 without a sigma column
    double Model;    // the model's density divided by the Hall factor, at the fitted values
    double Residual; // ln(Model) - ln(Measured), unweighted
    double Weighted; // Residual / w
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
    std::vector<FitPoint> Points;               // the points fitted, in the file's order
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

// The report as text, for the terminal and the window's dialog.
std::string FormatFitReport(const FitReport &report);

namespace detail {
// d ln(density of `carrier`) / d ln(parameter) for the parameters `ids` at the temperature of
// `record`, which ComputeRecord computed for `state` and `statistics`: from the neutrality
// condition by implicit differentiation. Exposed for the test against finite differences.
std::vector<double> FitLogDerivatives(const CalculationState &state, CarrierStatistics statistics,
                                      FitCarrier carrier, const std::vector<FitParameterId> &ids,
                                      const ResultRecord &record);
} // namespace detail

} // namespace veltrane
