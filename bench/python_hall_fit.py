#!/usr/bin/python3
"""veltrane.fit of a Hall run's rho and R_H side by side with the SciPy peer fitting the same
model itself, in one Python process, and the whole `veltrane-cli fit` process beside them.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_hall_fit.py [--runs N]
        [--cli build/bin/veltrane-cli] [--peer scipy_hall_fit.py]

The case: p-type germanium (Ga, Na = 8e14 cm^-3, Sb 2e13 cm^-3) from 290 K to 420 K, rho and R_H
with their sigma at 30 temperatures (60 points) through the sign change of R_H, made here with
NumPy (examples/make_hall_examples.py's model) with the peer's Caughey-Thomas mobilities, the
mobilities 0.9 and 1.1 times theirs and a thermocouple 1.5 K off; fitted from Na1 = 3e14, MuN =
MuP = 1, dT = 0 with Na1, MuN, MuP, dT free (4 free parameters). Veltrane takes the peer's
mobility numbers as caughey-thomas --mobility-parameters, so both fit one model.

Timed: veltrane.fit with reading its two files (read_inputs, read_measured), the peer's own
`seconds` (from reading its files to its result, imports excluded; its main() is called in this
process), and `veltrane-cli fit --json` as a whole process (start-up included). The machine is
shared, so the runs alternate and only the ratio of the medians means much; the CPU seconds of
each beside the wall-clock ones show how much of a wall-clock time was waiting for a core (a
call of a few milliseconds loses one or two scheduler slices to a busy machine).
"""

import argparse
import contextlib
import io
import json
import resource
import os
import statistics
import subprocess
import sys
import tempfile
import time
import types

import numpy as np

import veltrane

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PEERS = next(
    (p for p in [os.path.join(ROOT, "..", "..", "shared", "peers"), "/work/shared/peers"]
     if os.path.isdir(p)),
    "/work/shared/peers",
)
FREE = "Na1,MuN,MuP,dT"


def load(path, name):
    module = types.ModuleType(name)
    module.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


