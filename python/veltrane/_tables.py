"""Results as the SciPy stack takes them: read-only mappings of equal-length columns (a dict, so
that pandas.DataFrame(result) works), with warnings and metadata as attributes, to_dict()
JSON-safe, to_pandas() and _repr_html_ for Jupyter, plot() with matplotlib. The numbers are the
core's; nothing here computes them."""

from __future__ import annotations

import html
from collections.abc import Mapping
from typing import Any

import numpy as np

from . import _core

_SWEEP_COLUMNS = ("temperature", "n", "p", "fermi_level", "band_gap")
_TRANSPORT_COLUMNS = ("electron_mobility", "hole_mobility", "conductivity", "resistivity",
                      "hall_coefficient", "hall_mobility", "hall_density")

# The window's chart pages' axis titles, as they stand there (the carrier chart and the doping
# page's chart).
_AXIS_LABELS = {
    "temperature": "Temperature[K]",
    "inverse_temperature": "Temperature[1000/K]",
    "density": "Concentration[cm^-3]",
    "doping": "Dopant density[cm^-3]",
}
_CARRIER_TITLE = "Fig.    Temparature dependence of Carrier Concentration"


def _optional(module: str, what: str) -> Any:
    import importlib

    try:
        return importlib.import_module(module)
    except ImportError as error:
        package = {"pandas": "python3-pandas", "matplotlib.pyplot": "python3-matplotlib",
                   "xarray": "python3-xarray"}.get(module, module)
        raise ImportError(f"{what} needs {module.split('.')[0]}, which is not installed "
                          f"(Debian: apt install {package}; pip: pip install "
                          f"{module.split('.')[0]})") from error


