"""The veltrane module against the CLI (same core, so the same numbers and messages) and
its Python contract: arrays without copies, texts kept, pickling, the GIL and Ctrl+C."""

import collections.abc
import copy
import csv
import io
import operator
import os
import pickle
import signal
import subprocess
import sys
import threading
import time
import warnings
import _thread

import numpy as np
import pytest

import veltrane

CLI = os.environ["VELTRANE_CLI"]
DATA = os.environ["VELTRANE_TEST_DATA"]


def data(name):
    return os.path.join(DATA, name)


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, check=False)


def cli_csv(path, statistics=None):
    args = ["run", path, "--csv"] + (["--statistics", statistics] if statistics else [])
    done = cli(*args)
    assert done.returncode == 0, done.stderr
    rows = list(csv.reader(io.StringIO(done.stdout.decode())))
    return np.array([[float(cell) for cell in row] for row in rows[1:]])


def as_table(value, kind):
    """The number the CLI's cell holds for `value`: each format rounds the exact double once."""
    if kind == "general":
        return float(f"{value:.15g}")
    if kind == "scientific":
        return float(f"{value:.9e}")
    # fixed: 9 decimals below 1, ten significant digits from 1 up
    return float(f"{value:.9f}") if abs(value) < 1 else float(f"{value:.9e}")


def p_type_file(tmp_path):
    """A p-type GaAs sample (no fixture has one), written as a data file for the CLI to read."""
    inputs = veltrane.Inputs.preset("GaAs")
    inputs.donors = [("Si", 2, 1e15)]
    inputs.acceptors = [("Zn", 24, 1e17), ("C", 19, 3.5e16)]
    path = str(tmp_path / "p_type.txt")
    veltrane.write_data_file(path, inputs, veltrane.sweep(inputs))
    return path


@pytest.mark.parametrize(
    "name, statistics",
    [
        ("example.txt", None),
        ("example.txt", "fermi-dirac"),
        ("six_donors.txt", None),
        ("six_donors.txt", "fermi-dirac"),
        ("intrinsic.txt", None),
        ("intrinsic.txt", "fermi-dirac"),
        ("cp932_dopant_name.txt", None),
        ("p-type", None),
        ("p-type", "fermi-dirac"),
    ],
)
def test_arrays_equal_the_cli_csv(tmp_path, name, statistics):
    path = p_type_file(tmp_path) if name == "p-type" else data(name)
    result = veltrane.sweep(veltrane.read_inputs(path), statistics)
    table = cli_csv(path, statistics)
    columns = [
        (result.temperature, "general"),
        (result.n, "scientific"),
        (result.p, "scientific"),
        (result.fermi_level, "fixed"),
        (result.band_gap, "fixed"),
    ]
    assert result.rows == len(table)
    for index, (column, kind) in enumerate(columns):
        assert column.dtype == np.float64 and column.ndim == 1
        rounded = np.array([as_table(v, kind) for v in column])
        np.testing.assert_array_equal(rounded, table[:, index], err_msg=f"column {index}")
    assert result.statistics == (statistics or "boltzmann")


def test_classification_and_statistics(tmp_path):
    n_type = veltrane.sweep(veltrane.example())
    assert (n_type.majority, n_type.minority, n_type.type) == ("electron", "hole", "n-type")
    p_type = veltrane.sweep(veltrane.read_inputs(p_type_file(tmp_path)))
    assert (p_type.majority, p_type.minority, p_type.type) == ("hole", "electron", "p-type")
    intrinsic = veltrane.sweep(veltrane.read_inputs(data("intrinsic.txt")))
    assert intrinsic.type == "Intrinsic"
    # The statistics argument overrides the inputs' own, which the inputs' attribute sets.
    inputs = veltrane.example()
    by_argument = veltrane.sweep(inputs, statistics="fermi-dirac")
    inputs.statistics = "fermi-dirac"
    by_inputs = veltrane.sweep(inputs)
    np.testing.assert_array_equal(by_argument.n, by_inputs.n)
    assert veltrane.sweep(inputs, "boltzmann").statistics == "boltzmann"
    assert not np.array_equal(by_inputs.n, n_type.n)


@pytest.mark.parametrize(
    "name, statistics",
    [("example.txt", None), ("six_donors.txt", "fermi-dirac"), ("cp932_dopant_name.txt", None)],
)
def test_data_file_is_the_cli_data_file(tmp_path, name, statistics):
    inputs = veltrane.read_inputs(data(name))
    out = tmp_path / "out.txt"
    veltrane.write_data_file(out, inputs, veltrane.sweep(inputs, statistics))
    expected = cli("run", data(name), *(["--statistics", statistics] if statistics else []))
    assert expected.returncode == 0
    assert out.read_bytes() == expected.stdout
    if name == "example.txt" and not statistics:
        assert out.read_bytes() == open(data(name), "rb").read()


