"""The fit of what a Hall setup measures from Python against the CLI (same core, so the same
doubles and messages): veltrane.fit with rho=, hall_coefficient=, ..., and read_measured()."""

import json
import os
import subprocess
import warnings

import numpy as np
import pytest

import veltrane

CLI = os.environ["VELTRANE_CLI"]
DATA = os.environ["VELTRANE_TEST_DATA"]
EXAMPLES = os.path.join(os.environ["VELTRANE_SOURCE_DIR"], "examples")
INPUT = os.path.join(EXAMPLES, "hall_input_pge.txt")
MEASURED = os.path.join(EXAMPLES, "hall_measured_pge.txt")


def cli_json(*args):
    done = subprocess.run([CLI, *args, "--json"], capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode()
    return json.loads(done.stdout)


def quiet(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        return call(*args, **kwargs)


@pytest.mark.parametrize("free, options, keywords", [
    (["Na1", "MuN", "MuP", "dT"], [], {}),
    (["Na1", "MuP", "RHp"], ["--hall-factors", "1.1,1.2", "--scattering-density", "total"],
     {"hall_factors": (1.1, 1.2), "scattering_density": "total"}),
])
def test_fit_of_rho_and_rh_equals_the_cli(free, options, keywords):
    columns = veltrane.read_measured(MEASURED)
    ours = quiet(veltrane.fit, veltrane.read_inputs(INPUT), columns["T"], rho=columns["rho"],
                 sigma_rho=columns["sigma_rho"], hall_coefficient=columns["R_H"],
                 sigma_hall_coefficient=columns["sigma_R_H"], free=free, **keywords)
    fitted = ours.inputs
    ours = ours.to_dict()
    assert ours.pop("inputs") == fitted.to_dict()
    theirs = cli_json("fit", INPUT, MEASURED, "--free", ",".join(free), *options)
    assert fitted.acceptors[0][2] == next(
        p["value"] for p in theirs["parameters"] if p["name"] == "Na1")
    assert ours == theirs
    assert ours["converged"] and ours["sign_change"]["fitted"] > 370


def test_read_measured_names_every_column(tmp_path):
    columns = veltrane.read_measured(MEASURED)
    assert sorted(columns) == ["R_H", "T", "rho", "sigma_R_H", "sigma_rho"]
    assert all(array.dtype == np.float64 and array.shape == (30,) for array in columns.values())
    assert columns["T"][0] == 290 and columns["T"][-1] == 420
    raw = veltrane.read_measured(os.path.join(DATA, "hall", "pge_raw.txt"))
    assert sorted(raw) == ["R_H", "T", "U", "U_H", "rho"]
    # R_H [cm^3/C] = 1e4 U_H d / (I B), rho = (U / I) w d / L, with the file's keys.
    np.testing.assert_allclose(raw["R_H"], 1e4 * raw["U_H"] * 0.1 / (0.03 * 0.3), rtol=1e-15)
    np.testing.assert_allclose(raw["rho"], raw["U"] / 0.03 * 0.5 * 0.1 / 1.0, rtol=1e-15)
    np.testing.assert_allclose(raw["R_H"], columns["R_H"], rtol=1e-6)
    # A density keeps its name; read by position it is "density", and the header read past
    # for a name of no column is said.
    path = tmp_path / "p.txt"
    path.write_text("T p sigma\n300 1e15 3e13\n")
    assert sorted(veltrane.read_measured(path)) == ["T", "p", "sigma_p"]
    path.write_text("Temp, dens\n300, 1e15\n")
    with pytest.warns(RuntimeWarning, match="columns read by position .* 'Temp'"):
        assert sorted(veltrane.read_measured(path)) == ["T", "density"]


def test_read_measured_refuses_as_the_cli(tmp_path):
    path = tmp_path / "bad.txt"
    path.write_text("T, rho, R_H\n300, 4, 8000\n310, -4, 7000\n")
    with pytest.raises(ValueError, match=f"^{path} line 3: the resistivity is not a positive"):
        veltrane.read_measured(path)
    with pytest.raises(OSError):
        veltrane.read_measured(tmp_path / "none.txt")


def test_fit_takes_any_quantity_and_refuses_what_does_not_read():
    inputs = veltrane.read_inputs(INPUT)
    t = [300.0, 350.0, 400.0]
    rho = [3.9, 2.1, 0.9]
    cases = [
        ({"rho": rho, "sigma_rho": [0.04, 0.03]},
         "temperature, rho and sigma_rho must have the same length"),
        ({"sigma_rho": rho}, "sigma_rho without rho"),
        ({"rho": [3.9, -2.1, 0.9]}, "point 2: the resistivity is not a positive number"),
        ({"hall_coefficient": [8e3, np.nan, -1e3]},
         "point 2: the Hall coefficient is not a finite number"),
        ({"hall_mobility": [2e3, 2e3, 2e3], "sigma_hall_mobility": [1, 0, 1]},
         "point 2: the uncertainty of the Hall mobility is not a positive number"),
        ({}, "no measured quantity: give density, rho, hall_coefficient, hall_density or "
             "hall_mobility"),
        ({"rho": rho, "mobility": "masetti"},
         "The Masetti 1983 mobility model is made for Si, not for Ge"),
        ({"rho": rho, "start": {"Na1": 1e15}}, "No start value for Na1"),
    ]
    for keywords, message in cases:
        with pytest.raises(ValueError, match="^" + message.replace("(", r"\(")):
            quiet(veltrane.fit, inputs, t, free=["Na1"], **keywords)


def test_start_values_and_a_density_beside_rho():
    columns = veltrane.read_measured(MEASURED)
    inputs = veltrane.read_inputs(INPUT)
    report = quiet(veltrane.fit, inputs, columns["T"], rho=columns["rho"],
                   sigma_rho=columns["sigma_rho"], free=["Na1", "MuP"],
                   start={"MuP": 1.05, "MuN": 0.9}).to_dict()
    parameters = {p["name"]: p for p in report["parameters"]}
    assert parameters["MuP"]["initial"] == 1.05
    assert parameters["MuN"]["value"] == 0.9 and not parameters["MuN"]["free"]
    assert report["sign_change"] is None
    # The holes of the p-type start beside rho: a density column, as the window reads it.
    hall = quiet(veltrane.fit, inputs, columns["T"][:8], 1 / (1.602e-19 * columns["R_H"][:8]),
                 rho=columns["rho"][:8], free=["Na1", "MuP"]).to_dict()
    assert [r["quantity"] for r in hall["residuals"]] == ["density"] * 8 + ["rho"] * 8
    assert hall["carrier"] == "hole" and hall["converged"]
