"""The module in the SciPy stack's shapes: arrays of temperatures in and out, results as
mappings of columns (pandas, JSON, Jupyter, pprint), fit results as lmfit's, forgiving
arguments with exact messages, signatures and docstrings, plots. The numbers stay the CLI's."""

import ast
import builtins
import inspect
import json
import math
import os
import pickle
import pprint
import subprocess
import sys
import warnings

import numpy as np
import pytest

import veltrane

CLI = os.environ["VELTRANE_CLI"]
DATA = os.environ["VELTRANE_TEST_DATA"]
EXAMPLES = os.path.join(os.environ["VELTRANE_SOURCE_DIR"], "examples")
HALL_INPUT = os.path.join(EXAMPLES, "hall_input.txt")
HALL_MEASURED = os.path.join(EXAMPLES, "hall_measured.txt")


def cli(*args):
    done = subprocess.run([CLI, *args], capture_output=True, check=False)
    assert done.returncode in (0, 3), done.stderr
    return done.stdout.decode()


def quiet(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return call(*args, **kwargs)


def hall_fit(free=("Nd1", "Ed1", "Na1"), **kwargs):
    measured = np.loadtxt(HALL_MEASURED, delimiter=",")
    inputs = veltrane.read_inputs(HALL_INPUT)
    return quiet(veltrane.fit, inputs, measured[:, 0], measured[:, 1], measured[:, 2],
                 free=list(free), **kwargs)


# ---- fit results as lmfit's -------------------------------------------------------------


def test_fit_result_parameters_by_name_and_the_whole_covariance():
    got = hall_fit()
    report = got.to_dict()
    assert list(got.params) == [p["name"] for p in report["parameters"]]
    for entry in report["parameters"]:
        parameter = got.params[entry["name"]]
        assert (parameter.value, parameter.stderr, parameter.init_value, parameter.vary) == (
            entry["value"], entry["stderr"], entry["initial"], entry["free"])
    assert got.var_names == ["Nd1", "Ed1", "Na1"]
    assert got.covar.shape == (3, 3)
    np.testing.assert_allclose(got.covar, got.covar.T, rtol=1e-12)
    # The diagonal holds the squared standard errors, the rest the correlations' numerators,
    # every pair included (the report lists only |c| >= 0.1).
    errors = np.array([got.params[name].stderr for name in got.var_names])
    np.testing.assert_allclose(np.sqrt(np.diag(got.covar)), errors, rtol=1e-12)
    correlation = got.covar / np.outer(errors, errors)
    listed = {(c["a"], c["b"]): c["value"] for c in got.correlations}
    assert listed
    for (a, b), value in listed.items():
        i, j = got.var_names.index(a), got.var_names.index(b)
        assert correlation[i, j] == pytest.approx(value, rel=1e-12)
    assert (got.chisqr, got.redchi, got.success, got.message) == (
        report["chi_square"], report["reduced_chi_square"], report["converged"],
        report["message"])
    assert got.nfev == report["function_evaluations"] > 0
    assert got.params.valuesdict()["Nd1"] == got.params["Nd1"].value


def test_fit_residual_is_weighted_as_chi_square_and_log_residual_is_not():
    got = hall_fit()
    report = got.to_dict()
    assert np.sum(got.residual ** 2) == pytest.approx(got.chisqr, rel=1e-12)
    assert got.log_residual.tolist() == [r["residual"] for r in report["residuals"]]
    sigma = np.array([r["sigma"] for r in report["residuals"]])
    measured = np.array([r["measured"] for r in report["residuals"]])
    # With sigma given the weight of ln n is sigma / n.
    np.testing.assert_allclose(got.residual, got.log_residual / (sigma / measured), rtol=1e-12)


def test_fit_report_is_the_cli_text_and_eval_is_the_fitted_model():
    got = hall_fit()
    text = cli("fit", HALL_INPUT, HALL_MEASURED, "--free", "Nd1,Ed1,Na1")
    assert got.report().strip() == text.strip()
    # At the measured temperatures eval() is the model the report compares.
    np.testing.assert_allclose(got.eval(got.temperature), got.best_fit, rtol=1e-12)
    grid = np.linspace(50, 400, 12).reshape(3, 4)
    fine = got.eval(grid)
    assert fine.shape == (3, 4)
    assert fine[1, 2] == got.eval(float(grid[1, 2]))
    assert isinstance(got.eval(300), float)


def test_fit_result_to_dict_is_json_safe_and_reads_back():
    got = hall_fit()
    report = got.to_dict()
    assert json.loads(json.dumps(report)) == report
    assert report["inputs"] == got.inputs.to_dict()
    fitted = report["inputs"]
    assert float(fitted["donors"][0][2]) == got.params["Nd1"].value
    assert isinstance(got._repr_html_(), str) and "Nd1" in got._repr_html_()
    assert "FitResult" in pprint.pformat(got)


def test_fit_eval_gives_every_quantity_of_a_transport_fit_with_its_measurement_parameters():
    # A joint rho and R_H fit with dT and Geom free: at the measured temperatures eval() of each
    # compared quantity is the model the report compared, the shift of the temperatures and the
    # geometry factor included; any other quantity comes from the same fitted state.
    columns = veltrane.read_measured(os.path.join(EXAMPLES, "hall_measured_pge.txt"))
    got = quiet(veltrane.fit, veltrane.read_inputs(os.path.join(EXAMPLES, "hall_input_pge.txt")),
                columns["T"], rho=columns["rho"], sigma_rho=columns["sigma_rho"],
                hall_coefficient=columns["R_H"], sigma_hall_coefficient=columns["sigma_R_H"],
                free="Na1, MuP, dT, Geom")
    assert got.success and got.params["dT"].value != 0 and got.params["Geom"].value != 1
    points = got.to_dict()["residuals"]
    for quantity in ("rho", "R_H"):
        compared = [r for r in points if r["quantity"] == quantity]
        temperatures = np.array([r["temperature"] for r in compared])
        np.testing.assert_allclose(got.eval(temperatures, quantity),
                                   [r["model"] for r in compared], rtol=1e-12)
    assert got.eval(300) == got.eval(300, "rho")  # the first quantity compared
    mobility = got.eval(np.array([[250.0, 300.0]]), "mu_H")
    assert mobility.shape == (1, 2) and np.all(mobility > 0)
    # n_H = 1 / (q |R_H|) of the sample itself: Geom multiplies R_H and divides n_H.
    np.testing.assert_allclose(got.eval(300, "n_H") * got.params["Geom"].value,
                               got.params["Geom"].value / (1.60218e-19 * abs(got.eval(300, "R_H"))),
                               rtol=1e-12)
    # A result sent to another process (Dask, multiprocessing) still evaluates its model.
    copy = pickle.loads(pickle.dumps(got))
    assert copy.eval(275.0, "R_H") == got.eval(275.0, "R_H")
    for quantity, temperature, error in (("sigma", 300, ValueError), (3, 300, TypeError),
                                         ("rho", 0, ValueError), ("rho", "300", TypeError)):
        with pytest.raises(error):
            got.eval(temperature, quantity)


def test_fit_eval_of_a_density_fit_adds_the_fitted_temperature_shift():
    got = hall_fit(free=("Nd1", "Ed1", "Na1", "dT"))
    assert got.params["dT"].value != 0
    np.testing.assert_allclose(got.eval(got.temperature), got.best_fit, rtol=1e-12)


# ---- results for pandas, JSON and Jupyter -----------------------------------------------


def test_result_is_a_read_only_mapping_of_equal_columns():
    result = veltrane.sweep(veltrane.example())
    assert list(result) == ["temperature", "n", "p", "fermi_level", "band_gap"]
    assert {len(column) for column in result.values()} == {result.rows}
    assert result["n"] is result.n
    for change in (lambda r: r.__setitem__("n", 1), lambda r: r.pop("n"),
                   lambda r: r.update(n=1), lambda r: r.clear()):
        with pytest.raises(TypeError, match="read-only"):
            change(result)
    assert list(result) == ["temperature", "n", "p", "fermi_level", "band_gap"]
    with_transport = quiet(veltrane.sweep, veltrane.example(), transport=True)
    assert "resistivity" in with_transport and "resistivity" not in result
    assert result.resistivity is None
    assert result.metadata["type"] == result.type == "n-type"
    plain = result.to_dict()
    assert json.loads(json.dumps(plain)) == plain
    assert plain["n"] == result.n.tolist()
    assert pickle.loads(pickle.dumps(result)) == result


def test_dataframes_of_results_and_doping_sweeps():
    pandas = pytest.importorskip("pandas")
    result = veltrane.sweep(veltrane.example())
    frame = pandas.DataFrame(result)
    assert list(frame.columns) == list(result)
    assert frame["n"].tolist() == result.n.tolist()
    assert result.to_pandas().attrs["type"] == "n-type"
    with pytest.warns(RuntimeWarning):
        doping = veltrane.doping_sweep(veltrane.example(), "donor:1", 1e14, 1e20, 2, 300)
    assert doping.warnings and "warnings" not in doping
    frame = pandas.DataFrame(doping)
    assert list(frame.columns) == ["density", "n", "p", "fermi_level", "band_gap", "type"]
    assert frame["type"].tolist() == doping["type"]
    assert doping.to_pandas().attrs["warnings"] == doping.warnings
    assert json.loads(json.dumps(doping.to_dict())) == doping.to_dict()
    xarray = pytest.importorskip("xarray")
    dataset = result.to_xarray()
    assert isinstance(dataset, xarray.Dataset)
    assert dataset["n"].sel(temperature=300).item() == result.n[result.temperature == 300][0]


def test_to_pandas_without_pandas_says_what_to_install(monkeypatch):
    real = builtins.__import__

    def refuse(name, *args, **kwargs):
        if name.split(".")[0] in ("pandas", "xarray", "matplotlib"):
            raise ImportError(f"No module named '{name}'")
        return real(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", refuse)
    for module in [m for m in sys.modules if m.split(".")[0] in ("pandas", "xarray")]:
        monkeypatch.delitem(sys.modules, module)
    result = veltrane.sweep(veltrane.example())
    for call, package in [(result.to_pandas, "pandas"), (result.to_xarray, "xarray")]:
        with pytest.raises(ImportError, match=f"needs {package}.*apt install python3-{package}"):
            call()


def test_pprint_and_html_of_inputs_and_results():
    inputs = veltrane.example()
    assert pprint.pformat(inputs) == repr(inputs)
    assert pprint.pformat(inputs.donors) == repr(inputs.donors)
    result = veltrane.sweep(inputs)
    assert pprint.pformat(result) == repr(result)
    page = result._repr_html_()
    assert page.count("<th>") == 5 and "n-type" in page
    assert json.loads(json.dumps(inputs.to_dict()))["eg0"] == inputs.texts["eg0"]


@pytest.mark.parametrize("statistics", ["boltzmann", "fermi-dirac"])
def test_doping_map_is_the_cli_map_as_2d_arrays(statistics):
    import csv
    import io

    path = os.path.join(DATA, "example.txt")
    done = subprocess.run([CLI, "map", path, "--species", "donor:1", "--from", "1e14", "--to",
                           "1e20", "--per-decade", "2", "--temperatures", "100:300:100", "--csv",
                           "--statistics", statistics], capture_output=True, check=True)
    rows = list(csv.reader(io.StringIO(done.stdout.decode())))[1:]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = veltrane.doping_map(veltrane.read_inputs(path), "donor:1", 1e14, 1e20, 2, 100, 300,
                                  100, statistics)
    assert got["n"].shape == (3, 13) == (len(got.temperature), len(got.density))
    assert got.temperature.tolist() == [100, 200, 300]
    flat = {name: got[name].ravel() for name in got}
    for k, row in enumerate(rows):
        assert float(row[0]) == got.temperature[k // 13]
        assert float(row[1]) == pytest.approx(got.density[k % 13], rel=1e-14)
        for column, name in enumerate(["n", "p", "fermi_level", "band_gap"], start=2):
            assert float(row[column]) == pytest.approx(flat[name][k], rel=6e-10, abs=1e-300)
        assert row[6] == flat["type"][k]
    # The note the CLI prints on standard error, kept and issued.
    assert got.warnings == [str(w.message) for w in caught
                            if issubclass(w.category, RuntimeWarning)]
    assert [line for line in done.stderr.decode().splitlines()] == got.warnings
    assert json.loads(json.dumps(got.to_dict()))["n"][1] == got["n"][1].tolist()
    with pytest.raises(ValueError, match="read-only"):
        got["n"][0, 0] = 0


def test_doping_map_into_pandas_and_xarray():
    got = quiet(veltrane.doping_map, veltrane.example(), "acceptor:1", 1e12, 1e18, 1, 200, 400,
                100)
    pandas = pytest.importorskip("pandas")
    frame = got.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert frame["n"].tolist() == got["n"].ravel().tolist()
    assert frame["T"].tolist()[:7] == [200.0] * 7
    xarray = pytest.importorskip("xarray")
    dataset = got.to_xarray()
    assert isinstance(dataset, xarray.Dataset)
    assert dataset["n"].sel(temperature=300).values.tolist() == got["n"][1].tolist()


# ---- forgiving in what it accepts, exact in what it says --------------------------------


@pytest.mark.parametrize("name, expected", [
    ("Fermi-Dirac", "fermi-dirac"), ("fermi_dirac", "fermi-dirac"), ("FD", "fermi-dirac"),
    ("fermi-dirac", "fermi-dirac"), ("Boltzmann", "boltzmann"), ("MB", "boltzmann"),
])
def test_statistics_names_as_python_users_write_them(name, expected):
    inputs = veltrane.example()
    inputs.statistics = name
    assert inputs.statistics == expected
    assert veltrane.sweep(veltrane.example(), name).statistics == expected
    assert veltrane.state(veltrane.example(), 300, name)["statistics"] == expected


@pytest.mark.parametrize("name", ["si", "GAAS", "ge", "Si"])
def test_presets_in_any_case(name):
    assert veltrane.Inputs.preset(name).material.lower() == name.lower()


def test_an_unknown_preset_lists_the_choices():
    with pytest.raises(ValueError, match="no preset for 'InPx': Si, Ge, GaAs, .*InP"):
        veltrane.Inputs.preset("InPx")


def test_free_as_a_text_and_carrier_in_the_plural():
    listed = hall_fit().to_dict()
    measured = np.loadtxt(HALL_MEASURED, delimiter=",")
    text = quiet(veltrane.fit, veltrane.read_inputs(HALL_INPUT), *measured.T,
                 free="Nd1, Ed1,Na1").to_dict()
    assert text == listed
    assert hall_fit(carrier="electrons").to_dict() == hall_fit(carrier="electron").to_dict()


SHAPE = "each dopant is \\(name, energy_meV, density_cm3\\)"


@pytest.mark.parametrize("dopants, error, message", [
    ([("P", 1e15)], TypeError, SHAPE),
    ([("P", 45, 1e15, 0)], TypeError, SHAPE),
    (["P45"], TypeError, SHAPE),
    ([("P", 1e15, 45)], ValueError, SHAPE + ".*swapped"),
    ([("P", "45", 1e15)], TypeError, "the energy of .* is a text, not a number: " + SHAPE),
    ([("P", 45, "1e15")], TypeError, "the density of .* is a text, not a number"),
])
def test_dopants_of_the_wrong_shape(dopants, error, message):
    inputs = veltrane.example()
    with pytest.raises(error, match=message):
        inputs.donors = dopants
    with pytest.raises(error, match=message):
        veltrane.Inputs(acceptors=dopants)
    assert inputs == veltrane.example()


def test_odd_but_possible_dopants_only_warn():
    inputs = veltrane.example()
    inputs.donors = [("deep", 2e4, 1e15)]  # a large energy with a density: not swapped
    with pytest.warns(UserWarning):
        veltrane.sweep(inputs)


@pytest.mark.parametrize("call, argument", [
    (lambda i: veltrane.state(i, "300"), "temperature"),
    (lambda i: veltrane.state(i, ["300", "310"]), "temperature"),
    (lambda i: veltrane.sweep(i, temperatures=np.array(["300"])), "temperatures"),
    (lambda i: veltrane.doping_sweep(i, "donor:1", "1e14", 1e16, 1, 300), "start"),
    (lambda i: veltrane.doping_sweep(i, "donor:1", 1e14, 1e16, 1, "300"), "temperature"),
    (lambda i: veltrane.fit(i, [100, 200], ["1e15", "1e15"], free=["Nd1"]), "density"),
    (lambda i: veltrane.fit(i, [100, 200], [1e15, 1e15], free=["Nd1"], tmin="50"), "tmin"),
    (lambda i: veltrane.resistivity(i, "donor:1", density=1e15, temperature="300"),
     "temperature"),
])
def test_numbers_given_as_texts_name_the_argument(call, argument):
    with pytest.raises(TypeError, match=f"^{argument} takes"):
        call(veltrane.example())


# ---- arrays of temperatures in -----------------------------------------------------------


@pytest.mark.parametrize("statistics", ["boltzmann", "fermi-dirac"])
@pytest.mark.parametrize("name", ["example.txt", "compensated_si.txt", "intrinsic.txt"])
def test_state_of_many_temperatures_is_the_cli_state_of_each(name, statistics):
    temperatures = np.array([[300.0, 47.5], [600.0, 20.0], [300.0, 155.25]])
    inputs = veltrane.read_inputs(os.path.join(DATA, name))
    got = quiet(veltrane.state, inputs, temperatures, statistics)
    assert got["n"].shape == temperatures.shape
    assert got["treated_as_intrinsic"].dtype == bool
    for index in np.ndindex(temperatures.shape):
        t = temperatures[index]
        expected = json.loads(cli("state", os.path.join(DATA, name), "--temperature", repr(t),
                                  "--statistics", statistics, "--json"))
        assert list(got) == list(expected)
        for key, value in expected.items():
            if key == "warnings":
                assert [m for at, m in got[key] if at == t] == value
            elif key in ("donors", "acceptors"):
                for mine, theirs in zip(got[key], value):
                    assert {k: (v[index] if isinstance(v, np.ndarray) else v)
                            for k, v in mine.items()} == theirs
            elif key == "statistics":
                assert got[key] == value
            else:
                assert got[key][index] == value, key  # the same double


def test_state_of_many_temperatures_with_transport_and_warnings():
    inputs = veltrane.example()
    inputs.donors = [("P", 45, 1e20)]
    temperatures = [300, 50, 200]
    with pytest.warns(RuntimeWarning):
        many = veltrane.state(inputs, temperatures, transport=True)
    for i, t in enumerate(temperatures):
        one = quiet(veltrane.state, inputs, t, transport=True)
        for key, value in one["transport"].items():
            if isinstance(value, float):
                assert many["transport"][key][i] == value, key
            elif isinstance(value, dict):
                assert {k: v[i] for k, v in many["transport"][key].items()} == value, key
            else:
                assert many["transport"][key] == value, key
        assert [m for at, m in many["warnings"] if at == t] == one["warnings"]
    assert all(isinstance(at, float) for at, _ in many["warnings"])


@pytest.mark.parametrize("statistics", ["boltzmann", "fermi-dirac"])
def test_state_of_thousands_of_temperatures_has_separate_columns(statistics):
    # Enough temperatures for several threads, the columns made as views of one block.
    inputs = veltrane.example()
    temperatures = np.linspace(5.0, 1200.0, 4500)[::-1].reshape(90, 50)
    got = quiet(veltrane.state, inputs, temperatures, statistics)
    swept = veltrane.sweep(inputs, statistics, temperatures=temperatures.ravel())
    for key in ("temperature", "n", "p", "fermi_level", "band_gap"):
        assert np.array_equal(got[key].ravel(), swept[key]), key
    for index in [(0, 0), (44, 17), (89, 49)]:
        one = quiet(veltrane.state, inputs, float(temperatures[index]), statistics)
        for key in ("intrinsic_level", "nc", "nv", "intrinsic_density"):
            assert got[key][index] == one[key], key
        for mine, theirs in zip(got["donors"] + got["acceptors"],
                                one["donors"] + one["acceptors"]):
            for key in ("level", "ionised_fraction", "ionised_density"):
                assert mine[key][index] == theirs[key], key
    entries = got["donors"] + got["acceptors"]
    columns = [got[key] for key in ("temperature", "band_gap", "fermi_level", "intrinsic_level",
                                    "n", "p", "nc", "nv", "intrinsic_density")]
    columns += [entry[key] for entry in entries
                for key in ("level", "ionised_fraction", "ionised_density")]
    for column in columns:
        assert column.dtype == np.float64 and column.shape == temperatures.shape
        assert column.flags.c_contiguous and column.flags.writeable
    copies = [column.copy() for column in columns]
    again = pickle.loads(pickle.dumps(got))
    for column, copy in zip(columns, copies):
        column[...] = np.nan  # writing one column leaves every other as it was
        assert all(np.array_equal(other, kept) for other, kept in zip(columns, copies)
                   if other is not column)
        column[...] = copy
    assert np.array_equal(again["n"], got["n"]) and again["donors"][0]["level"].shape == (90, 50)


def test_sweep_at_given_temperatures_is_the_sweep_and_is_not_a_data_file(tmp_path):
    inputs = veltrane.example()
    swept = veltrane.sweep(inputs, "fermi-dirac")
    order = np.random.default_rng(1).permutation(swept.rows)
    order = np.concatenate([order, order[:5]])  # repeats too
    given = veltrane.sweep(inputs, "fermi-dirac", temperatures=swept.temperature[order])
    for key in swept:
        assert np.array_equal(given[key], swept[key][order]), key
    assert given.given_temperatures and not swept.given_temperatures
    many = veltrane.state(inputs, swept.temperature[order], "fermi-dirac")
    assert np.array_equal(many["n"], given.n) and np.array_equal(many["p"], given.p)
    with pytest.raises(ValueError, match="computed at given temperatures"):
        veltrane.write_data_file(str(tmp_path / "given.txt"), inputs, given)
    assert not os.path.exists(tmp_path / "given.txt")
    assert pickle.loads(pickle.dumps(given)).given_temperatures
    with pytest.raises(ValueError, match="is not a positive number of kelvins"):
        veltrane.sweep(inputs, temperatures=[300, -1])


# ---- signatures and docstrings -----------------------------------------------------------


def stub_functions():
    path = os.path.join(os.path.dirname(veltrane.__file__), "__init__.pyi")
    with open(path, encoding="utf-8") as stub:
        tree = ast.parse(stub.read())
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def stub_classes():
    path = os.path.join(os.path.dirname(veltrane.__file__), "__init__.pyi")
    with open(path, encoding="utf-8") as stub:
        tree = ast.parse(stub.read())
    return {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def stub_parameters(node):
    arguments = node.args
    kinds = [(a.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD, d is not None)
             for a, d in zip(arguments.args, [None] * (len(arguments.args) - len(
                 arguments.defaults)) + arguments.defaults)]
    kinds += [(a.arg, inspect.Parameter.KEYWORD_ONLY, d is not None)
              for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return kinds


@pytest.mark.parametrize("name", sorted(stub_functions()))
def test_every_function_has_the_stub_signature_and_docstring(name):
    node = stub_functions()[name]
    function = getattr(veltrane, name)
    signature = inspect.signature(function)
    assert [(p.name, p.kind, p.default is not inspect.Parameter.empty)
            for p in signature.parameters.values()] == stub_parameters(node)
    assert function.__doc__ == ast.get_docstring(node)


def test_classes_carry_the_stub_docstrings_and_signatures():
    assert veltrane.Result.n.__doc__ == "Free electrons, cm^-3."
    assert "read-only mapping" in veltrane.Result.__doc__
    assert "any case" in veltrane.Inputs.preset.__doc__
    assert list(inspect.signature(veltrane.Inputs.preset).parameters) == ["material"]
    assert "statistics" in inspect.signature(veltrane.Inputs).parameters
    assert "`veltrane-cli fit` prints" in veltrane.FitResult.report.__doc__


@pytest.mark.parametrize("cls", [veltrane.DopantList, veltrane.Inputs, veltrane.FitResult])
def test_every_public_method_has_a_signature_the_stub_declares(cls):
    stub = stub_classes()[cls.__name__]
    declared = {node.name: node for node in stub.body if isinstance(node, ast.FunctionDef)}
    public = [name for name in dir(cls) if not name.startswith("_")
              and callable(getattr(cls, name)) and not isinstance(getattr(cls, name), type)]
    assert public
    for name in public:
        signature = inspect.signature(getattr(cls, name))
        if name in declared:
            expected = [p[0] for p in stub_parameters(declared[name])]
            assert list(signature.parameters) == expected, name


def test_wrapped_list_methods_still_edit_the_inputs():
    inputs = veltrane.example()
    inputs.donors.append(("P", 45, 1e15))
    inputs.donors.insert(0, ("As", 54, 2e15))
    assert inputs.donors.index(("P", 45.0, 1e15)) == 2
    assert inputs.donors.pop() == ("P", 45.0, 1e15)
    assert [d[0] for d in inputs.donors] == ["As", "Sb"]
    with pytest.raises(TypeError, match=r"each dopant is \(name, energy_meV, density_cm3\)"):
        inputs.donors.append(("P", 1e15))


# ---- plots -------------------------------------------------------------------------------


def test_plots_have_the_window_axis_titles():
    pytest.importorskip("matplotlib")
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    result = veltrane.sweep(veltrane.example())
    ax = result.plot()
    assert (ax.get_xlabel(), ax.get_ylabel()) == ("Temperature[K]", "Concentration[cm^-3]")
    assert ax.get_yscale() == "log"
    assert np.array_equal(ax.lines[0].get_ydata(), result.n)
    _, given = plt.subplots()
    assert result.plot(given, inverse=True) is given
    assert given.get_xlabel() == "Temperature[1000/K]"
    np.testing.assert_allclose(given.lines[1].get_xdata(), 1000 / result.temperature)
    doping = quiet(veltrane.doping_sweep, veltrane.example(), "donor:1", 1e14, 1e18, 2, 300)
    ax = doping.plot()
    assert (ax.get_xlabel(), ax.get_ylabel()) == ("Dopant density[cm^-3]",
                                                  "Concentration[cm^-3]")
    plt.close("all")
