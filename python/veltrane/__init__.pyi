"""Veltrane's carrier-statistics calculation: the Fermi level and the densities of free
electrons and holes of a doped semiconductor over a temperature sweep."""

import os
from typing import (
    Any,
    Iterable,
    Iterator,
    Literal,
    Mapping,
    MutableSequence,
    Optional,
    Sequence,
    SupportsIndex,
    Tuple,
    Union,
    overload,
)

import numpy as np
import numpy.typing as npt

__version__: str

_Statistics = Literal["boltzmann", "fermi-dirac"]
_Mobility = Literal["masetti", "arora", "klaassen", "sotoodeh", "caughey-thomas"]
_Scattering = Literal["ionised", "total"]
# MUMAX, MUMIN, NREF, ALPHA, GAMMA of electrons and of holes, or the CLI's text of them.
_MobilityParameters = Union[str, Tuple[Sequence[float], Sequence[float]]]
_Dopant = Tuple[str, float, float]
_StrPath = Union[str, "os.PathLike[str]"]

class DopantList(MutableSequence[_Dopant]):
    """Inputs.donors or Inputs.acceptors: a list of (name, energy in meV, density in cm^-3)
    over the Inputs it came from.

    append, insert, extend, +=, item and slice assignment, del, pop, remove, clear and reverse
    edit that Inputs; each new entry is checked as assigning the whole list checks it, all or
    nothing (TypeError for what is no such tuple, ValueError for a number that is not finite).
    It compares equal to a plain list of the same tuples; list(), copy() and pickling give such
    a plain list. Assigning one to another Inputs' list copies its entries' texts as they are.
    """

    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: SupportsIndex) -> _Dopant: ...
    @overload
    def __getitem__(self, index: slice) -> list[_Dopant]: ...
    @overload
    def __setitem__(self, index: SupportsIndex, dopant: _Dopant) -> None: ...
    @overload
    def __setitem__(self, index: slice, dopants: Iterable[_Dopant]) -> None: ...
    def __delitem__(self, index: Union[SupportsIndex, slice]) -> None: ...
    def insert(self, index: SupportsIndex, dopant: _Dopant) -> None: ...
    def append(self, dopant: _Dopant) -> None: ...
    def extend(self, dopants: Iterable[_Dopant]) -> None: ...
    def __iadd__(self, dopants: Iterable[_Dopant]) -> DopantList: ...
    def pop(self, index: SupportsIndex = -1) -> _Dopant: ...
    def remove(self, dopant: object) -> None: ...
    def index(self, dopant: object, start: SupportsIndex = 0, stop: SupportsIndex = ...) -> int: ...
    def count(self, dopant: object) -> int: ...
    def clear(self) -> None: ...
    def reverse(self) -> None: ...
    def copy(self) -> list[_Dopant]: ...
    def __iter__(self) -> Iterator[_Dopant]: ...
    def __contains__(self, dopant: object) -> bool: ...
    def __eq__(self, other: object) -> bool: ...
    def __add__(self, other: list[_Dopant]) -> list[_Dopant]: ...
    def __radd__(self, other: list[_Dopant]) -> list[_Dopant]: ...

