"""The examples run as a user runs them: the Dask parameter study on a LocalCluster, checked
against veltrane.sweep point by point, and the tour notebook through a real IPython kernel."""

import csv
import os
import shutil
import subprocess
import sys
import types

import pytest

import veltrane

EXAMPLES = os.path.join(os.environ["VELTRANE_SOURCE_DIR"], "examples")


def load_example(name):
    path = os.path.join(EXAMPLES, name + ".py")
    module = types.ModuleType(name)
    module.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


def test_parameter_study_on_a_local_cluster(tmp_path):
    pytest.importorskip("distributed")
    out = tmp_path / "grid.csv"
    done = subprocess.run(
        [sys.executable, os.path.join(EXAMPLES, "parameter_study.py"), "--points", "3",
         "--range", "1e14", "1e17", "--donor", "As:54", "--temperature", "250",
         "--statistics", "fermi-dirac", "--output", str(out)],
        capture_output=True, text=True, timeout=300, check=False)
    assert done.returncode == 0, done.stderr
    rows = list(csv.DictReader(open(out)))
    assert len(rows) == 9
    study = load_example("parameter_study")
    for row in rows:
        inputs = study.sample("Si", ("As", 54), ("B", 45), 250, "fermi-dirac")
        inputs.donors = [("As", 54, float(row["donor[cm^-3]"]))]
        inputs.acceptors = [("B", 45, float(row["acceptor[cm^-3]"]))]
        result = veltrane.sweep(inputs)
        assert result.temperature.tolist() == [250.0]
        assert float(row["n[cm^-3]"]) == result.n[0], row
    assert "n [cm^-3] at 250 K" in done.stdout


def test_tour_notebook_runs(tmp_path, monkeypatch):
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    notebook = nbformat.read(os.path.join(EXAMPLES, "tour.ipynb"), as_version=4)
    # The kernel inherits PYTHONPATH (the built module) and writes its file into tmp_path; it
    # draws its figures inline, as in Jupyter, whatever backend the tests use.
    monkeypatch.delenv("MPLBACKEND", raising=False)
    monkeypatch.setenv("PYDEVD_DISABLE_FILE_VALIDATION", "1")
    # The Hall example's files lie beside the notebook, where a user opens it.
    for name in ["hall_input.txt", "hall_measured.txt", "hall_input_pge.txt",
                 "hall_measured_pge.txt"]:
        shutil.copy(os.path.join(EXAMPLES, name), tmp_path)
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}}).execute()
    texts = []
    pictures = 0
    for cell in notebook.cells:
        for output in cell.get("outputs", []):
            assert output["output_type"] != "error", output
            pictures += "image/png" in output.get("data", {})
            texts.append(output.get("text", "") + output.get("data", {}).get("text/plain", ""))
    text = "\n".join(texts)
    assert "n-type - majority: electron - minority: hole" in text
    # About half of Sb's 39 meV, from the slope of the freeze-out.
    activation = float(text.split("activation energy of the freeze-out: ")[1].split(" meV")[0])
    assert 15 < activation < 25
    assert "Boltzmann overestimates n by up to" in text
    assert (tmp_path / "tour_example.txt").read_bytes() == open(
        os.path.join(os.environ["VELTRANE_TEST_DATA"], "example.txt"), "rb").read()
    # The fit finds the donors the synthetic data were made with (3E15 cm^-3, 44 meV).
    assert "- converged: True" in text
    # The sweep shown as a table (a DataFrame, or the Result's own without pandas), the fit's
    # covariance.
    assert "fermi_level" in notebook.cells[3].outputs[-1]["data"]["text/html"]
    assert "covariance of ['Nd1', 'Ed1', 'Na1']" in text
    energy = float(text.split("Ed1 = ")[1].split(" ")[0])
    assert 40 < energy < 48
    # rho and R_H of p-Ge: the acceptors and the mobility factors of the synthetic run (8e14,
    # 0.9, 1.1), the sign change near the 377.5 K the data were made with.
    hall = text.split("warned: ")[1]
    assert hall.startswith("The Caughey-Thomas mobility model is fitted from 100 K to 300 K")
    acceptors = float(hall.split("Na1 = ")[1].split(" ")[0])
    assert 7.8e14 < acceptors < 8.2e14
    assert 0.88 < float(hall.split("MuN = ")[1].split(" ")[0]) < 0.92
    fitted = float(hall.split("K measured, ")[1].split(" K fitted")[0])
    assert 376 < fitted < 379
    assert pictures == 5
