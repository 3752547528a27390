"""Transport from Python against the CLI (same core, so the same doubles and messages): the
sweep's and the doping sweep's arrays, the state's dict, resistivity() both ways, the keywords
and what they refuse."""

import csv
import io
import json
import os
import pickle
import subprocess
import warnings

import numpy as np
import pytest

import veltrane

CLI = os.environ["VELTRANE_CLI"]
DATA = os.environ["VELTRANE_TEST_DATA"]
COLUMNS = ["electron_mobility", "hole_mobility", "conductivity", "resistivity",
           "hall_coefficient", "hall_mobility", "hall_density"]


def cli(*args):
    done = subprocess.run([CLI, *args], capture_output=True, check=False)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def csv_columns(text, first):
    """The transport columns of a CSV output, as numbers (inf where the CLI writes inf)."""
    rows = list(csv.reader(io.StringIO(text)))
    assert rows[0][first:] == ["mu_n[cm^2/Vs]", "mu_p[cm^2/Vs]", "sigma[S/cm]", "rho[Ohm cm]",
                               "R_H[cm^3/C]", "mu_H[cm^2/Vs]", "n_H[cm^-3]"]
    return np.array([[float(cell) for cell in row[first:]] for row in rows[1:]])


def quiet(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        return call(*args, **kwargs)


@pytest.mark.parametrize("options, arguments", [
    ({}, []),
    ({"mobility": "klaassen", "scattering_density": "total", "hall_factors": (1.18, 0.9)},
     ["--mobility", "klaassen", "--scattering-density", "total", "--hall-factors", "1.18,0.9"]),
])
def test_sweep_arrays_equal_the_cli_columns(options, arguments):
    path = os.path.join(DATA, "compensated_si.txt")
    status, out, err = cli("run", path, "--csv", "--transport", *arguments)
    assert status == 0, err
    table = csv_columns(out, 5)
    result = quiet(veltrane.sweep, veltrane.read_inputs(path), transport=True, **options)
    for k, name in enumerate(COLUMNS):
        # The CLI's cells carry 10 significant digits of the same doubles.
        np.testing.assert_allclose(getattr(result, name), table[:, k], rtol=6e-10, err_msg=name)
        assert getattr(result, name) is result[name]
    assert result.transport_model == options.get("mobility", "masetti")


def test_sweep_without_transport_has_none_and_refuses_its_keywords():
    result = veltrane.sweep(veltrane.example())
    assert all(getattr(result, name) is None for name in COLUMNS)
    assert result.hall_sign_changes is None and result.transport_model is None
    with pytest.raises(ValueError, match="go with transport=True"):
        veltrane.sweep(veltrane.example(), mobility="arora")


def test_transport_warns_outside_the_models_range_and_pickles():
    with pytest.warns(RuntimeWarning, match="Masetti 1983 mobility model is fitted from 250 K"):
        result = veltrane.sweep(veltrane.example(), transport=True)
    assert any("extrapolates" in w for w in result.warnings)
    copy = pickle.loads(pickle.dumps(result))
    for name in COLUMNS:
        np.testing.assert_array_equal(getattr(copy, name), getattr(result, name))
    assert copy.hall_sign_changes == result.hall_sign_changes == []


def test_hall_sign_change_of_warm_p_type_germanium():
    inputs = veltrane.Inputs.preset("Ge")
    inputs.acceptors = [("Ga", 11, 1e14)]
    inputs.start, inputs.end, inputs.step = 250, 450, 2
    result = quiet(veltrane.sweep, inputs, transport=True)
    (change,) = result.hall_sign_changes
    r = result.hall_coefficient
    k = np.flatnonzero(r > 0)[-1]
    assert r[k + 1] < 0 and result.temperature[k] < change < result.temperature[k + 1]


def test_state_transport_equals_the_cli():
    path = os.path.join(DATA, "example.txt")
    status, out, err = cli("state", path, "--temperature", "300", "--transport", "--json",
                           "--mobility", "arora")
    assert status == 0, err
    got = veltrane.state(veltrane.read_inputs(path), 300, transport=True, mobility="arora")
    assert got == json.loads(out)
    assert list(got["transport"]) == ["model", "scattering_density", "electron_mobility",
                                      "hole_mobility", "conductivity", "resistivity",
                                      "hall_coefficient", "hall_mobility", "hall_density"]
    assert "transport" not in veltrane.state(veltrane.read_inputs(path), 300)


def test_doping_sweep_transport_equals_the_cli():
    path = os.path.join(DATA, "compensated_si.txt")
    status, out, err = cli("doping", path, "--species", "acceptor:1", "--from", "1e13", "--to",
                           "1e18", "--per-decade", "3", "--temperature", "300", "--csv",
                           "--transport")
    assert status == 0, err
    table = csv_columns(out, 6)
    got = veltrane.doping_sweep(veltrane.read_inputs(path), "acceptor:1", 1e13, 1e18, 3, 300,
                                transport=True)
    for k, name in enumerate(COLUMNS):
        np.testing.assert_allclose(got[name], table[:, k], rtol=6e-10, err_msg=name)


def test_resistivity_equals_the_cli_and_round_trips():
    path = os.path.join(DATA, "compensated_si.txt")
    inputs = veltrane.read_inputs(path)
    forward = veltrane.resistivity(inputs, "acceptor:1", density=3e16, temperature=300)
    status, out, err = cli("resistivity", path, "--species", "acceptor:1", "--density", "3e16",
                           "--temperature", "300", "--json")
    assert status == 0, err
    assert forward == json.loads(out)
    inverse = veltrane.resistivity(inputs, "acceptor:1", resistivity=forward["resistivity"],
                                   temperature=300)
    (root,) = inverse["roots"]
    assert root["density"] == pytest.approx(3e16, rel=1e-9)
    # 20 Ohm cm: one density on each side of compensation, in increasing order.
    low, high = veltrane.resistivity(inputs, "acceptor:1", resistivity=20,
                                     temperature=300)["roots"]
    assert low["density"] < 1e15 < high["density"]
    assert low["n"] > low["p"] and high["p"] > high["n"]


def test_typed_material_takes_its_numbers_either_way():
    inputs = veltrane.Inputs.preset("Si")
    inputs.material = "Original"
    inputs.donors = [("P", 45, 1e15)]
    inputs.start = inputs.end = 300
    text = "1414,68.5,9.2e16,0.711,-2.5:470.5,44.9,2.23e17,0.719,-2.2"
    numbers = ((1414, 68.5, 9.2e16, 0.711, -2.5), (470.5, 44.9, 2.23e17, 0.719, -2.2))
    a = veltrane.sweep(inputs, transport=True, mobility_parameters=text)
    b = veltrane.sweep(inputs, transport=True, mobility_parameters=numbers)
    np.testing.assert_array_equal(a.resistivity, b.resistivity)
    assert a.transport_model == "caughey-thomas"


@pytest.mark.parametrize("call, message", [
    (lambda i: veltrane.sweep(i, transport=True, mobility="sotoodeh"),
     "The Sotoodeh 2000 mobility model is made for GaAs, not for Si"),
    (lambda i: veltrane.sweep(i, transport=True, mobility="drude"),
     "mobility takes masetti, arora, klaassen, sotoodeh or caughey-thomas, not 'drude'"),
    (lambda i: veltrane.state(i, 300, transport=True, scattering_density="all"),
     "scattering_density takes ionised or total, not 'all'"),
    (lambda i: veltrane.sweep(i, transport=True, hall_factors=(0, 1)),
     "The Hall factors must be positive numbers"),
    (lambda i: veltrane.sweep(i, transport=True, mobility_parameters=((1, 2, 3), (1, 2, 3, 4, 5))),
     "the electrons take five numbers"),
    (lambda i: veltrane.resistivity(i, "donor:1", resistivity=-1, temperature=300),
     "resistivity: '-1' is not a positive number of Ohm cm"),
    (lambda i: veltrane.resistivity(i, "donor:1", temperature=300),
     "resistivity needs one of resistivity= and density="),
    (lambda i: veltrane.resistivity(i, "donor:4", density=1e15, temperature=300),
     "Unknown species donor:4"),
    (lambda i: veltrane.resistivity(i, "donor:1", resistivity=1e9, temperature=300),
     "No density of donor:1 from 10000000000 to 1E21 cm\\^-3 gives 1000000000 Ohm cm at 300 K"),
])
def test_refusals_raise_the_cli_message(call, message):
    with pytest.raises(ValueError, match=message):
        quiet(call, veltrane.example())