def test_texts_of_a_file_are_kept(tmp_path):
    # Texts a person typed, not as a program would write them: read, written again, the same.
    source = open(data("example.txt"), "rb").read()
    for old, new in [
        (b"Start Temperature[K]: 10\r", b"Start Temperature[K]: 10.0\r"),
        (b"Nd[cm^-3]: 1E16\r", b"Nd[cm^-3]: 1.0e+16\r"),
        (b"Mc: 6\r", b"Mc:  6 \r"),
    ]:
        assert old in source
        source = source.replace(old, new)
    typed = tmp_path / "typed.txt"
    typed.write_bytes(source)
    inputs = veltrane.read_inputs(typed)
    assert inputs.texts["start"] == "10.0" and inputs.texts["mc"] == " 6 "
    assert inputs.start == 10.0 and inputs.mc == 6.0 and inputs.donors == [("Sb", 39.0, 1e16)]
    for kept in [inputs, pickle.loads(pickle.dumps(inputs)), copy.deepcopy(inputs)]:
        out = tmp_path / "out.txt"
        veltrane.write_data_file(out, kept, veltrane.sweep(kept))
        assert out.read_bytes() == cli("run", str(typed)).stdout


def test_numbers_set_from_python_are_shortest_texts():
    inputs = veltrane.example()
    inputs.eg0 = 0.1 + 0.2
    inputs.beta = 636
    inputs.end = 1e3
    inputs.donors = [("P", 45, 3e15), ("As", 54.5, 2.5e14)]
    inputs.acceptors = [("B", 45, 1e10)]
    assert inputs.texts["eg0"] == "0.30000000000000004"
    assert inputs.texts["beta"] == "636" and inputs.texts["end"] == "1000"
    assert inputs.eg0 == 0.1 + 0.2
    assert inputs.donors == [("P", 45.0, 3e15), ("As", 54.5, 2.5e14)]
    state = pickle.loads(pickle.dumps(inputs))
    assert state.texts == inputs.texts and state == inputs
    # The example's own texts are what the keyword constructor and repr make of its numbers.
    example = veltrane.example()
    assert eval(repr(example), {"veltrane": veltrane}) == example
    made = veltrane.Inputs(
        material="Si", start=10, end=1000, step=10, eg0=1.17, alpha=4.73, beta=636, mc=6,
        mde=0.33, mdh=0.55, donors=[("Sb", 39, 1e16)], acceptors=[("B", 45, 1e10)])
    assert made == example


@pytest.mark.parametrize(
    "material, values",
    [
        ("Si", (1.17, 4.73, 636, 6, 0.33, 0.55)),
        ("Ge", (0.7437, 4.774, 235, 4, 0.22, 0.29)),
        ("GaAs", (1.519, 5.405, 204, 1, 0.067, 0.47)),
    ],
)
def test_presets(material, values):
    inputs = veltrane.Inputs.preset(material)
    assert inputs.material == material
    assert (inputs.start, inputs.end, inputs.step) == (10, 1000, 10)
    assert (inputs.eg0, inputs.alpha, inputs.beta, inputs.mc, inputs.mde, inputs.mdh) == values
    assert inputs.donors == [] and inputs.acceptors == [] and inputs.statistics == "boltzmann"
    assert veltrane.sweep(inputs).rows == 100


# Edits through Inputs.donors, from the example file's [("Sb", 39, 1E16)].
P = ("P", 45.0, 1e15)
AS = ("As", 54.0, 2e15)
SB = ("Sb", 39.0, 1e16)


@pytest.mark.parametrize(
    "edit, expected",
    [
        pytest.param(lambda d: d.append(P), [SB, P], id="append"),
        pytest.param(lambda d: d.insert(0, P), [P, SB], id="insert"),
        pytest.param(lambda d: d.insert(-5, list(P)), [P, SB], id="insert before the start"),
        pytest.param(lambda d: d.extend(iter([P, AS])), [SB, P, AS], id="extend"),
        pytest.param(lambda d: operator.iadd(d, [P]), [SB, P], id="+="),
        pytest.param(lambda d: operator.setitem(d, -1, P), [P], id="item"),
        pytest.param(lambda d: operator.setitem(d, slice(0, 1), [P, AS]), [P, AS], id="slice"),
        pytest.param(lambda d: operator.delitem(d, 0), [], id="del"),
        pytest.param(lambda d: (d.extend([P, AS]), operator.delitem(d, slice(None, None, 2))),
                     [P], id="del extended slice"),
        pytest.param(lambda d: d.pop(), [], id="pop"),
        pytest.param(lambda d: (d.append(P), d.remove(SB)), [P], id="remove"),
        pytest.param(lambda d: (d.append(P), d.reverse()), [P, SB], id="reverse"),
        pytest.param(lambda d: d.clear(), [], id="clear"),
    ],
)
def test_dopant_lists_edit_the_inputs(edit, expected):
    inputs = veltrane.read_inputs(data("example.txt"))
    edit(inputs.donors)
    assert inputs.donors == expected and len(inputs.donors) == len(expected)
    assert inputs == veltrane.Inputs(**{**_fields(inputs), "donors": expected})
    # An entry left alone keeps the file's text.
    if SB in expected:
        assert ("Sb", "39", "1E16") in inputs.__getstate__()[2]


