"""Veltrane's carrier-statistics calculation: the Fermi level and the densities of free
electrons and holes of a doped semiconductor over a temperature sweep."""

import os
from typing import Any, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Statistics = Literal["boltzmann", "fermi-dirac"]
_Dopant = Tuple[str, float, float]
_StrPath = Union[str, "os.PathLike[str]"]

class Inputs:
    """The inputs of a run, as the window holds them.

    Numbers are in the window's units: temperatures in K, eg0 in eV, alpha is the
    "α*1e-4" field (4.73 for Si), beta in K, mc the number of conduction-band minima,
    mde and mdh the effective masses over m0; donors and acceptors are lists of
    (name, energy in meV, density in cm^-3). An empty field reads as None and is refused
    by a sweep, as the window refuses it. Every input is kept as a text: inputs read from
    a data file write back the same bytes, and a number set from Python is kept as the
    shortest text that reads back to it. A text that is no number raises ValueError when
    read as a number.
    """

    material: str
    start: Optional[float]
    end: Optional[float]
    step: Optional[float]
    eg0: Optional[float]
    alpha: Optional[float]
    beta: Optional[float]
    mc: Optional[float]
    mde: Optional[float]
    mdh: Optional[float]
    donors: list[_Dopant]
    acceptors: list[_Dopant]
    statistics: _Statistics
    def __init__(
        self,
        *,
        material: str = "Original",
        start: Optional[float] = None,
        end: Optional[float] = None,
        step: Optional[float] = None,
        eg0: Optional[float] = None,
        alpha: Optional[float] = None,
        beta: Optional[float] = None,
        mc: Optional[float] = None,
        mde: Optional[float] = None,
        mdh: Optional[float] = None,
        donors: Sequence[_Dopant] = ...,
        acceptors: Sequence[_Dopant] = ...,
        statistics: _Statistics = "boltzmann",
    ) -> None: ...
    @staticmethod
    def preset(material: Literal["Si", "Ge", "GaAs"]) -> Inputs:
        """The window's preset: 10 K to 1000 K in steps of 10 K, no dopants."""
    @property
    def texts(self) -> dict[str, str]:
        """The nine parameters as the texts a data file holds for them."""
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Inputs: ...
    def __deepcopy__(self, memo: dict) -> Inputs: ...

class Result:
    """What a sweep published. The arrays are read-only views of the result's storage."""

    @property
    def temperature(self) -> npt.NDArray[np.float64]:
        """K"""
    @property
    def n(self) -> npt.NDArray[np.float64]:
        """Free electrons, cm^-3."""
    @property
    def p(self) -> npt.NDArray[np.float64]:
        """Free holes, cm^-3 (as published: the electron density for an intrinsic sample)."""
    @property
    def fermi_level(self) -> npt.NDArray[np.float64]:
        """eV above the valence-band edge."""
    @property
    def band_gap(self) -> npt.NDArray[np.float64]:
        """eV"""
    @property
    def majority(self) -> str: ...
    @property
    def minority(self) -> str: ...
    @property
    def type(self) -> str: ...
    @property
    def statistics(self) -> _Statistics: ...
    @property
    def warnings(self) -> list[str]:
        """Where the rows are not to be trusted (also issued as RuntimeWarning by sweep)."""
    def __len__(self) -> int: ...

def example() -> Inputs:
    """The built-in silicon example of the "defult" command."""

def read_inputs(path: _StrPath) -> Inputs:
    """The inputs of a data file, as File -> Open reads them."""

def write_data_file(path: _StrPath, inputs: Inputs, result: Result) -> None:
    """Writes the data file that Save As -> Data writes right after the run of `result`."""

def sweep(inputs: Inputs, statistics: Optional[_Statistics] = None) -> Result:
    """Checks the inputs as the Run command does and sweeps the temperature.

    Raises ValueError with the CLI's message for a refused input. Inputs that look like a unit
    mix-up (a dopant energy below 1 meV or at or above Eg(0), Eg(0) above 10 eV, 0 < alpha <
    0.01) are swept as given, with a UserWarning naming the mix-up when the call starts. The
    GIL is released while it computes; Ctrl+C cancels a long sweep (KeyboardInterrupt).
    """

def doping_sweep(
    inputs: Inputs,
    species: str,
    start: float,
    stop: float,
    per_decade: float,
    temperature: float,
    statistics: Optional[_Statistics] = None,
) -> dict:
    """One dopant entry's density ("donor:1", "acceptor:2") swept from start to stop (cm^-3) at
    per_decade points per decade, at one temperature (K), as `veltrane-cli doping` sweeps it.

    Returns a dict: density, n, p (cm^-3), fermi_level, band_gap (eV) as float64 arrays, type
    (the window's texts) and warnings (where Boltzmann statistics is not valid, also issued as
    RuntimeWarning). Raises ValueError with the CLI's message for a refused input; inputs that
    look like a unit mix-up give a UserWarning, as sweep does.
    """

def state(
    inputs: Inputs, temperature: float, statistics: Optional[_Statistics] = None
) -> dict[str, Any]:
    """The state of the sample at one temperature (K), as `veltrane-cli state --json` gives it.

    Keys: temperature, statistics, band_gap, fermi_level, intrinsic_level (eV above Ev), n, p,
    nc, nv, intrinsic_density (cm^-3), treated_as_intrinsic, donors and acceptors as lists
    of dicts (name, energy, density, level, ionised_fraction, ionised_density), and warnings:
    what a run says of its row at this temperature (Boltzmann statistics not valid, a negative
    band gap), also issued as RuntimeWarning. Raises ValueError with the CLI's message for a
    refused input or temperature; inputs that look like a unit mix-up give a UserWarning.
    """

def fit(
    inputs: Inputs,
    temperature: npt.ArrayLike,
    density: npt.ArrayLike,
    sigma: Optional[npt.ArrayLike] = None,
    *,
    free: Sequence[str],
    carrier: Optional[Literal["electron", "hole"]] = None,
    hall_factor: float = 1.0,
    tmin: Optional[float] = None,
    tmax: Optional[float] = None,
    statistics: Optional[_Statistics] = None,
) -> dict[str, Any]:
    """Fits the free dopant parameters ("Nd1", "Ed1", "Na1", ...) of `inputs` to a measured
    density against temperature (K, cm^-3; sigma is its absolute uncertainty), as
    `veltrane-cli fit --json` does.

    Returns the report's dict (converged, status, message, iterations, chi_square,
    reduced_chi_square, parameters with value/stderr/initial/free, correlations, residuals,
    ...) plus "inputs", the fitted Inputs with the values as their shortest texts. A fit that
    does not converge returns with "converged" False; one that cannot start raises ValueError
    with the CLI's message. Start values that look like a unit mix-up give a UserWarning. The
    GIL is released while it fits; Ctrl+C cancels it.
    """