class Inputs:
    """The inputs of a run, as the window holds them.

    Numbers are in the window's units: temperatures in K, eg0 in eV, alpha is the
    "α*1e-4" field (4.73 for Si), beta in K, mc the number of conduction-band minima,
    mde and mdh the effective masses over m0; donors and acceptors are lists of
    (name, energy in meV, density in cm^-3), live: editing them edits these inputs (see
    DopantList). An empty field reads as None and is refused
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
    @property
    def donors(self) -> DopantList: ...
    @donors.setter
    def donors(self, dopants: Iterable[_Dopant]) -> None: ...
    @property
    def acceptors(self) -> DopantList: ...
    @acceptors.setter
    def acceptors(self, dopants: Iterable[_Dopant]) -> None: ...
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
        donors: Iterable[_Dopant] = ...,
        acceptors: Iterable[_Dopant] = ...,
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
    @property
    def electron_mobility(self) -> Optional[npt.NDArray[np.float64]]:
        """mu_n, cm^2/(V s), with transport=True (else None)."""
    @property
    def hole_mobility(self) -> Optional[npt.NDArray[np.float64]]:
        """mu_p, cm^2/(V s), with transport=True (else None)."""
    @property
    def conductivity(self) -> Optional[npt.NDArray[np.float64]]:
        """sigma = q (n mu_n + p mu_p), S/cm, with transport=True (else None)."""
    @property
    def resistivity(self) -> Optional[npt.NDArray[np.float64]]:
        """rho = 1 / sigma, Ohm cm, with transport=True (else None)."""
    @property
    def hall_coefficient(self) -> Optional[npt.NDArray[np.float64]]:
        """Two-carrier R_H, cm^3/C, with transport=True (else None)."""
    @property
    def hall_mobility(self) -> Optional[npt.NDArray[np.float64]]:
        """mu_H = |R_H| sigma, cm^2/(V s), with transport=True (else None)."""
    @property
    def hall_density(self) -> Optional[npt.NDArray[np.float64]]:
        """n_H = 1 / (q |R_H|), cm^-3 (inf where R_H = 0), with transport=True (else None)."""
    @property
    def hall_sign_changes(self) -> Optional[list[float]]:
        """Temperatures (K) where R_H changes sign, with transport=True (else None)."""
    @property
    def transport_model(self) -> Optional[_Mobility]:
        """The mobility model of the transport arrays, with transport=True (else None)."""
    def __len__(self) -> int: ...

def example() -> Inputs:
    """The built-in silicon example of the "defult" command."""

def read_inputs(path: _StrPath) -> Inputs:
    """The inputs of a data file, as File -> Open reads them."""

def write_data_file(path: _StrPath, inputs: Inputs, result: Result) -> None:
    """Writes the data file that Save As -> Data writes right after the run of `result`."""

def sweep(
    inputs: Inputs,
    statistics: Optional[_Statistics] = None,
    *,
    transport: bool = False,
    mobility: Optional[_Mobility] = None,
    scattering_density: Optional[_Scattering] = None,
    hall_factors: Optional[Tuple[float, float]] = None,
    mobility_parameters: Optional[_MobilityParameters] = None,
) -> Result:
    """Checks the inputs as the Run command does and sweeps the temperature.

    With transport=True the result also holds the transport arrays (electron_mobility,
    hole_mobility, conductivity, resistivity, hall_coefficient, hall_mobility, hall_density)
    and hall_sign_changes, as `veltrane-cli run --csv --transport` computes them: the model
    defaults to the material's (Si: masetti, GaAs: sotoodeh, Ge: caughey-thomas with Ge's
    published numbers; a typed material needs mobility_parameters), the scattering density to
    "ionised", the Hall factors (r_n, r_p) to (1, 1). The transport keywords go with
    transport=True only. Raises ValueError with the CLI's message for a refused input. Inputs that look
    like a unit mix-up (a dopant energy below 1 meV or at or above Eg(0), Eg(0) above 10 eV,
    0 < alpha < 0.01) are swept as given, with a UserWarning naming the mix-up. The GIL
    is released while it computes; Ctrl+C cancels a long sweep (KeyboardInterrupt).
    """

def doping_sweep(
    inputs: Inputs,
    species: str,
    start: float,
    stop: float,
    per_decade: float,
    temperature: float,
    statistics: Optional[_Statistics] = None,
    *,
    transport: bool = False,
    mobility: Optional[_Mobility] = None,
    scattering_density: Optional[_Scattering] = None,
    hall_factors: Optional[Tuple[float, float]] = None,
    mobility_parameters: Optional[_MobilityParameters] = None,
) -> dict:
    """One dopant entry's density ("donor:1", "acceptor:2") swept from start to stop (cm^-3) at
    per_decade points per decade, at one temperature (K), as `veltrane-cli doping` sweeps it.

    Returns a dict: density, n, p (cm^-3), fermi_level, band_gap (eV) as float64 arrays, type
    (the window's texts) and warnings (where Boltzmann statistics is not valid, also issued as
    RuntimeWarning). With transport=True (keywords as for sweep) also the transport arrays
    electron_mobility, ..., hall_density of `doping --csv --transport`. Raises ValueError with
    the CLI's message for a refused input; inputs that look like a unit mix-up give a
    UserWarning, as sweep does.
    """

def state(
    inputs: Inputs,
    temperature: float,
    statistics: Optional[_Statistics] = None,
    *,
    transport: bool = False,
    mobility: Optional[_Mobility] = None,
    scattering_density: Optional[_Scattering] = None,
    hall_factors: Optional[Tuple[float, float]] = None,
    mobility_parameters: Optional[_MobilityParameters] = None,
) -> dict[str, Any]:
    """The state of the sample at one temperature (K), as `veltrane-cli state --json` gives it.

    Keys: temperature, statistics, band_gap, fermi_level, intrinsic_level (eV above Ev), n, p,
    nc, nv, intrinsic_density (cm^-3), treated_as_intrinsic, and donors and acceptors as lists
    of dicts (name, energy, density, level, ionised_fraction, ionised_density). With
    transport=True (keywords as for sweep) also "transport": model, scattering_density
    (donors, acceptors), electron_mobility, hole_mobility, conductivity, resistivity,
    hall_coefficient, hall_mobility, hall_density (None where R_H = 0). "warnings" lists
    what a run says of its row at this temperature (Boltzmann statistics not valid, a negative
    band gap), also issued as RuntimeWarning. Raises ValueError with the CLI's message for a
    refused input or temperature; inputs that look like a unit mix-up give a UserWarning.
    """

def resistivity(
    inputs: Inputs,
    species: str,
    *,
    resistivity: Optional[float] = None,
    density: Optional[float] = None,
    temperature: float,
    statistics: Optional[_Statistics] = None,
    mobility: Optional[_Mobility] = None,
    scattering_density: Optional[_Scattering] = None,
    hall_factors: Optional[Tuple[float, float]] = None,
    mobility_parameters: Optional[_MobilityParameters] = None,
) -> dict[str, Any]:
    """The resistivity of the sample with one dopant entry ("donor:1", "acceptor:2") at
    `density` (cm^-3), or every density of that entry from 1e10 to 1e21 cm^-3 that gives
    `resistivity` (Ohm cm), at `temperature` (K), as `veltrane-cli resistivity --json` gives it.

    Forward: a dict of temperature, species, density, resistivity, n, p, electron_mobility,
    hole_mobility. Inverse: {"roots": [such dicts, in increasing density]}. Give exactly one of
    resistivity and density. No density that gives the resistivity, and any refused input,
    raise ValueError with the CLI's message.
    """

def fit(
    inputs: Inputs,
    temperature: npt.ArrayLike,
    density: Optional[npt.ArrayLike] = None,
    sigma: Optional[npt.ArrayLike] = None,
    *,
    free: Sequence[str],
    carrier: Optional[Literal["electron", "hole"]] = None,
    hall_factor: float = 1.0,
    tmin: Optional[float] = None,
    tmax: Optional[float] = None,
    statistics: Optional[_Statistics] = None,
    rho: Optional[npt.ArrayLike] = None,
    sigma_rho: Optional[npt.ArrayLike] = None,
    hall_coefficient: Optional[npt.ArrayLike] = None,
    sigma_hall_coefficient: Optional[npt.ArrayLike] = None,
    hall_density: Optional[npt.ArrayLike] = None,
    sigma_hall_density: Optional[npt.ArrayLike] = None,
    hall_mobility: Optional[npt.ArrayLike] = None,
    sigma_hall_mobility: Optional[npt.ArrayLike] = None,
    mobility: Optional[_Mobility] = None,
    scattering_density: Optional[_Scattering] = None,
    hall_factors: Optional[Tuple[float, float]] = None,
    mobility_parameters: Optional[_MobilityParameters] = None,
    start: Optional[Mapping[str, float]] = None,
) -> dict[str, Any]:
    """Fits the free parameters of `inputs` to what a Hall setup measured against temperature
    (K), as `veltrane-cli fit --json` does: the dopants' ("Nd1", "Ed1", "Na1", ...) and the
    transport's ("MuN", "MuP" factors on the mobilities, "GammaN", "GammaP" lattice exponents,
    "RHn", "RHp" Hall factors, "dT" an offset in K on every temperature, "Geom" a factor on rho
    and R_H; `start` gives their start values, else 1, 0, `hall_factors`, 0 and 1).

    Any of: `density` (cm^-3, compared as the density of `carrier` / `hall_factor`), `rho`
    (Ohm cm), `hall_coefficient` (cm^3/C), `hall_density` (cm^-3), `hall_mobility` (cm^2/Vs),
    each with its absolute uncertainty (`sigma` for the density, `sigma_rho`, ...). Without one
    the weights are assumed (w = 0.02 in ln rho, ln n_H, ln mu_H; 5 % of |R_H| at least 1 % of
    the largest for R_H; w = 1 for a density) and the errors scaled by the reduced chi-square.
    rho and the Hall quantities come from the transport chosen by `mobility`,
    `scattering_density`, `hall_factors` and `mobility_parameters`, as for `sweep`.

    Returns the report's dict (converged, status, message, iterations, chi_square,
    reduced_chi_square, carrier_reason, covariance_scaled, warnings, parameters with
    value/stderr/initial/free/held/reason/unit, correlations, residuals, sign_change with the
    measured and fitted temperatures where R_H changes sign, ...) plus "inputs", the fitted
    Inputs with the dopants' values as their shortest texts. A fit that does not converge
    returns with "converged" False and the start values as "inputs"; one that cannot start
    raises ValueError with the CLI's message (a sigma below 1 everywhere for densities above
    1e6 among them: sigma is absolute, in cm^-3). The report's warnings are also issued as
    RuntimeWarning; start values that look like a unit mix-up give a UserWarning. The GIL is
    released while it fits; Ctrl+C cancels it.
    """

def read_measured(path: _StrPath) -> dict[str, npt.NDArray[np.float64]]:
    """The columns of a measured file (the CLI's MEASURED) as float64 arrays keyed by their
    names: "T", the density as "n" or "p" ("density" when the columns are read by position),
    "rho", "R_H", "n_H", "mu_H", the raw "U_H" and "U" beside the R_H and rho they convert to,
    and "sigma_" with a name for each sigma column. A file that cannot be read raises OSError,
    one that does not read ValueError naming the file and the line; a header read past for a
    name of no column is said as a RuntimeWarning.
    """