def _fields(inputs):
    names = ["material", "start", "end", "step", "eg0", "alpha", "beta", "mc", "mde", "mdh",
             "acceptors", "statistics"]
    return {name: getattr(inputs, name) for name in names}


def test_an_edited_dopant_list_is_what_the_sweep_sees():
    inputs = veltrane.Inputs.preset("Si")
    inputs.donors.append(("P", 45, 1e15))
    assert veltrane.sweep(inputs).type == "n-type"
    inputs.acceptors.extend([("B", 45, 1e17)])
    assert veltrane.sweep(inputs).type == "p-type"
    del inputs.acceptors[0]
    inputs.donors[0] = ("P", 45, 0)
    assert veltrane.sweep(inputs).type == "Intrinsic"
    # Another Inputs' list is copied, texts and all, and stays apart.
    other = veltrane.read_inputs(data("example.txt"))
    inputs.donors = other.donors
    inputs.donors.append(P)
    assert other.donors == [SB] and inputs.__getstate__()[2] == (("Sb", "39", "1E16"),
                                                                 ("P", "45", "1E15"))
    assert veltrane.Inputs(donors=other.donors).__getstate__()[2] == (("Sb", "39", "1E16"),)


def _not_finite(kind, name, what):
    return rf"{kind} '{name}' {what} must be a finite number"


@pytest.mark.parametrize(
    "edit, error, message",
    [
        pytest.param(lambda d: d.append(("P", 45, float("inf"))), ValueError,
                     _not_finite("donor", "P", "density"), id="not finite"),
        pytest.param(lambda d: d.insert(0, "P"), TypeError,
                     r"donor entries: each dopant is \(name, energy_meV, density_cm3\), not 'P'",
                     id="not a tuple"),
        pytest.param(lambda d: operator.setitem(d, 0, ("P", 45)), TypeError,
                     "donor entries: each dopant is", id="short tuple"),
        pytest.param(lambda d: operator.setitem(d, 0, ("P", "45", 1e15)), TypeError,
                     "donor entries: the energy of .* is a text", id="text energy"),
        pytest.param(lambda d: d.extend([P, ("As", float("nan"), 1e15)]), ValueError,
                     _not_finite("donor", "As", "energy"), id="one bad in extend"),
        pytest.param(lambda d: d.extend("P"), TypeError, "donors are a list of",
                     id="a text to extend"),
        pytest.param(lambda d: operator.setitem(d, slice(0, 1), [P, ("X", 1, float("inf"))]),
                     ValueError, _not_finite("donor", "X", "density"), id="one bad in slice"),
        pytest.param(lambda d: operator.setitem(d, slice(None, None, -1), [P, AS]), ValueError,
                     "sequence of size 2 to extended slice of size 1", id="extended slice size"),
        pytest.param(lambda d: operator.setitem(d, 1, P), IndexError, "out of range",
                     id="item past the end"),
        pytest.param(lambda d: operator.delitem(d, -2), IndexError, "out of range",
                     id="del before the start"),
        pytest.param(lambda d: d.pop(3), IndexError, "out of range", id="pop past the end"),
        pytest.param(lambda d: d.remove(P), ValueError, "not in list", id="remove absent"),
        pytest.param(lambda d: d.index(SB, 1), ValueError, "not in list", id="index from 1"),
    ],
)
def test_dopant_list_edits_are_checked_all_or_nothing(edit, error, message):
    inputs = veltrane.read_inputs(data("example.txt"))
    with pytest.raises(error, match=message):
        edit(inputs.donors)
    assert inputs == veltrane.read_inputs(data("example.txt"))
    with pytest.raises(ValueError, match=_not_finite("acceptor", "B", "energy")):
        inputs.acceptors.append(("B", float("-inf"), 1e15))
    with pytest.raises(TypeError, match="acceptors are a list of"):
        inputs.acceptors = 45
    assert inputs == veltrane.read_inputs(data("example.txt"))


def test_dopant_lists_compare_print_and_copy_as_lists():
    inputs = veltrane.read_inputs(data("example.txt"))
    donors = inputs.donors
    donors.append(P)
    assert donors == [SB, P] and [SB, P] == donors and donors == inputs.donors
    assert donors != [SB] and donors != (SB, P) and donors != inputs.acceptors
    assert [("Sb", 39, 1e16), ("P", 45, 1e15)] == donors  # ints compare as the floats
    assert repr(donors) == repr([SB, P]) and str(donors) == str([SB, P])
    assert list(donors) == [SB, P] and [d[0] for d in donors] == ["Sb", "P"]
    assert donors[::-1] == [P, SB] and donors[-1] == P and donors + [AS] == [SB, P, AS]
    assert SB in donors and AS not in donors and donors.index(P) == 1 and donors.count(SB) == 1
    assert isinstance(donors, collections.abc.MutableSequence)
    for detached in [copy.copy(donors), copy.deepcopy(donors), donors.copy()]:
        assert type(detached) is list and detached == [SB, P]
        detached.append(AS)
        assert inputs.donors == [SB, P]
    with pytest.raises(TypeError):
        hash(donors)
    assert repr(inputs).endswith(
        "donors=[('Sb', 39.0, 1e+16), ('P', 45.0, 1000000000000000.0)], "
        "acceptors=[('B', 45.0, 10000000000.0)], statistics='boltzmann')")


