#include "transport/resistivity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>

#include "io/numtext.h"
#include "physics/bandmodel.h"

namespace veltrane::transport {

namespace {

// GSL's default error handler aborts the program; its statuses are read instead. Set once, as
// the rest of the core does: sweeps and fits on other threads may be reading it.
void SwitchOffGslAborts() {
    static const bool switchedOff = [] {
        gsl_set_error_handler_off();
        return true;
    }();
    (void)switchedOff;
}

bool Positive(double value) {
    return value > 0 && std::isfinite(value);
}

// A number for a message: three significant digits are all it needs.
std::string Rounded(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return FormatGeneral(std::strtod(text, nullptr));
}

// ln rho - ln RHO at ln N, each density solved once however often the root search asks.
class Residual {
  public:
    Residual(const ResistivitySolver &solver, double target)
        : Solver(solver), LogTarget(std::log(target)) {}

    const ResistivityPoint &Point(double logDensity) {
        const auto found = Known.find(logDensity);
        if (found != Known.end()) {
            return found->second;
        }
        ++Solves;
        return Known.emplace(logDensity, Solver.At(std::exp(logDensity))).first->second;
    }

    double operator()(double logDensity) {
        const double rho = Point(logDensity).Resistivity;
        // No free carriers at all: beyond any resistivity asked for.
        return std::isfinite(rho) ? std::log(rho) - LogTarget : 1e3;
    }

    std::size_t Solves = 0;
    std::exception_ptr Error; // an exception met inside GSL's loop, rethrown outside it

  private:
    const ResistivitySolver &Solver;
    double LogTarget;
    std::map<double, ResistivityPoint> Known;
};

double ResidualAt(double logDensity, void *residual) {
    Residual &r = *static_cast<Residual *>(residual);
    try {
        return r(logDensity);
    } catch (...) {
        r.Error = std::current_exception();
        return NAN; // GSL stops on a value that is not a number
    }
}

// Brent's method on [low, high], where the residual changes sign.
double Bracketed(Residual &residual, double low, double high) {
    gsl_function function{&ResidualAt, &residual};
    gsl_root_fsolver *solver = gsl_root_fsolver_alloc(gsl_root_fsolver_brent);
    SwitchOffGslAborts();
    double root = low;
    if (gsl_root_fsolver_set(solver, &function, low, high) == GSL_SUCCESS) {
        for (int i = 0; i < 60; ++i) {
            if (gsl_root_fsolver_iterate(solver) != GSL_SUCCESS) {
                break;
            }
            root = gsl_root_fsolver_root(solver);
            if (gsl_root_test_interval(gsl_root_fsolver_x_lower(solver),
                                       gsl_root_fsolver_x_upper(solver), 1e-12, 0) == GSL_SUCCESS) {
                break;
            }
        }
    }
    gsl_root_fsolver_free(solver);
    if (residual.Error) {
        std::rethrow_exception(residual.Error);
    }
    return root;
}

} // namespace

ResistivitySolver::ResistivitySolver(std::string_view material, const RunInputs &inputs,
                                     DopantSelection species, double temperature,
                                     const TransportOptions &options, const Material *definition)
    : Sweep(inputs, species, DopingGrid{kLowestSearchedDensity, kLowestSearchedDensity, 1},
            temperature),
      Transport(material, inputs, options, definition), Kelvin(temperature) {}

ResistivityPoint ResistivitySolver::At(double density) const {
    if (!Positive(density)) {
        throw ResistivityError("The density must be a positive number of cm^-3");
    }
    const CalculationState state = Sweep.StateAt(density);
    // A density the model overflows at is refused as a doping sweep refuses it.
    const ResultRecord record =
        detail::Published(ComputeRecord(state, DecideType(state), Sweep.Model(), Kelvin));
    const TransportQuantities transport = TransportAt(Transport, state, record);
    return {Kelvin,
            density,
            transport.Conduction.Resistivity,
            record.ElectronDensity,
            record.HoleDensity,
            transport.ElectronMobility,
            transport.HoleMobility};
}

ResistivityRoots ResistivitySolver::DensitiesFor(double resistivity) const {
    if (!Positive(resistivity)) {
        throw ResistivityError("The resistivity must be a positive number of Ohm cm");
    }
    std::vector<double> grid;
    for (int decade = 10; decade <= 21; ++decade) {
        grid.push_back(std::log(std::pow(10.0, decade)));
    }
    if (const std::optional<double> equal = Sweep.EqualTotalsDensity();
        equal && *equal > kLowestSearchedDensity && *equal < kHighestSearchedDensity) {
        grid.push_back(std::log(*equal));
        std::sort(grid.begin(), grid.end());
    }

    Residual residual(*this, resistivity);
    std::vector<double> values;
    values.reserve(grid.size());
    for (const double x : grid) {
        values.push_back(residual(x));
    }
    std::vector<double> roots;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (values[i] == 0) {
            roots.push_back(grid[i]);
        } else if (i + 1 < grid.size() && values[i + 1] != 0 &&
                   (values[i] < 0) != (values[i + 1] < 0)) {
            roots.push_back(Bracketed(residual, grid[i], grid[i + 1]));
        }
    }

    ResistivityRoots found;
    for (const double x : roots) {
        found.Roots.push_back(residual.Point(x));
    }
    found.Solves = residual.Solves;
    if (found.Roots.empty()) {
        double low = INFINITY;
        double high = 0;
        for (const double x : grid) {
            const double rho = residual.Point(x).Resistivity;
            low = std::min(low, rho);
            high = std::max(high, rho);
        }
        throw ResistivityError("No density of " + DopantSelectionText(Sweep.Species()) + " from " +
                               FormatGeneral(kLowestSearchedDensity) + " to " +
                               FormatGeneral(kHighestSearchedDensity) + " cm^-3 gives " +
                               FormatGeneral(resistivity) + " Ohm cm at " + FormatGeneral(Kelvin) +
                               " K: there the resistivity runs from " + Rounded(low) + " to " +
                               Rounded(high) + " Ohm cm");
    }
    return found;
}

} // namespace veltrane::transport