def write_case(folder, mobility):
    """The input (start values) and the measured file, in the header both readers take."""
    model = load(os.path.join(ROOT, "examples", "make_hall_examples.py"), "make_hall_examples")
    electrons, holes = ([float(x) for x in part.split(",")] for part in mobility.split(":"))

    def caughey_thomas(parts, t, n):
        mumax, mumin, nref, alpha, gamma = parts
        return mumin + (mumax * (t / 300) ** gamma - mumin) / (1 + (n / nref) ** alpha)

    rng = np.random.default_rng(60)
    measured_t = np.linspace(290, 420, 30)
    t = measured_t + 1.5  # the sample's own temperature
    n, p, ionised = model.carriers(model.GERMANIUM, [(9.6, 2e13)], [(11, 8e14)], t)
    rho, rh = model.transport(n, p, 0.9 * caughey_thomas(electrons, t, ionised),
                              1.1 * caughey_thomas(holes, t, ionised))
    sigma_rho = 0.01 * rho
    sigma_rh = 0.02 * np.abs(rh) + 0.005 * np.abs(rh).max()
    rho = rho + sigma_rho * rng.standard_normal(t.size)
    rh = rh + sigma_rh * rng.standard_normal(t.size)
    measured = os.path.join(folder, "measured.txt")
    with open(measured, "w") as out:
        out.write("T[K] rho sigma_rho R_H[cm^3/C] sigma_R_H\n")  # the peer splits at blanks
        for row in zip(measured_t, rho, sigma_rho, rh, sigma_rh):
            out.write(" ".join(repr(float(x)) for x in row) + "\n")
    start = os.path.join(folder, "input.txt")
    with open(start, "wb") as out:
        out.write(model.datafile(model.GERMANIUM, "Ge", 280, 430, 2, [("Sb", "9.6", "2E13")],
                                 [("Ga", "11", "3E14")]))
    return start, measured


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "bin", "veltrane-cli"))
    parser.add_argument("--peer", default=os.path.join(PEERS, "scipy_hall_fit.py"))
    args = parser.parse_args()
    peer = load(args.peer, "scipy_hall_fit")
    mobility = peer.GERMANIUM
    electrons, holes = ([float(x) for x in part.split(",")] for part in mobility.split(":"))

    with tempfile.TemporaryDirectory() as folder:
        start, measured = write_case(folder, mobility)

        def ours():
            inputs = veltrane.read_inputs(start)
            columns = veltrane.read_measured(measured)
            return veltrane.fit(inputs, columns["T"], rho=columns["rho"],
                                sigma_rho=columns["sigma_rho"], hall_coefficient=columns["R_H"],
                                sigma_hall_coefficient=columns["sigma_R_H"],
                                free=FREE.split(","), mobility="caughey-thomas",
                                mobility_parameters=(electrons, holes))

        def theirs():
            argv = sys.argv
            sys.argv = ["scipy_hall_fit.py", start, measured, "--free", FREE, "--mobility",
                        mobility, "--json"]
            out = io.StringIO()
            try:
                with contextlib.redirect_stdout(out):
                    peer.main()
            finally:
                sys.argv = argv
            return json.loads(out.getvalue())

        cli = [args.cli, "fit", start, measured, "--free", FREE, "--mobility", "caughey-thomas",
               "--mobility-parameters", mobility, "--json"]
        import warnings
        warnings.simplefilter("ignore", RuntimeWarning)  # the model's range, said once below
        ours(), theirs()  # warm
        module_times, peer_times, cli_times = [], [], []
        module_cpu, peer_cpu, cli_cpu = [], [], []
        for _ in range(args.runs):
            begin, cpu = time.perf_counter(), time.process_time()
            report = ours().to_dict()
            module_times.append(time.perf_counter() - begin)
            module_cpu.append(time.process_time() - cpu)
            cpu = time.process_time()
            result = theirs()
            peer_cpu.append(time.process_time() - cpu)
            peer_times.append(result["seconds"])
            children = resource.getrusage(resource.RUSAGE_CHILDREN)
            begin = time.perf_counter()
            done = subprocess.run(cli, capture_output=True, check=True)
            cli_times.append(time.perf_counter() - begin)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cli_cpu.append(after.ru_utime + after.ru_stime - children.ru_utime - children.ru_stime)
        cli_report = json.loads(done.stdout)

    def ms(values):
        return statistics.median(values) * 1e3

    print(f"p-Ge rho and R_H, {report['points']} points, {FREE} free ({args.runs} runs each, "
          "medians; wall clock, CPU):")
    print(f"  veltrane.fit          {ms(module_times):8.2f} ms {ms(module_cpu):8.2f} ms  "
          "(reading the files and fitting)")
    print(f"  scipy_hall_fit.py     {ms(peer_times):8.2f} ms {ms(peer_cpu):8.2f} ms  "
          "(its reported seconds; CPU of its main())")
    print(f"  ratio                 {ms(peer_times) / ms(module_times):8.1f}x "
          f"{ms(peer_cpu) / ms(module_cpu):8.1f}x")
    print(f"  veltrane-cli fit      {ms(cli_times):8.2f} ms {ms(cli_cpu):8.2f} ms  "
          "(the whole process)")
    print(f"  converged: veltrane {report['converged']}, peer {result['converged']}; chi-square "
          f"{report['chi_square']:.8g} against the peer's {result['chi_square']:.8g}")
    print(f"  function evaluations: veltrane {report['function_evaluations']} (+ "
          f"{report['jacobian_evaluations']} Jacobians), peer {result['function_evaluations']}")
    truth = {"Na1": 8e14, "MuN": 0.9, "MuP": 1.1, "dT": 1.5}
    mine = {p["name"]: p for p in report["parameters"]}
    for p in result["parameters"]:
        q = mine[p["name"]]
        print(f"  {p['name']:4s} {q['value']:.10g} +- {q['stderr']:.3g}   peer {p['value']:.10g} "
              f"+- {p['stderr']:.3g}   apart {abs(q['value'] - p['value']) / q['stderr']:.1e} "
              f"stderr   truth {truth[p['name']]:g}")
    print(f"  sign change of R_H: fitted {report['sign_change']['fitted']:.3f} K, peer "
          f"{result['sign_change_fitted']}; measured {report['sign_change']['measured']:.3f} K")
    assert cli_report["parameters"] == report["parameters"]


if __name__ == "__main__":
    main()