def test_pickling_with_every_protocol(tmp_path):
    # Left to pybind11, protocols 0 and 1 abort the process: pickle in a process of its own,
    # so that such a fault fails this test and not the whole run.
    inputs = veltrane.read_inputs(data("example.txt"))
    inputs.donors.append(("P", 45, 1e21))
    with pytest.warns(RuntimeWarning):
        result = veltrane.sweep(inputs)
    script = """if True:
        import pickle, sys, warnings, veltrane
        warnings.simplefilter("ignore")
        inputs = veltrane.read_inputs(sys.argv[1])
        inputs.donors.append(("P", 45, 1e21))
        objects = (inputs, veltrane.sweep(inputs), inputs.donors)
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            with open(f"{sys.argv[2]}/{protocol}.pickle", "wb") as out:
                pickle.dump(objects, out, protocol)
        """
    done = subprocess.run([sys.executable, "-c", script, data("example.txt"), str(tmp_path)],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        with open(tmp_path / f"{protocol}.pickle", "rb") as pickled:
            back_inputs, back_result, back_donors = pickle.load(pickled)
        assert back_inputs == inputs and back_inputs.__getstate__() == inputs.__getstate__()
        assert type(back_donors) is list and back_donors == inputs.donors
        assert (back_result.type, back_result.warnings) == (result.type, result.warnings)
        for name in ["temperature", "n", "p", "fermi_level", "band_gap"]:
            np.testing.assert_array_equal(getattr(back_result, name), getattr(result, name))
        assert pickle.loads(pickle.dumps(inputs, protocol)) == inputs
    np.testing.assert_array_equal(copy.deepcopy(result).n, result.n)


def test_empty_fields_read_as_none():
    inputs = veltrane.Inputs(start=10, end=20, step=1)
    assert inputs.material == "Original" and inputs.eg0 is None and inputs.texts["mdh"] == ""
    inputs.start = None
    assert inputs.start is None and "start=None" in repr(inputs)


def test_arrays_are_views_of_the_result():
    result = veltrane.sweep(veltrane.example())
    for name in ["temperature", "n", "p", "fermi_level", "band_gap"]:
        column = getattr(result, name)
        assert column is result[name] and isinstance(column.base, veltrane._core.Result), name
        assert column.flags.c_contiguous and not column.flags.writeable
        assert np.shares_memory(column, getattr(result, name))
        with pytest.raises(ValueError):
            column[0] = 0
    n = veltrane.sweep(veltrane.example()).n  # the result lives on in the array's base
    assert n[0] == result.n[0] and n.base.n[-1] == result.n[-1]


def test_result_pickles():
    result = veltrane.sweep(veltrane.example(), "fermi-dirac")
    back = pickle.loads(pickle.dumps(result))
    assert (back.type, back.majority, back.minority, back.statistics) == (
        "n-type", "electron", "hole", "fermi-dirac")
    for name in ["temperature", "n", "p", "fermi_level", "band_gap"]:
        np.testing.assert_array_equal(getattr(back, name), getattr(result, name))


def test_validity_warning_is_raised_and_kept(tmp_path):
    inputs = veltrane.example()
    inputs.donors = [("P", 45, 1e21)]
    with pytest.warns(RuntimeWarning, match="Boltzmann statistics is not valid from 50 K to 1000 K"):
        result = veltrane.sweep(inputs)
    assert len(result.warnings) == 1
    assert "conduction band" in result.warnings[0]
    assert pickle.loads(pickle.dumps(result)).warnings == result.warnings
    # The CLI says the same on standard error, and Fermi-Dirac statistics holds there.
    path = str(tmp_path / "degenerate.txt")
    veltrane.write_data_file(path, inputs, result)
    assert cli("run", path).stderr.decode().strip() == (
        "veltrane-cli: warning: " + result.warnings[0])

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert veltrane.sweep(inputs, "fermi-dirac").warnings == []


@pytest.mark.parametrize(
    "name",
    ["step_abc.txt", "empty_eg.txt", "end_below_start.txt", "donor_energy_x.txt", "truncated.txt",
     "no_acceptor_marker.txt", "edited_label.txt", "no_such_file.txt"],
)
def test_refused_files_raise_the_cli_message(name):
    path = data(name)
    refused = cli("run", path)
    assert refused.returncode == 1
    error = OSError if name == "no_such_file.txt" else ValueError
    with pytest.raises(error) as raised:
        veltrane.sweep(veltrane.read_inputs(path))
    assert refused.stderr.decode() == "veltrane-cli: " + str(raised.value) + "\n"


@pytest.mark.parametrize(
    "change, message",
    [
        (dict(start=0), "Please input the number of start temperature"),
        (dict(end=None), "Please input the number of end temperature"),
        (dict(end=5), "Please input low temperature to high temperature"),
        (dict(step=-10), "The number of increase step temperature error"),
        (dict(eg0=None), "Please input the number of Eg(0)"),
        (dict(alpha=0), "Please input the number of α"),
        (dict(beta=None), "Please input the number of β"),
        (dict(mc=None), "Please input the number of Mc"),
        (dict(mde=-1), "Please input the number of mde/m0"),
        (dict(mdh=0), "Please input the number of mdh/m0"),
        (dict(step=1e-4), "Too many temperature steps (at most 1000000)"),
        (dict(donors=[("Sb", 39, 1e16), ("P", 45, -1e15)]),
         "The density of donor 2 (P) is negative: please input 0 or more"),
        (dict(end=1e200, step=1e199), "The calculation overflows at 1E199 K: the run stopped there"),
    ],
)
def test_refused_inputs_raise_the_run_message(change, message):
    inputs = veltrane.example()
    for name, value in change.items():
        setattr(inputs, name, value)
    with pytest.raises(ValueError) as raised:
        veltrane.sweep(inputs)
    assert str(raised.value) == message


def test_bad_values_raise(tmp_path):
    inputs = veltrane.example()
    with pytest.raises(ValueError, match="eg0 must be a finite number"):
        inputs.eg0 = float("nan")
    with pytest.raises(ValueError, match="donor 'P' density must be a finite number"):
        inputs.donors = [("P", 45, float("inf"))]
    with pytest.raises(ValueError, match="statistics takes boltzmann or fermi-dirac, not 'maxwell'"):
        inputs.statistics = "maxwell"
    with pytest.raises(ValueError, match="not 'maxwell'"):
        veltrane.sweep(inputs, "maxwell")
    with pytest.raises(ValueError, match="no preset for 'Sn'"):
        veltrane.Inputs.preset("Sn")
    with pytest.raises(TypeError):
        veltrane.Inputs(eg0="1.17")
    assert inputs == veltrane.example()  # nothing refused was kept
    # A value that is no number reads as the window's conversion error.
    with pytest.raises(ValueError, match="'abc' is not a valid floating point value"):
        veltrane.read_inputs(data("step_abc.txt")).step
    # A text CP932 cannot hold, and a folder that does not exist.
    result = veltrane.sweep(inputs)
    inputs.material = "Si \U0001F600"
    with pytest.raises(ValueError):
        veltrane.write_data_file(tmp_path / "x.txt", inputs, result)
    assert not (tmp_path / "x.txt").exists()
    with pytest.raises(OSError, match="no_folder"):
        veltrane.write_data_file(tmp_path / "no_folder" / "x.txt", veltrane.example(), result)


def long_inputs():
    """A sweep of about a million temperatures over twenty donors: many seconds of work."""
    inputs = veltrane.example()
    inputs.start, inputs.end, inputs.step = 1, 1000, 0.001
    inputs.donors = [(f"D{k}", 30 + k, 1e15 * (k + 1)) for k in range(20)]
    inputs.statistics = "fermi-dirac"
    return inputs


def test_gil_is_released_while_sweeping():
    inputs = veltrane.example()
    inputs.start, inputs.end, inputs.step = 1, 1000, 0.005
    count = 0
    stop = threading.Event()

    def counter():
        nonlocal count
        while not stop.is_set():
            count += 1

    thread = threading.Thread(target=counter)
    thread.start()
    try:
        before = count
        veltrane.sweep(inputs)
        during = count - before
    finally:
        stop.set()
        thread.join()
    # Held through the sweep, the GIL would leave the counter where it was.
    assert during > 1000


def interrupt_with_sigint():
    os.kill(os.getpid(), signal.SIGINT)


@pytest.mark.parametrize("interrupt", [_thread.interrupt_main, interrupt_with_sigint])
def test_ctrl_c_cancels_a_long_sweep(interrupt):
    inputs = long_inputs()
    timer = threading.Timer(0.3, interrupt)
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            veltrane.sweep(inputs)
    finally:
        timer.cancel()
    # Uncancelled, the sweep takes far longer (tens of seconds on two cores).
    assert time.monotonic() - started < 5
    # The module is usable again afterwards.
    assert veltrane.sweep(veltrane.example()).rows == 100


def test_a_signal_handler_that_returns_lets_the_sweep_go_on():
    calls = []
    previous = signal.signal(signal.SIGUSR1, lambda *_: calls.append(1))
    try:
        inputs = veltrane.example()
        inputs.start, inputs.end, inputs.step = 1, 1000, 0.01
        timer = threading.Timer(0.05, lambda: os.kill(os.getpid(), signal.SIGUSR1))
        timer.start()
        result = veltrane.sweep(inputs)
        timer.join()
    finally:
        signal.signal(signal.SIGUSR1, previous)
    assert calls == [1]
    np.testing.assert_array_equal(result.n, veltrane.sweep(inputs).n)


def test_stub_describes_the_module():
    import ast

    stub = ast.parse(open(os.path.join(os.path.dirname(veltrane.__file__), "__init__.pyi")).read())
    names = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert names == set(veltrane.__all__)
    for node in stub.body:
        if isinstance(node, ast.ClassDef):
            members = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
            members |= {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)}
            cls = getattr(veltrane, node.name)
            # What a class inherits from the base its stub names (dict, Mapping) is that base's.
            inherited = set().union(*(dir(base) for base in cls.__mro__[1:]
                                      if not base.__module__.startswith("veltrane")))
            public = {name for name in dir(cls) if not name.startswith("_")} - inherited
            assert public <= members, (node.name, public - members)
            for name in members:
                assert hasattr(getattr(veltrane, node.name), name), (node.name, name)


