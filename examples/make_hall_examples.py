#!/usr/bin/python3
"""Writes the synthetic Hall measurements of examples/ and tests/data/hall/, computed here with
NumPy alone (nothing of Veltrane runs), so that a fit recovering their truth tests Veltrane's
model and fit against an independent computation of the same physics.

The model, as Veltrane's documentation states it:
- bands: Nc = 2 Mc (2 pi mde m0 k T / h^2)^1.5, Nv = 2 (2 pi mdh m0 k T / h^2)^1.5, the Varshni gap
  Eg(T) = Eg(0) - alpha T^2 / (T + beta) (Varshni, Physica 34, 149 (1967)), Boltzmann statistics,
  donors ionised as 1 / (1 + 2 exp((Ef - Ec + Ed) / kT)), acceptors as
  1 / (1 + 4 exp((Ea - Ef) / kT)), the Fermi level from charge neutrality by bisection; the
  constants of the program (m0 9.1095e-31 kg, h 6.62617e-34 J s, k 1.38066e-23 J/K,
  q 1.60218e-19 C);
- mobilities against the ionised impurity density N = Nd+ + Na-: for germanium the
  Caughey-Thomas form mu = mu_L (T/300)^gamma / (1 + sqrt(N / 1e17)) with Hilsum's doping
  dependence (Electron. Lett. 10, 259 (1974)), mu_L 3900 and 1900 cm^2/Vs (Prince, Phys. Rev. 92,
  681 (1953)), gamma -1.66 and -2.33; for silicon Masetti, Severi and Solmi, IEEE Trans. Electron
  Devices 30, 764 (1983), phosphorus and boron sets, times (T/300)^gamma on the lattice term;
  each mobility times its factor MuN or MuP;
- rho = 1 / (q (n mu_n + p mu_p)), R_H = (p mu_p^2 - n mu_n^2) / (q (p mu_p + n mu_n)^2) (Hall
  factors 1);
- noise: Gaussian with a fixed seed, sigma written beside each column where the file has one.

Files:
  examples/hall_input_pge.txt, examples/hall_measured_pge.txt
      p-type germanium (Ga 11 meV, Na = 8e14 cm^-3, compensated by 2e13 cm^-3 Sb), mobilities
      0.9 and 1.1 times Hilsum's: rho and R_H with their sigma from 290 K to 420 K, 30
      temperatures, through the sign change of R_H. The input holds the start values
      (Na1 = 3e14 cm^-3; MuN, MuP start at 1).
  tests/data/hall/pge_raw.txt
      the same sample as the raw voltages U_H and U of a 1 mm thick bar (30 mA, 0.3 T, contacts
      1 cm apart on a 5 mm wide bar), no sigma.
  tests/data/hall/pge_rho.txt, tests/data/hall/pge_rh.txt
      the same sample's rho alone and R_H alone, no sigma.
  tests/data/hall/nsi_input.txt, tests/data/hall/nsi_measured.txt
      compensated n-type silicon (P: Nd = 3e15 cm^-3 at 44 meV, B: Na = 5e14 cm^-3 at 45 meV),
      Masetti's mobilities: rho and R_H with sigma from 40 K to 300 K; the input starts from
      Nd1 = 6e15, Ed1 = 35 meV, Na1 = 2e14.

Usage: examples/make_hall_examples.py  (rewrites the files above; the seed makes them the same
every time)
"""
import os

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PI, M0, H, K, Q = 3.141592653589793, 9.1095e-31, 6.62617e-34, 1.38066e-23, 1.60218e-19

GERMANIUM = dict(eg0=0.7437, alpha=4.774, beta=235, mc=4, mde=0.22, mdh=0.29)
SILICON = dict(eg0=1.17, alpha=4.73, beta=636, mc=6, mde=0.33, mdh=0.55)


