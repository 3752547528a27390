#!/usr/bin/python3
"""Writes the synthetic Hall measurements of examples/ (three free parameters) and bench/data/
(four): the model of `veltrane-cli run` at known dopant values, each point times
(1 + 0.03 N(0, 1)) with a fixed seed, sigma = 3 % of the model; and the start values' data files.
Usage: bench/make_synthetic_hall.py BUILD_DIR"""
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.path.join(sys.argv[1], "bin", "veltrane-cli")
def datafile(start,end,step,donors,acceptors):
    s=("-------Calculation Data-------\r\nMaterial: Si\r\nStart Temperature[K]: %s\r\nEnd Temperature[K]: %s\r\nStep Temperature[K]: %s\r\n"%(start,end,step)
       +"Eg(0)[eV]: 1.17\r\n\u03b1*1e-4: 4.73\r\n\u03b2: 636\r\nMc: 6\r\nEffective mass mde/m0: 0.33\r\nEffective mass mdh/m0: 0.55\r\n------------Donor------------\r\n")
    for n,e,d in donors: s+="Donor: %s\r\ndEd[meV]: %s\r\nNd[cm^-3]: %s\r\n"%(n,e,d)
    s+="----------Acceptor----------\r\n"
    for n,e,d in acceptors: s+="Acceptor: %s\r\ndEa[meV]: %s\r\nNa[cm^-3]: %s\r\n"%(n,e,d)
    s+="-----------Data end-----------\r\n"
    return s.encode("cp932")
def measured(truth, seed, out, header):
    with tempfile.NamedTemporaryFile(suffix=".txt") as file:
        file.write(truth)
        file.flush()
        csv = subprocess.run([CLI, "run", file.name, "--csv"], capture_output=True,
                             check=True).stdout.decode().splitlines()
    rng=np.random.default_rng(seed)
    lines=[header]
    for row in csv[1:]:
        f=row.split(",")
        t=float(f[0]); n=float(f[1])
        lines.append("%g, %.6e, %.3e"%(t, n*(1+0.03*rng.standard_normal()), 0.03*n))
    open(out,"w").write("\n".join(lines)+"\n")
for kind in ("three", "four"):
  if kind == "three":
    measured(datafile(30,400,10,[("P","44","3E15")],[("B","45","5E14")]),7,os.path.join(ROOT, "examples", "hall_measured.txt"),
             "# Si:P compensated by B, synthetic Hall data (model with Nd1 = 3E15 cm^-3, Ed1 = 44 meV, Na1 = 5E14 cm^-3, 3 % noise)\n# T[K], n[cm^-3], sigma[cm^-3]")
    open(os.path.join(ROOT, "examples", "hall_input.txt"), "wb").write(datafile(10,500,10,[("P","35","6E15")],[("B","45","2E14")]))
  else:
    measured(datafile(30,600,10,[("P","45","2E15"),("Deep","120","1E15")],[("B","45","4E14")]),11,os.path.join(ROOT, "bench", "data", "two_donors_measured.txt"),
             "# Si with a shallow and a deep donor, synthetic Hall data (model with Nd1 = 2E15 cm^-3, Ed1 = 45 meV, Nd2 = 1E15 cm^-3, Ed2 = 120 meV, 3 % noise)\n# T[K], n[cm^-3], sigma[cm^-3]")
    open(os.path.join(ROOT, "bench", "data", "two_donors_input.txt"), "wb").write(datafile(10,700,10,[("P","35","3E15"),("Deep","150","5E14")],[("B","45","4E14")]))
