#!/usr/bin/env python3
"""Reference values for tests/core/test_neutrality.cpp: the neutral Fermi level of a sample and its
free-carrier densities, solved in 50-digit arithmetic independently of the program.

The model is Veltrane's (DESIGN.md, "Data flow" and "Fermi-Dirac statistics"):
  Nc = (2 pi mde m0 k T / h^2)^1.5 * 2 Mc,  Nv = (2 pi mdh m0 k T / h^2)^1.5 * 2,
  Eg(T) = Eg(0) - alpha T^2 / (T + beta)                  (Varshni, Physica 34 (1967) 149),
  n = Nc F(( Ef - Eg) / kT),  p = Nv F(-Ef / kT),  F = exp (Boltzmann) or the normalised
  complete Fermi-Dirac integral of order 1/2 (Blakemore, Solid-State Electron. 25 (1982) 1067),
  Nd+ = Nd / (1 + 2 exp((Ef - (Eg - Ed)) / kT)),  Na- = Na / (1 + 4 exp((Ea - Ef) / kT)),
  neutrality n + Na- = p + Nd+,
with the program's constants (calculation.h, PhysicalConstants, pi as the 16 digits there) and
every input read as the exact decimal number its text is (a density of "1000000000000001" cm^-3
is that number, times 10^6 in m^-3).

The charge balance is summed without letting the dopant totals cancel: an entry more than half
ionised enters as its total (kept exactly, summed with the other totals) minus its neutral
part, the others as their ionised part. Each value is solved at 50 digits and again at 90
digits; the script stops unless both agree to 40 digits, so no digit printed is lost to
cancellation. The solution is a bisection of the monotonic balance over [-1 eV - 100 kT,
Eg + 1 eV + 100 kT], as the program searches, run until the interval no longer shrinks.

Run it with Debian's python3-mpmath: python3 tests/core/reference/neutrality_mp.py
It prints one line per case, in the order and with the names the test's table uses.
"""

from mpmath import exp, inf, log, mp, mpf, polylog, quad, sqrt

Q = "1.60218e-19"  # C
K = "1.38066e-23"  # J/K
H = "6.62617e-34"  # J s
M0 = "9.1095e-31"  # kg
PI = "3.141592653589793"

SILICON = ("1.17", "4.73", "636", "6", "0.33", "0.55")
GALLIUM_ARSENIDE = ("1.519", "5.405", "204", "1", "0.067", "0.47")

# name, material, donors [(meV, cm^-3)], acceptors, temperature (K), Fermi-Dirac?
CASES = [
    ("SiEqualTotals77K", SILICON, [("45", "1E15")], [("45", "1E15")], "77", True),
    ("SiEqualTotals30K", SILICON, [("45", "1E15")], [("45", "1E15")], "30", True),
    ("SiEqualTotals200K", SILICON, [("45", "1E15")], [("45", "1E15")], "200", True),
    ("SiTwoDonorsAgainstOneAcceptor10K", SILICON, [("45", "1E15"), ("54", "1E15")],
     [("45", "2E15")], "10", True),
    ("GaAsEqualTotals30K", GALLIUM_ARSENIDE, [("3", "1E15")], [("19", "1E15")], "30", True),
    ("SiOneMoreDonor77KBoltzmann", SILICON, [("45", "1000000000000001")], [("45", "1E15")], "77",
     False),
    ("SiOneMoreDonor77KFermiDirac", SILICON, [("45", "1000000000000001")], [("45", "1E15")], "77",
     True),
    ("SiOneMoreDonor20KBoltzmann", SILICON, [("45", "1000000000000001")], [("45", "1E15")], "20",
     False),
    ("SiOneMoreDonor20KFermiDirac", SILICON, [("45", "1000000000000001")], [("45", "1E15")], "20",
     True),
    ("SiOneDeepDonorMore77KBoltzmann", SILICON, [("45", "1E15"), ("54", "1")], [("45", "1E15")],
     "77", False),
    ("SiOneAcceptorMore50KFermiDirac", SILICON, [("45", "1E15")], [("45", "1000000000000001")],
     "50", True),
    ("SiIntrinsic5KFermiDirac", SILICON, [], [], "5", True),
    ("SiIntrinsic0.2KFermiDirac", SILICON, [], [], "0.2", True),
]


def half(eta):
    """F1/2(eta), normalised: (2/sqrt(pi)) integral of sqrt(e) / (1 + exp(e - eta))."""
    if eta < -1:
        return -polylog(mpf("1.5"), -exp(eta))
    top = max(eta, mpf(0))
    integrand = lambda e: sqrt(e) / (1 + exp(e - eta))
    return 2 / sqrt(mp.pi) * quad(integrand, [0, top, top + 60, inf])


def solve(material, donors, acceptors, temperature, fermi_dirac):
    q, k, h, m0, pi = (mpf(x) for x in (Q, K, H, M0, PI))
    eg0, alpha, beta, mc, mde, mdh = (mpf(x) for x in material)
    t = mpf(temperature)
    kt = k * t
    nc = ((2 * pi * mde * m0 * k * t) / (h * h)) ** mpf("1.5") * 2 * mc
    nv = ((2 * pi * mdh * m0 * k * t) / (h * h)) ** mpf("1.5") * 2
    eg = eg0 * q - alpha * mpf("0.0001") * t * t * q / (t + beta)
    donors = [(mpf(e) * q / 1000, mpf(n) * 10**6) for e, n in donors]
    acceptors = [(mpf(e) * q / 1000, mpf(n) * 10**6) for e, n in acceptors]
    statistics = half if fermi_dirac else exp

    def carriers(level):
        return statistics((level - eg) / kt) * nc, statistics(-level / kt) * nv

    def balance(level):  # n + Na- - (p + Nd+)
        n, p = carriers(level)
        totals = mpf(0)  # exact: decimal inputs of at most 22 digits
        rest = n - p
        for energy, density in donors:
            x = exp((eg - level - energy) / kt) / 2  # ionised fraction x / (x + 1)
            if x <= 1:
                rest -= density * x / (x + 1)
            else:
                totals -= density
                rest += density / (x + 1)
        for energy, density in acceptors:
            y = 4 * exp((energy - level) / kt)  # ionised fraction 1 / (y + 1)
            if y >= 1:
                rest += density / (y + 1)
            else:
                totals += density
                rest -= density * y / (y + 1)
        return totals + rest

    low = -(q + 100 * kt)
    high = eg + q + 100 * kt
    while True:
        middle = (low + high) / 2
        if middle in (low, high):
            break
        b = balance(middle)
        if b > 0:
            high = middle
        elif b < 0:
            low = middle
        else:
            low = high = middle
    level = (low + high) / 2
    n, p = carriers(level)
    return level / q, n / 10**6, p / 10**6


def main():
    for name, material, donors, acceptors, temperature, fermi_dirac in CASES:
        results = []
        for digits in (50, 90):
            mp.dps = digits
            results.append(solve(material, donors, acceptors, temperature, fermi_dirac))
        mp.dps = 50
        for coarse, fine in zip(*results):
            if abs(coarse - fine) > abs(fine) * mpf("1e-40"):
                raise SystemExit(f"{name}: 50 and 90 digits disagree: {coarse} vs {fine}")
        ef, n, p = results[1]
        print(f'{{"{name}", {mp.nstr(ef, 20)}, {mp.nstr(n, 20)}, {mp.nstr(p, 20)}}},')


if __name__ == "__main__":
    main()