def _plain(value: Any) -> Any:
    if isinstance(value, np.ndarray):
        return value.tolist()
    if isinstance(value, np.generic):
        return value.item()
    if isinstance(value, dict):
        return {key: _plain(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [_plain(item) for item in value]
    return value


class _Table(dict):
    """A read-only dict of equal-length columns with attributes beside it."""

    __slots__ = ("warnings", "metadata")

    def _refuse(self, *args: Any, **kwargs: Any) -> None:
        raise TypeError(f"a {type(self).__name__} is read-only")

    __setitem__ = __delitem__ = clear = pop = popitem = setdefault = update = _refuse
    __ior__ = _refuse  # type: ignore[assignment]

    def __init__(self, columns: dict[str, Any], warnings: list[str],
                 metadata: dict[str, Any]) -> None:
        dict.__init__(self, columns)
        self.warnings = list(warnings)
        self.metadata = dict(metadata)

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        assert isinstance(other, _Table)
        return (list(self) == list(other) and self.metadata == other.metadata and
                self.warnings == other.warnings and
                all(np.array_equal(np.asarray(self[k]), np.asarray(other[k])) for k in self))

    __hash__ = None  # type: ignore[assignment]

    @property
    def rows(self) -> int:
        """The number of rows (len() is the number of columns, as for any mapping)."""
        return len(next(iter(self.values()))) if self else 0

    def to_dict(self) -> dict[str, list[Any]]:
        """The columns as plain lists (JSON-safe, pandas.DataFrame takes it as well)."""
        return {key: _plain(value) for key, value in self.items()}

    def to_pandas(self) -> Any:
        """A pandas.DataFrame of the columns; the warnings and metadata in its attrs. pandas is
        imported only here (ImportError with what to install without it)."""
        pandas = _optional("pandas", f"{type(self).__name__}.to_pandas()")
        frame = pandas.DataFrame(dict(self))
        frame.attrs.update(_plain(self.metadata))
        frame.attrs["warnings"] = list(self.warnings)
        return frame

    def _repr_html_(self) -> str:
        keys = list(self)
        count = self.rows
        shown = list(range(count)) if count <= 10 else list(range(5)) + [-1] + list(
            range(count - 5, count))
        head = "".join(f"<th>{html.escape(k)}</th>" for k in keys)
        body = []
        for i in shown:
            if i < 0:
                body.append("<tr>" + "<td>&#8942;</td>" * len(keys) + "</tr>")
                continue
            cells = []
            for k in keys:
                value = self[k][i]
                text = f"{value:.6g}" if isinstance(value, (float, np.floating)) else str(value)
                cells.append(f"<td>{html.escape(text)}</td>")
            body.append("<tr>" + "".join(cells) + "</tr>")
        notes = "".join(f"<li>{html.escape(w)}</li>" for w in self.warnings)
        meta = ", ".join(f"{html.escape(str(k))}: {html.escape(str(v))}"
                         for k, v in self.metadata.items() if v is not None)
        return (f"<p><b>{html.escape(type(self).__name__)}</b> ({count} rows; {meta})</p>"
                f"<table><tr>{head}</tr>{''.join(body)}</table>"
                + (f"<ul>{notes}</ul>" if notes else ""))


class Result(_Table):
    """What a sweep published, as a read-only mapping of equal-length float64 columns:
    temperature (K), n and p (cm^-3), fermi_level and band_gap (eV), and with transport
    electron_mobility, hole_mobility (cm^2/Vs), conductivity (S/cm), resistivity (Ohm cm),
    hall_coefficient (cm^3/C), hall_mobility (cm^2/Vs), hall_density (cm^-3). The arrays are
    read-only views of the result's storage. Each column is also an attribute (a transport
    column is None without transport), as are majority, minority, type, statistics, warnings,
    hall_sign_changes, transport_model, given_temperatures and metadata (all of those but the
    warnings in one dict). pandas.DataFrame(result) and result.to_pandas() make a frame."""

    __slots__ = ("_core",)

    def __init__(self, core: _core.Result) -> None:
        names = _SWEEP_COLUMNS + (_TRANSPORT_COLUMNS if core.transport_model is not None else ())
        metadata = {name: getattr(core, name) for name in (
            "majority", "minority", "type", "statistics", "transport_model",
            "hall_sign_changes", "given_temperatures")}
        _Table.__init__(self, {name: getattr(core, name) for name in names}, core.warnings,
                        metadata)
        self._core = core

    def __reduce__(self) -> Any:
        return (Result, (self._core,))

    def __copy__(self) -> Result:
        return self

    def __deepcopy__(self, memo: dict[int, Any]) -> Result:
        return self

    def __repr__(self) -> str:
        return repr(self._core)

    def to_xarray(self) -> Any:
        """An xarray.Dataset of the columns over the temperature (xarray imported only here)."""
        xarray = _optional("xarray", "Result.to_xarray()")
        data = {k: ("temperature", v) for k, v in self.items() if k != "temperature"}
        dataset = xarray.Dataset(data, coords={"temperature": self["temperature"]})
        dataset.attrs.update({k: str(v) for k, v in self.metadata.items() if v is not None})
        return dataset

    def plot(self, ax: Any = None, *, inverse: bool = False) -> Any:
        """The carrier chart of the window: n and p (cm^-3, log scale) against T (K), or
        against 1000/T with inverse=True, with the window's axis titles, on `ax` or on new
        axes; returns the axes. matplotlib is imported only here."""
        if ax is None:
            pyplot = _optional("matplotlib.pyplot", "Result.plot()")
            _, ax = pyplot.subplots()
        x = 1000.0 / self["temperature"] if inverse else self["temperature"]
        ax.semilogy(x, self["n"], label="n")
        ax.semilogy(x, self["p"], label="p")
        ax.set_xlabel(_AXIS_LABELS["inverse_temperature" if inverse else "temperature"])
        ax.set_ylabel(_AXIS_LABELS["density"])
        ax.set_title(_CARRIER_TITLE)
        ax.legend()
        return ax


def _column(name: str) -> property:
    return property(lambda self: self.get(name))


def _metadata(name: str) -> property:
    return property(lambda self: self.metadata[name])


# Each column an attribute too (a transport column None without transport), and the metadata.
for _name in _SWEEP_COLUMNS + _TRANSPORT_COLUMNS:
    setattr(Result, _name, _column(_name))
for _name in ("majority", "minority", "type", "statistics", "transport_model",
              "hall_sign_changes", "given_temperatures"):
    setattr(Result, _name, _metadata(_name))
del _name


class DopingResult(_Table):
    """What a doping sweep computed, as a read-only mapping of equal-length columns: density,
    n, p (cm^-3), fermi_level, band_gap (eV), type (texts), and with transport the transport
    columns; warnings (the Boltzmann validity notes) and metadata (species, temperature,
    statistics) are attributes."""

    __slots__ = ()

    def __getattr__(self, name: str) -> Any:
        metadata = dict.__getattribute__(self, "metadata")
        if name in metadata:
            return metadata[name]
        raise AttributeError(f"'DopingResult' object has no attribute '{name}'")

    def __reduce__(self) -> Any:
        return (DopingResult, (dict(self), self.warnings, self.metadata))

    def __repr__(self) -> str:
        return (f"<veltrane.DopingResult {self.metadata.get('species')} at "
                f"{self.metadata.get('temperature')} K, {self.rows} densities>")

    def plot(self, ax: Any = None) -> Any:
        """n and p (cm^-3) against the dopant density (cm^-3), both axes logarithmic, on `ax`
        or on new axes; returns the axes."""
        if ax is None:
            pyplot = _optional("matplotlib.pyplot", "DopingResult.plot()")
            _, ax = pyplot.subplots()
        ax.loglog(self["density"], self["n"], label="n")
        ax.loglog(self["density"], self["p"], label="p")
        ax.set_xlabel(_AXIS_LABELS["doping"])
        ax.set_ylabel(_AXIS_LABELS["density"])
        ax.legend()
        return ax


class DopingMap(Mapping):
    """A doping map: n, p (cm^-3), fermi_level, band_gap (eV) as read-only 2-D float64 arrays
    over (temperature, density), type as a 2-D array of texts; the axes temperature (K) and
    density (cm^-3), warnings and metadata are attributes. to_xarray() makes a Dataset with
    those dimensions, to_pandas() the CLI's long table (one row per temperature and density,
    the temperature the outer loop), to_dict() plain nested lists (JSON-safe)."""

    __slots__ = ("temperature", "density", "warnings", "metadata", "_grids")
    _NAMES = ("n", "p", "fermi_level", "band_gap", "type")

    def __init__(self, computed: dict[str, Any]) -> None:
        self.temperature = computed["temperature"]
        self.density = computed["density"]
        self.warnings = list(computed["warnings"])
        self.metadata = {"statistics": computed["statistics"], "species": computed["species"]}
        grids = {name: computed[name] for name in self._NAMES[:-1]}
        grids["type"] = np.array(computed["type"], dtype=object).reshape(
            len(self.temperature), len(self.density))
        for array in (self.temperature, self.density, *grids.values()):
            array.setflags(write=False)
        self._grids = grids

    def __getitem__(self, name: str) -> np.ndarray:
        return self._grids[name]

    def __iter__(self) -> Any:
        return iter(self._grids)

    def __len__(self) -> int:
        return len(self._grids)

    def __getattr__(self, name: str) -> Any:
        if name in DopingMap._NAMES:
            return object.__getattribute__(self, "_grids")[name]
        raise AttributeError(f"'DopingMap' object has no attribute '{name}'")

    def __reduce__(self) -> Any:
        computed = dict(self._grids, temperature=self.temperature, density=self.density,
                        warnings=self.warnings, **self.metadata)
        computed["type"] = self._grids["type"].tolist()
        return (DopingMap, (computed,))

    def __repr__(self) -> str:
        return (f"<veltrane.DopingMap {self.metadata['species']}, {len(self.temperature)} "
                f"temperatures x {len(self.density)} densities>")

    def to_dict(self) -> dict[str, Any]:
        """Axes and grids as plain (nested) lists, warnings and metadata beside them."""
        plain = {"temperature": self.temperature.tolist(), "density": self.density.tolist()}
        plain.update({name: grid.tolist() for name, grid in self._grids.items()})
        plain["warnings"] = list(self.warnings)
        plain.update(self.metadata)
        return plain

    def to_pandas(self) -> Any:
        """The CLI map's table as a DataFrame: T, density, n, p, fermi_level, band_gap, type."""
        pandas = _optional("pandas", "DopingMap.to_pandas()")
        rows, columns = len(self.temperature), len(self.density)
        frame = pandas.DataFrame({
            "T": np.repeat(self.temperature, columns),
            "density": np.tile(self.density, rows),
            **{name: grid.ravel() for name, grid in self._grids.items()}})
        frame.attrs.update(self.metadata)
        frame.attrs["warnings"] = list(self.warnings)
        return frame

    def to_xarray(self) -> Any:
        """An xarray.Dataset over the dimensions temperature and density."""
        xarray = _optional("xarray", "DopingMap.to_xarray()")
        dataset = xarray.Dataset(
            {name: (("temperature", "density"), grid) for name, grid in self._grids.items()},
            coords={"temperature": self.temperature, "density": self.density})
        dataset.attrs.update(self.metadata)
        return dataset

    def _repr_html_(self) -> str:
        return (f"<p><b>DopingMap</b> {html.escape(str(self.metadata['species']))}: "
                f"{len(self.temperature)} temperatures ({self.temperature[0]:g} K to "
                f"{self.temperature[-1]:g} K) x {len(self.density)} densities "
                f"({self.density[0]:.3g} to {self.density[-1]:.3g} cm^-3); "
                f"{', '.join(self._NAMES)}</p>")