def test_sweeps_in_threads_at_once_match_one_by_one():
    from concurrent.futures import ThreadPoolExecutor

    cases = []
    for k, statistics in enumerate(["boltzmann", "fermi-dirac"] * 2):
        inputs = veltrane.example()
        inputs.start, inputs.end, inputs.step = 5, 900, 0.05  # long enough to run on a worker
        inputs.donors = [("P", 45, 10 ** (15 + k))]
        inputs.statistics = statistics
        cases.append(inputs)
    with ThreadPoolExecutor(len(cases)) as pool:
        together = list(pool.map(veltrane.sweep, cases))
    for inputs, result in zip(cases, together):
        alone = veltrane.sweep(inputs)
        assert result.type == alone.type
        for name in ["temperature", "n", "p", "fermi_level", "band_gap"]:
            np.testing.assert_array_equal(getattr(result, name), getattr(alone, name))


@pytest.mark.parametrize("statistics", ["boltzmann", "fermi-dirac"])
def test_doping_sweep_equals_the_cli(tmp_path, statistics):
    inputs = veltrane.example()
    inputs.donors = [("P", 45, 1e16), ("As", 54, 5e15)]
    inputs.acceptors = [("B", 45, 1e12)]
    path = str(tmp_path / "compensated.txt")
    veltrane.write_data_file(path, inputs, veltrane.sweep(inputs))
    done = cli("doping", path, "--species", "acceptor:1", "--from", "1e12", "--to", "1e20",
               "--per-decade", "4", "--temperature", "300", "--statistics", statistics, "--csv")
    assert done.returncode == 0, done.stderr
    rows = list(csv.reader(io.StringIO(done.stdout.decode())))[1:]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = veltrane.doping_sweep(inputs, "acceptor:1", 1e12, 1e20, 4, 300, statistics)
    # The CSV holds the numbers in the data file's formats: 15 digits for N, 10 for n and p,
    # 9 decimals for the energies.
    table = np.array([[float(cell) for cell in row[:5]] for row in rows])
    for column, name, rtol, atol in [(0, "density", 1e-14, 0), (1, "n", 6e-10, 0), (2, "p", 6e-10, 0),
                                     (3, "fermi_level", 0, 6e-10), (4, "band_gap", 0, 6e-10)]:
        np.testing.assert_allclose(got[name], table[:, column], rtol=rtol, atol=atol, err_msg=name)
    assert got["type"] == [row[5] for row in rows]
    assert "n-type" in got["type"] and "p-type" in got["type"]
    assert [str(w.message) for w in caught] == got.warnings
    assert bool(got.warnings) == (statistics == "boltzmann")


