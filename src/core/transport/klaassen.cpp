// Klaassen, "A unified mobility model for device simulation - I. Model equations and
// concentration dependence" and "- II. Temperature dependence of carrier mobility and
// lifetime", Solid-State Electron. 35, 953 and 961 (1992). Equation and parameter names follow
// Part I (Tables 1 and 2, Appendix); Part II supplies the temperature dependence.
//
// Two choices the paper leaves open, made as the widely used calculators make them (PV
// Lighthouse's mobility calculator, Sentaurus' Philips model), so that Veltrane's numbers match
// theirs: r5 = -0.8552 (see mobility.h), and the Conwell-Weisskopf parameter P_CW of a carrier
// taken from its own N_sc (impurities and the other carrier) instead of Z^3 N_I. G(P) is never
// taken below its minimum (Part II: at small P the fitted function would rise again).
#include <algorithm>
#include <cmath>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>

#include "transport/mobility.h"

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

// Table 1: the carrier's own parameters; Mass is m/m0 of the screening terms.
struct Carrier {
    double MuMax, MuMin, Theta, NRef, Alpha, Mass;
};
constexpr Carrier kElectron{1414, 68.5, 2.285, 9.20e16, 0.711, 1.0};
constexpr Carrier kHole{470.5, 44.9, 2.247, 2.23e17, 0.719, 1.258};

// Clustering of impurities at high density: N* = N (1 + 1 / (c + (N_ref / N)^2)).
struct Clustering {
    double C, NRef;
};
constexpr Clustering kDonorClustering{0.21, 4.0e20};
constexpr Clustering kAcceptorClustering{0.50, 7.2e20};

// Table 2.
constexpr double kFCW = 2.459, kFBH = 3.828;
constexpr double kS1 = 0.89233, kS2 = 0.41372, kS3 = 0.19778, kS4 = 0.28227, kS5 = 0.005978,
                 kS6 = 1.80618, kS7 = 0.72169;
constexpr double kR1 = 0.7643, kR2 = 2.2999, kR3 = 6.5502, kR4 = 2.3670, kR6 = 0.6478;

double Clustered(double density, const Clustering &clustering) {
    if (!(density > 0)) {
        return 0;
    }
    const double ratio = clustering.NRef / density;
    return density * (1 + 1 / (clustering.C + ratio * ratio));
}

// G(P) = 1 - s1 / (s2 + a P)^s3 + s5 / (b P)^s6, a = (m0/m T/300)^s4, b = (m/m0 300/T)^s7.
struct GFunction {
    double A, B;
    double operator()(double p) const {
        return 1 - kS1 / std::pow(kS2 + A * p, kS3) + kS5 / std::pow(B * p, kS6);
    }
    // P dG/dP: negative where G still falls towards its minimum.
    double Slope(double p) const {
        return kS1 * kS3 * A * p / std::pow(kS2 + A * p, kS3 + 1) -
               kS5 * kS6 / std::pow(B * p, kS6);
    }
};

double SlopeAtLog(double logP, void *g) {
    return static_cast<const GFunction *>(g)->Slope(std::exp(logP));
}

// G at P, or at the P of its minimum when P lies below it. The slope changes sign once: from
// the s5 term's fall at small P to the s1 term's rise.
double ClampedG(const GFunction &g, double p) {
    if (g.Slope(p) >= 0) {
        return g(p);
    }
    double low = std::log(p);
    double high = low;
    do {
        high += 2;
    } while (g.Slope(std::exp(high)) < 0 && high < 100);
    gsl_function slope{&SlopeAtLog, const_cast<GFunction *>(&g)};
    gsl_root_fsolver *solver = gsl_root_fsolver_alloc(gsl_root_fsolver_brent);
    SwitchOffGslAborts();
    double minimum = high;
    if (gsl_root_fsolver_set(solver, &slope, low, high) == GSL_SUCCESS) {
        for (int i = 0; i < 100; ++i) {
            if (gsl_root_fsolver_iterate(solver) != GSL_SUCCESS) {
                break;
            }
            minimum = gsl_root_fsolver_root(solver);
            if (gsl_root_test_interval(gsl_root_fsolver_x_lower(solver),
                                       gsl_root_fsolver_x_upper(solver), 1e-10, 0) == GSL_SUCCESS) {
                break;
            }
        }
    }
    gsl_root_fsolver_free(solver);
    return g(std::exp(minimum));
}

// One carrier's mobility. `majority` are the clustered impurities of the kind this carrier is
// the majority carrier of (donors for electrons), `minority` the others, `other` the density of
// the other carrier, `carriers` n + p.
double CarrierMobility(const Carrier &self, const Carrier &partner, double temperature,
                       double majority, double minority, double other, double carriers, double r5) {
    const double tn = temperature / 300;
    const double lattice = self.MuMax * std::pow(tn, -self.Theta);
    const double scattering = majority + minority + other; // N_sc
    if (!(scattering > 0)) {
        return lattice;
    }
    // Screening: Conwell-Weisskopf and Brooks-Herring, combined into P.
    const double pcw = 3.97e13 * std::pow(tn * tn * tn / scattering, 2.0 / 3.0);
    const double pbh = carriers > 0 ? 1.36e20 / carriers * self.Mass * tn * tn : INFINITY;
    const double p = 1 / (kFCW / pcw + kFBH / pbh);
    const GFunction g{std::pow(tn / self.Mass, kS4), std::pow(self.Mass / tn, kS7)};
    const double massRatio = self.Mass / partner.Mass;
    const double pr6 = std::pow(p, kR6);
    const double f = (kR1 * pr6 + kR2 + kR3 * massRatio) / (pr6 + kR4 + r5 * massRatio);
    const double effective = majority + ClampedG(g, p) * minority + other / f; // N_sc,eff

    const double span = self.MuMax - self.MuMin;
    const double impurity = self.MuMax * self.MuMax / span * std::pow(tn, 3 * self.Alpha - 1.5);
    const double carrier = self.MuMax * self.MuMin / span * std::pow(tn, -0.5);
    const double combined =
        impurity * (scattering / effective) * std::pow(self.NRef / scattering, self.Alpha) +
        carrier * (carriers / effective);
    return 1 / (1 / lattice + 1 / combined);
}

} // namespace

MobilityPair KlaassenMobility(const KlaassenInputs &inputs, double r5) {
    const double donors = Clustered(inputs.Donors, kDonorClustering);
    const double acceptors = Clustered(inputs.Acceptors, kAcceptorClustering);
    const double electrons = std::max(inputs.Electrons, 0.0);
    const double holes = std::max(inputs.Holes, 0.0);
    const double carriers = electrons + holes;
    return {CarrierMobility(kElectron, kHole, inputs.Temperature, donors, acceptors, holes,
                            carriers, r5),
            CarrierMobility(kHole, kElectron, inputs.Temperature, acceptors, donors, electrons,
                            carriers, r5)};
}

} // namespace veltrane::transport
