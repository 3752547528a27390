#!/usr/bin/python3
"""The free-electron density at one temperature over a grid of donor and acceptor densities,
computed on a Dask cluster.

A study like this outgrows one machine quickly (a fine grid, several materials, both
statistics): each grid row is one task, the inputs travel to the workers pickled, and Dask
decides where they run. Without --scheduler a LocalCluster on this machine does the work; with
--scheduler tcp://HOST:8786 the same code runs on an existing cluster (its workers need
`import veltrane` to work).

    PYTHONPATH=build/python /usr/bin/python3 examples/parameter_study.py --points 9
"""

import argparse
import copy
import csv
import sys

import numpy as np
from dask.distributed import Client, LocalCluster

import veltrane


def sample(material, donor, acceptor, temperature, statistics):
    """Inputs of a one-temperature run of a material preset with one donor and one acceptor
    species (name, energy in meV); their densities are set per grid point."""
    inputs = veltrane.Inputs.preset(material)
    inputs.start = inputs.end = temperature
    inputs.statistics = statistics
    inputs.donors = [(donor[0], donor[1], 0.0)]
    inputs.acceptors = [(acceptor[0], acceptor[1], 0.0)]
    return inputs


def grid_row(inputs, donor_density, acceptor_densities):
    """n (cm^-3) for one donor density and every acceptor density: one task on a worker."""
    inputs = copy.copy(inputs)  # workers running threads may share the object
    (name, energy, _), = inputs.donors
    inputs.donors = [(name, energy, donor_density)]
    (name, energy, _), = inputs.acceptors
    row = []
    for acceptor_density in acceptor_densities:
        inputs.acceptors = [(name, energy, acceptor_density)]
        row.append(veltrane.sweep(inputs).n[0])
    return np.array(row)


def study(client, inputs, donor_densities, acceptor_densities):
    """The grid n[i, j] for donor_densities[i] and acceptor_densities[j], one task per row."""
    acceptors = list(acceptor_densities)
    rows = client.map(grid_row, [inputs] * len(donor_densities), list(donor_densities),
                      [acceptors] * len(donor_densities), pure=False)
    return np.vstack(client.gather(rows))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scheduler", help="address of a running Dask scheduler "
                        "(default: start a LocalCluster)")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes")
    parser.add_argument("--material", default="Si", choices=["Si", "Ge", "GaAs"])
    parser.add_argument("--donor", default="P:45", help="donor species NAME:meV")
    parser.add_argument("--acceptor", default="B:45", help="acceptor species NAME:meV")
    parser.add_argument("--temperature", type=float, default=300.0, help="K")
    parser.add_argument("--statistics", default="boltzmann", choices=["boltzmann", "fermi-dirac"])
    parser.add_argument("--range", type=float, nargs=2, default=(1e13, 1e18), metavar=("LOW", "HIGH"),
                        help="densities in cm^-3, the same span for both axes")
    parser.add_argument("--points", type=int, default=6, help="grid points per axis (log spaced)")
    parser.add_argument("--output", help="write the grid as CSV (donor, acceptor, n) to this file")
    args = parser.parse_args(argv)

    def species(text):
        name, energy = text.split(":")
        return name, float(energy)

    inputs = sample(args.material, species(args.donor), species(args.acceptor), args.temperature,
                    args.statistics)
    densities = np.geomspace(args.range[0], args.range[1], args.points)
    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        grid = study(client, inputs, densities, densities)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    if args.output:
        with open(args.output, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["donor[cm^-3]", "acceptor[cm^-3]", "n[cm^-3]"])
            for i, nd in enumerate(densities):
                for j, na in enumerate(densities):
                    writer.writerow([repr(nd), repr(na), repr(grid[i, j])])
    print(f"n [cm^-3] at {args.temperature:g} K, {args.material}, rows: donor {args.donor}, "
          f"columns: acceptor {args.acceptor}")
    print("Nd \\ Na   " + " ".join(f"{na:10.3g}" for na in densities))
    for nd, row in zip(densities, grid):
        print(f"{nd:10.3g} " + " ".join(f"{n:10.3g}" for n in row))
    return 0


if __name__ == "__main__":
    sys.exit(main())
