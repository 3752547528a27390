#!/usr/bin/python3
"""veltrane.sweep side by side with the NumPy peer in one Python process, the call overhead of a
short sweep, and how soon Ctrl+C cancels a long one.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_sweep.py [--runs N] [--input FILE]
        [--peer numpy_sweep.py]

The machine is shared, so the runs alternate and only the ratios of the medians mean much.
"""

import argparse
import os
import statistics
import threading
import time
import types
import _thread

import numpy as np

import veltrane

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = next(
    (p for p in [os.path.join(HERE, "..", "..", "shared", "peers"), "/work/shared/peers"]
     if os.path.isdir(p)),
    "/work/shared/peers",
)


class NumpyWithoutSaving:
    """numpy for the peer, with np.savetxt doing nothing: its model is timed, not its output."""

    savetxt = staticmethod(lambda *args, **kwargs: None)

    def __getattr__(self, name):
        return getattr(np, name)


def load_peer(path):
    # Run as a module of its own, so that its functions look up `np` in a namespace we can
    # replace afterwards.
    peer = types.ModuleType("numpy_sweep")
    peer.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), peer.__dict__)
    peer.np = NumpyWithoutSaving()
    return peer


def seconds(call):
    """Wall and CPU seconds (all threads) of the call. On a loaded machine the CPU time is the
    fairer measure: the sweep's worker threads wait for cores that the peer never asks for."""
    wall, cpu = time.perf_counter(), time.process_time()
    call()
    return time.perf_counter() - wall, time.process_time() - cpu


def median_per_call(call, repeats):
    call()  # warm
    samples = []
    for _ in range(7):
        start = time.perf_counter()
        for _ in range(repeats):
            call()
        samples.append((time.perf_counter() - start) / repeats)
    return statistics.median(samples)


def against_peer(path, peer_path, runs):
    peer = load_peer(peer_path)
    ours, theirs = [], []
    for run in range(runs):
        ours.append(seconds(lambda: veltrane.sweep(veltrane.read_inputs(path))))
        theirs.append(seconds(lambda: peer.main(path, None)))
        print(f"run {run + 1}: veltrane {ours[-1][0]:.3f} s (CPU {ours[-1][1]:.3f} s), "
              f"numpy peer {theirs[-1][0]:.3f} s (CPU {theirs[-1][1]:.3f} s)")
    for kind, index in (("wall", 0), ("CPU", 1)):
        a = statistics.median(t[index] for t in ours)
        b = statistics.median(t[index] for t in theirs)
        print(f"200k sweep, {kind} time: veltrane.read_inputs + sweep {a:.3f} s, numpy peer "
              f"main {b:.3f} s, ratio {b / a:.1f}x (target >= 50x)")


def call_overhead():
    example = veltrane.example()  # 10..1000 K in steps of 10: 100 temperatures, two species
    assert veltrane.sweep(example).rows == 100
    t_example = median_per_call(lambda: veltrane.sweep(example), 200)
    # No dopants: the closed form, next to nothing to compute, so the whole call is about the
    # overhead (converting the inputs, the check, the run's set-up, the result and its arrays).
    intrinsic = veltrane.Inputs.preset("Si")
    t_bare = median_per_call(lambda: veltrane.sweep(intrinsic), 500)
    print(f"the example, 100 temperatures: {t_example * 1e6:.1f} us a call")
    print(f"the Si preset, 100 temperatures, no dopants (closed form): {t_bare * 1e6:.1f} us a "
          f"call, an upper bound of the call overhead (target <= 100 us)")


def interrupt_latency(runs):
    inputs = veltrane.example()
    inputs.start, inputs.end, inputs.step = 1, 1000, 0.001
    inputs.donors = [(f"D{k}", 30 + k, 1e15 * (k + 1)) for k in range(20)]
    inputs.statistics = "fermi-dirac"
    latencies = []
    for _ in range(runs):
        sent = []

        def interrupt():
            sent.append(time.perf_counter())
            _thread.interrupt_main()

        timer = threading.Timer(0.2, interrupt)
        timer.start()
        try:
            veltrane.sweep(inputs)
            raise SystemExit("the sweep ended before Ctrl+C")
        except KeyboardInterrupt:
            latencies.append(time.perf_counter() - sent[0])
    print(f"Ctrl+C to KeyboardInterrupt: median {statistics.median(latencies) * 1e3:.1f} ms, "
          f"max {max(latencies) * 1e3:.1f} ms (target <= 100 ms)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--input", default=os.path.join(PEERS, "sweep_200k.txt"))
    parser.add_argument("--peer", default=os.path.join(PEERS, "numpy_sweep.py"))
    args = parser.parse_args()
    call_overhead()
    interrupt_latency(5)
    against_peer(args.input, args.peer, args.runs)


if __name__ == "__main__":
    main()
