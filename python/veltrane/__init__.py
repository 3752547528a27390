"""Veltrane's carrier-statistics calculation: the Fermi level and the densities of free
electrons and holes of a doped semiconductor over a temperature sweep, with the numbers of the
window and of veltrane-cli (the same C++ core), as NumPy arrays."""

from ._core import (
    DopantList,
    Inputs,
    Result,
    __version__,
    doping_sweep,
    example,
    fit,
    read_inputs,
    read_measured,
    resistivity,
    state,
    sweep,
    write_data_file,
)

__all__ = [
    "DopantList",
    "Inputs",
    "Result",
    "doping_sweep",
    "example",
    "fit",
    "read_inputs",
    "read_measured",
    "resistivity",
    "state",
    "sweep",
    "write_data_file",
]