@pytest.mark.parametrize(
    "species, message",
    [("donor:3", "Unknown species donor:3"), ("dopant:1", "Unknown species 'dopant:1'")],
)
def test_doping_sweep_refusals(species, message):
    with pytest.raises(ValueError, match=message):
        veltrane.doping_sweep(veltrane.example(), species, 1e12, 1e20, 10, 300)


EXAMPLES = os.path.join(os.environ["VELTRANE_SOURCE_DIR"], "examples")


def cli_json(*args):
    import json

    done = cli(*args, "--json")
    assert done.returncode in (0, 3), done.stderr
    return json.loads(done.stdout)


@pytest.mark.parametrize("statistics", ["boltzmann", "fermi-dirac"])
@pytest.mark.parametrize(
    "name, temperature",
    [("example.txt", 300), ("compensated_si.txt", 47.5), ("six_donors.txt", 20),
     ("intrinsic.txt", 600)],
)
def test_state_equals_the_cli(name, temperature, statistics):
    expected = cli_json("state", data(name), "--temperature", str(temperature),
                        "--statistics", statistics)
    got = veltrane.state(veltrane.read_inputs(data(name)), temperature, statistics)
    assert got == expected  # the same keys and the same doubles
    assert list(got) == list(expected)


def test_state_refusals():
    inputs = veltrane.example()
    inputs.eg0 = None
    refused = cli("state", data("empty_eg.txt"), "--temperature", "300")
    with pytest.raises(ValueError) as raised:
        veltrane.state(inputs, 300)
    assert refused.stderr.decode() == "veltrane-cli: " + str(raised.value) + "\n"
    for temperature in [0, -5, float("nan"), float("inf")]:
        with pytest.raises(ValueError, match="is not a positive number of kelvins"):
            veltrane.state(veltrane.example(), temperature)
    with pytest.raises(ValueError, match="not 'maxwell'"):
        veltrane.state(veltrane.example(), 300, "maxwell")