def carriers(material, donors, acceptors, t):
    """n, p and the ionised impurity density (cm^-3) at the temperatures t (K)."""
    kt = K * t
    nc = ((2 * PI * material["mde"] * M0 * kt) / (H * H)) ** 1.5 * (2 * material["mc"]) * 1e-6
    nv = ((2 * PI * material["mdh"] * M0 * kt) / (H * H)) ** 1.5 * 2 * 1e-6
    eg = material["eg0"] - material["alpha"] * 1e-4 * t * t / (t + material["beta"])  # eV
    ktev = kt / Q

    def balance(ef):
        n = nc * np.exp((ef - eg) / ktev)
        p = nv * np.exp(-ef / ktev)
        dplus = sum(nd / (1 + 2 * np.exp((ef - eg + ed * 1e-3) / ktev)) for ed, nd in donors)
        aminus = sum(na / (1 + 4 * np.exp((ea * 1e-3 - ef) / ktev)) for ea, na in acceptors)
        return p + dplus - n - aminus, n, p, dplus + aminus

    low = np.full_like(t, -1.0)
    high = eg + 1.0
    for _ in range(200):  # the positive charge falls as the level rises
        mid = 0.5 * (low + high)
        positive = balance(mid)[0] > 0
        low = np.where(positive, mid, low)
        high = np.where(positive, high, mid)
    _, n, p, ionised = balance(0.5 * (low + high))
    return n, p, ionised


def hilsum(t, n_ionised, mu_lattice, gamma):
    return mu_lattice * (t / 300) ** gamma / (1 + np.sqrt(n_ionised / 1e17))


def masetti(t, n, mumax, mumin1, mumin2, mu1, pc, cr, cs, alpha, beta, gamma):
    low = mumin1 * np.exp(-pc / n) if pc > 0 else mumin1
    return (low + (mumax * (t / 300) ** gamma - mumin2) / (1 + (n / cr) ** alpha)
            - mu1 / (1 + (cs / n) ** beta))


def transport(n, p, mu_n, mu_p):
    conductance = n * mu_n + p * mu_p
    return 1 / (Q * conductance), (p * mu_p ** 2 - n * mu_n ** 2) / (Q * conductance ** 2)


def datafile(material, name, start, end, step, donors, acceptors):
    """A Veltrane data file (CP932, CR LF) holding the inputs only."""
    lines = ["-------Calculation Data-------", f"Material: {name}",
             f"Start Temperature[K]: {start}", f"End Temperature[K]: {end}",
             f"Step Temperature[K]: {step}", f"Eg(0)[eV]: {material['eg0']}",
             f"\u03b1*1e-4: {material['alpha']}", f"\u03b2: {material['beta']}",
             f"Mc: {material['mc']}", f"Effective mass mde/m0: {material['mde']}",
             f"Effective mass mdh/m0: {material['mdh']}", "------------Donor------------"]
    for species, energy, density in donors:
        lines += [f"Donor: {species}", f"dEd[meV]: {energy}", f"Nd[cm^-3]: {density}"]
    lines.append("----------Acceptor----------")
    for species, energy, density in acceptors:
        lines += [f"Acceptor: {species}", f"dEa[meV]: {energy}", f"Na[cm^-3]: {density}"]
    lines.append("-----------Data end-----------")
    return ("\r\n".join(lines) + "\r\n").encode("cp932")


def write(path, text):
    path = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(text if isinstance(text, bytes) else text.encode("utf-8"))


