#!/usr/bin/python3
"""veltrane.state over an array of temperatures side by side with veltrane.sweep over as many,
a scalar state beside a sweep of one temperature, and the package's sweep beside the bare
binding it wraps (what the Python layer adds), all in one process.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_state.py [--runs N] [--count N]

The machine is shared, so the calls alternate and only the ratios of the medians mean much.
"""

import argparse
import statistics
import time
import warnings

import numpy as np

import veltrane
from veltrane import _core


def median_seconds(calls, runs, repeats):
    """{name: median seconds per call}, the calls alternating run by run."""
    times = {name: [] for name in calls}
    for call in calls.values():
        call()  # warm
    for _ in range(runs):
        for name, call in calls.items():
            begin = time.perf_counter()
            for _ in range(repeats):
                call()
            times[name].append((time.perf_counter() - begin) / repeats)
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--count", type=int, default=10000)
    args = parser.parse_args()
    warnings.simplefilter("ignore")

    for statistics_name in ("boltzmann", "fermi-dirac"):
        many = veltrane.example()
        many.statistics = statistics_name
        many.start, many.end = 10, 1000
        many.step = (many.end - many.start) / (args.count - 1)
        temperatures = np.linspace(many.start, many.end, args.count)
        one = veltrane.example()
        one.statistics = statistics_name
        one.start = one.end = 300
        big = median_seconds({
            "sweep": lambda: veltrane.sweep(many),
            "state": lambda: veltrane.state(many, temperatures),
            "binding": lambda: _core._sweep(many),
        }, args.runs, 1)
        small = median_seconds({
            "sweep": lambda: veltrane.sweep(one),
            "state": lambda: veltrane.state(one, 300.0),
        }, args.runs, 200)
        rows = veltrane.sweep(many).rows
        print(f"{statistics_name}: {rows} temperatures")
        print(f"  state(array)        {big['state'] * 1e3:9.3f} ms   sweep {big['sweep'] * 1e3:9.3f} ms"
              f"   ratio {big['state'] / big['sweep']:.2f} (target <= 1.5)")
        print(f"  state(300.0)        {small['state'] * 1e6:9.1f} us   one-temperature sweep "
              f"{small['sweep'] * 1e6:9.1f} us   ratio {small['state'] / small['sweep']:.2f}"
              f" (target <= 2)")
        print(f"  sweep through the package {big['sweep'] * 1e3:9.3f} ms   the bare binding "
              f"{big['binding'] * 1e3:9.3f} ms   ratio {big['sweep'] / big['binding']:.3f}")


if __name__ == "__main__":
    main()