def test_state_warns_as_the_run_of_its_temperature():
    inputs = veltrane.example()
    inputs.donors = [("P", 45, 1e20)]
    message = ("Boltzmann statistics is not valid at 300 K: the Fermi level reaches the "
               "conduction band; use Fermi-Dirac statistics")
    with pytest.warns(RuntimeWarning) as caught:
        got = veltrane.state(inputs, 300)
    assert [str(w.message) for w in caught] == [message]
    assert got["warnings"] == [message]
    inputs.start = inputs.end = 300
    with pytest.warns(RuntimeWarning):
        assert veltrane.sweep(inputs).warnings == [message]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert veltrane.state(inputs, 300, "fermi-dirac")["warnings"] == []
        assert veltrane.state(veltrane.example(), 300)["warnings"] == []
    # Far past the Varshni form's range the gap is hundreds of eV below zero.
    with pytest.warns(RuntimeWarning, match="^The band gap is negative at 1000000 K"):
        hot = veltrane.state(veltrane.example(), 1e6, "fermi-dirac")
    assert hot["band_gap"] < -400 and len(hot["warnings"]) == 1


ALPHA_ITSELF = ("α = 0.000473 is below 0.01: the field holds α x 1e4 (eV/K), so this is "
                "α = 4.73E-8 eV/K; for α = 0.000473 eV/K enter 4.73")


@pytest.mark.parametrize("call", ["sweep", "state", "doping_sweep", "fit"])
def test_plausibility_warns_when_the_call_starts(call):
    inputs, measured = hall()
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # setting a value never warns: it may be meant
        inputs.alpha = 4.73e-4
    calls = {
        "sweep": lambda: veltrane.sweep(inputs),
        "state": lambda: veltrane.state(inputs, 300),
        "doping_sweep": lambda: veltrane.doping_sweep(inputs, "donor:1", 1e14, 1e16, 1, 300),
        "fit": lambda: veltrane.fit(inputs, measured[:, 0], measured[:, 1], measured[:, 2],
                                    free=["Nd1"]),
    }
    with pytest.warns(UserWarning) as caught:
        calls[call]()
    assert [str(w.message) for w in caught if w.category is UserWarning] == [ALPHA_ITSELF]
    # The exception a filter makes of it leaves before anything is computed.
    with warnings.catch_warnings():
        warnings.simplefilter("error", UserWarning)
        with pytest.raises(UserWarning, match="^α = 0.000473 is below 0.01"):
            calls[call]()


def test_plausibility_warning_is_the_clis(tmp_path):
    inputs = veltrane.example()
    inputs.donors = [("P", 0.045, 1e16)]
    with pytest.warns(UserWarning) as caught:
        result = veltrane.sweep(inputs)
    path = str(tmp_path / "ev.txt")
    veltrane.write_data_file(path, inputs, result)
    done = cli("run", path)
    assert done.returncode == 0
    assert done.stderr.decode().splitlines() == [
        "veltrane-cli: warning: " + str(w.message) for w in caught]
    assert str(caught[0].message) == (
        "The dopant energy of donor 1 (P), 0.045 meV, is below 1 meV: energies are in meV "
        "(0.045 eV would be 45 meV)")


def hall():
    measured = np.loadtxt(os.path.join(EXAMPLES, "hall_measured.txt"), delimiter=",")
    return veltrane.read_inputs(os.path.join(EXAMPLES, "hall_input.txt")), measured


@pytest.mark.parametrize(
    "options, arguments",
    [
        ([], dict()),
        (["--tmin", "40", "--tmax", "300", "--hall-factor", "1.1", "--carrier", "electron",
          "--statistics", "fermi-dirac"],
         dict(tmin=40, tmax=300, hall_factor=1.1, carrier="electron", statistics="fermi-dirac")),
    ],
)
def test_fit_equals_the_cli(tmp_path, options, arguments):
    inputs, measured = hall()
    output = str(tmp_path / "fitted.txt")
    expected = cli_json("fit", os.path.join(EXAMPLES, "hall_input.txt"),
                        os.path.join(EXAMPLES, "hall_measured.txt"), "--free", "Nd1,Ed1,Na1",
                        "--output", output, *options)
    got = veltrane.fit(inputs, measured[:, 0], measured[:, 1], measured[:, 2],
                       free=["Nd1", "Ed1", "Na1"], **arguments)
    fitted = got.inputs
    got = got.to_dict()
    assert got.pop("inputs") == fitted.to_dict()
    assert got == expected
    assert got["converged"] and got["reduced_chi_square"] > 0
    assert [p["stderr"] is None for p in got["parameters"]] == [False, False, False, True]
    # The fitted inputs, swept, are the CLI's --output byte for byte (its values as their
    # shortest texts); the start values are untouched.
    mine = str(tmp_path / "mine.txt")
    veltrane.write_data_file(mine, fitted, veltrane.sweep(fitted, arguments.get("statistics")))
    assert open(mine, "rb").read() == open(output, "rb").read()
    assert inputs == hall()[0]
    # Lists serve as well as arrays, and without sigma the weights are equal.
    listed = veltrane.fit(inputs, list(measured[:, 0]), list(measured[:, 1]),
                          free=["Nd1", "Ed1", "Na1"], **arguments).to_dict()
    assert not listed["sigma_given"] and listed["residuals"][0]["sigma"] is None