def germanium():
    rng = np.random.default_rng(2024)
    t = np.linspace(290, 420, 30)
    donors, acceptors = [(9.6, 2e13)], [(11, 8e14)]
    n, p, ionised = carriers(GERMANIUM, donors, acceptors, t)
    mu_n = 0.9 * hilsum(t, ionised, 3900, -1.66)
    mu_p = 1.1 * hilsum(t, ionised, 1900, -2.33)
    rho, rh = transport(n, p, mu_n, mu_p)
    sigma_rho = 0.01 * rho
    sigma_rh = 0.02 * np.abs(rh) + 0.005 * np.abs(rh).max()
    rho_m = rho + sigma_rho * rng.standard_normal(t.size)
    rh_m = rh + sigma_rh * rng.standard_normal(t.size)
    truth = ("# truth: Na1 = 8e14 cm^-3 (Ga, 11 meV), Nd1 = 2e13 cm^-3 (Sb, 9.6 meV), MuN = 0.9, "
             "MuP = 1.1; Caughey-Thomas mobilities with Hilsum's germanium numbers\n")
    rows = "".join(f"{a:.2f}, {b:.6e}, {c:.3e}, {d:.6e}, {e:.3e}\n"
                   for a, b, c, d, e in zip(t, rho_m, sigma_rho, rh_m, sigma_rh))
    write("examples/hall_measured_pge.txt",
          "# p-type germanium, synthetic Hall run (examples/make_hall_examples.py), 1 % noise "
          "on rho, 2 % + 0.5 % of the largest on R_H\n" + truth
          + "T[K], rho[Ohm cm], sigma, R_H[cm^3/C], sigma\n" + rows)
    write("examples/hall_input_pge.txt",
          datafile(GERMANIUM, "Ge", 280, 430, 2, [("Sb", "9.6", "2E13")], [("Ga", "11", "3E14")]))
    write("tests/data/hall/pge_rho.txt",
          "# p-Ge, rho alone (examples/make_hall_examples.py)\n" + truth + "T, rho\n"
          + "".join(f"{a:.2f} {b:.6e}\n" for a, b in zip(t, rho_m)))
    write("tests/data/hall/pge_rh.txt",
          "# p-Ge, R_H alone (examples/make_hall_examples.py)\n" + truth + "T\tR_H\n"
          + "".join(f"{a:.2f}\t{b:.6e}\n" for a, b in zip(t, rh_m)))
    # The raw voltages of a bar: U_H = R_H I B / (1e4 d), U = rho I L / (w d).
    d, current, field, length, width = 0.1, 0.03, 0.3, 1.0, 0.5
    u_h = rh_m * current * field / (1e4 * d)
    u = rho_m * current * length / (width * d)
    write("tests/data/hall/pge_raw.txt",
          "# p-Ge, the raw voltages (examples/make_hall_examples.py)\n" + truth
          + f"# thickness_cm = {d}\n# current_A = {current}\n# field_T = {field}\n"
          + f"# length_cm = {length}\n# width_cm = {width}\nT[K]  U_H[V]  U[V]\n"
          + "".join(f"{a:.2f}  {b:.6e}  {c:.6e}\n" for a, b, c in zip(t, u_h, u)))


def silicon():
    rng = np.random.default_rng(7)
    t = np.arange(40.0, 301.0, 10.0)
    donors, acceptors = [(44, 3e15)], [(45, 5e14)]
    n, p, ionised = carriers(SILICON, donors, acceptors, t)
    mu_n = masetti(t, ionised, 1414, 68.5, 68.5, 56.1, 0, 9.20e16, 3.41e20, 0.711, 1.98, -2.5)
    mu_p = masetti(t, ionised, 470.5, 44.9, 0, 29.0, 9.23e16, 2.23e17, 6.10e20, 0.719, 2.0, -2.2)
    rho, rh = transport(n, p, mu_n, mu_p)
    sigma_rho, sigma_rh = 0.02 * rho, 0.02 * np.abs(rh)
    rho_m = rho * (1 + 0.02 * rng.standard_normal(t.size))
    rh_m = rh * (1 + 0.02 * rng.standard_normal(t.size))
    write("tests/data/hall/nsi_measured.txt",
          "# compensated n-type silicon, synthetic Hall run (examples/make_hall_examples.py), "
          "2 % noise\n# truth: Nd1 = 3e15 cm^-3 (P, 44 meV), Na1 = 5e14 cm^-3 (B, 45 meV); "
          "Masetti's mobilities\nT[K]\trho[Ohm cm]\tsigma_rho\tR_H[cm^3/C]\tsigma_R_H\n"
          + "".join(f"{a:g}\t{b:.6e}\t{c:.3e}\t{d:.6e}\t{e:.3e}\n"
                    for a, b, c, d, e in zip(t, rho_m, sigma_rho, rh_m, sigma_rh)))
    write("tests/data/hall/nsi_input.txt",
          datafile(SILICON, "Si", 30, 320, 10, [("P", "35", "6E15")], [("B", "45", "2E14")]))


if __name__ == "__main__":
    germanium()
    silicon()