def test_fit_refusals_and_no_convergence(tmp_path):
    inputs, measured = hall()
    t, n, s = measured[:, 0], measured[:, 1], measured[:, 2]
    refused = cli("fit", os.path.join(EXAMPLES, "hall_input.txt"),
                  os.path.join(EXAMPLES, "hall_measured.txt"), "--free", "Nd2")
    with pytest.raises(ValueError) as raised:
        veltrane.fit(inputs, t, n, s, free=["Nd2"])
    assert refused.stderr.decode() == "veltrane-cli: " + str(raised.value) + "\n"
    for free, kwargs, message in [
        (["Nd1", "Nd1"], {}, "Nd1 is named twice among the free parameters"),
        ([], {}, "No free parameter"),
        (["Nd1", "Ed1", "Na1"], dict(tmin=40, tmax=60), "points within the temperature range"),
        (["Nd1"], dict(hall_factor=0), "The Hall factor must be a positive number"),
        (["Nd1"], dict(carrier="proton"), "carrier takes electron or hole, not 'proton'"),
        (["Nd1"], dict(statistics="maxwell"), "not 'maxwell'"),
    ]:
        with pytest.raises(ValueError, match=message):
            veltrane.fit(inputs, t, n, s, free=free, **kwargs)
    bad_density = n.copy()
    bad_density[2] = -1
    for args, message in [
        ((t, bad_density, s), "point 3: the density is not a positive number"),
        ((t, n, s * np.nan), "point 1: the uncertainty is not a positive number"),
        ((t, n, np.full(len(t), 0.03)), "σ is the absolute uncertainty, in cm\\^-3"),
        ((t[:-1], n, s), "the same length"),
        (([], [], None), "no measured points"),
    ]:
        with pytest.raises(ValueError, match=message):
            veltrane.fit(inputs, *args, free=["Nd1"])
    # Data no donor energy reaches (ten times the donors at every temperature): reported as
    # the CLI reports it, not raised.
    unreachable = [100.0, 150.0, 200.0, 250.0], [3e16] * 4
    fitted = veltrane.fit(inputs, *unreachable, free=["Ed1"])
    got = fitted.to_dict()
    assert got["converged"] is False and got["status"] == "unreachable"
    assert got["message"].startswith("Ed1 ran off")
    assert fitted.inputs == inputs  # the start values, never a runaway's text
    got.pop("inputs")
    path = tmp_path / "unreachable.txt"
    path.write_text("100 3e16\n150 3e16\n200 3e16\n250 3e16\n")
    assert got == cli_json("fit", os.path.join(EXAMPLES, "hall_input.txt"), str(path),
                           "--free", "Ed1")


def test_fit_holds_what_has_no_influence_and_warns_of_a_far_chi_square():
    inputs, measured = hall()
    t, n, s = measured[:, 0], measured[:, 1], measured[:, 2]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        fitted = veltrane.fit(inputs, t, n, s, free=["Nd1", "Ed1", "Na1", "Ea1"])
    got = fitted.to_dict()
    assert got["converged"] and got["free_parameters"] == 3 and got["warnings"] == []
    ea1 = got["parameters"][3]
    assert (ea1["held"], ea1["determined"], ea1["value"]) == (True, False, 45)
    assert "fully ionised" in ea1["reason"]
    assert fitted.inputs.acceptors[0][1] == 45
    assert got["carrier_reason"].startswith("the majority carrier of the start values")
    assert got["covariance_scaled"] is False
    assert veltrane.fit(inputs, t, n, free=["Nd1"]).to_dict()["covariance_scaled"] is True
    # Sigma ten times too small: the reduced chi-square is about a hundred times too large.
    with pytest.warns(RuntimeWarning, match="far from 1 \\(above 10\\): the sigma or the model"):
        got = veltrane.fit(inputs, t, n, s / 10, free=["Nd1", "Ed1", "Na1"], carrier="electron")
    assert got.success and len(got.warnings) == 1


def test_fit_releases_the_gil_and_ctrl_c_cancels_it():
    inputs, measured = hall()

    def repeated(times):
        return [np.repeat(column, times) for column in measured.T]

    count = 0
    stop = threading.Event()

    def counter():
        nonlocal count
        while not stop.is_set():
            count += 1

    thread = threading.Thread(target=counter)
    thread.start()
    try:
        before = count
        veltrane.fit(inputs, *repeated(200), free=["Nd1", "Ed1", "Na1"], statistics="fermi-dirac")
        during = count - before
    finally:
        stop.set()
        thread.join()
    assert during > 1000
    # Every point 6000 times: about five seconds uncancelled on two cores, each iteration well
    # under a second; the flag is read between iterations.
    timer = threading.Timer(0.2, _thread.interrupt_main)
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            veltrane.fit(inputs, *repeated(6000), free=["Nd1", "Ed1", "Na1"],
                         statistics="fermi-dirac")
    finally:
        timer.cancel()
    assert time.monotonic() - started < 3
