"""The material library from Python: veltrane.materials() is the CLI's JSON, every material has
a preset that runs with its band models, and the heavy-doping keywords give the CLI's numbers."""
import json
import os
import pickle
import subprocess

import pytest

import veltrane


def cli(*args):
    done = subprocess.run([os.environ["VELTRANE_CLI"], *args], capture_output=True, text=True,
                          check=True)
    return done.stdout


def test_materials_are_the_cli_list():
    # The module has no folder beside an executable of its own: it reads the files compiled in,
    # the same files, so only the path differs.
    mine = veltrane.materials()
    listed = json.loads(cli("materials", "--json"))
    assert [m["path"].startswith("(built in) ") for m in mine] == [True] * len(mine)
    assert [{**m, "path": None} for m in mine] == [{**m, "path": None} for m in listed]
    names = [m["name"] for m in mine]
    assert names[:3] == ["Si", "Ge", "GaAs"]


@pytest.mark.parametrize("name", [m["name"] for m in veltrane.materials()])
def test_every_material_has_a_preset_that_runs(name):
    inputs = veltrane.Inputs.preset(name.upper())
    assert inputs.material == name
    result = veltrane.sweep(inputs)
    assert len(result["n"]) == 100
    # The band models survive pickling, so a copy computes the same numbers.
    again = veltrane.sweep(pickle.loads(pickle.dumps(inputs)))
    assert list(again["n"]) == list(result["n"])


@pytest.mark.parametrize("keywords, options", [
    ({}, []),
    ({"ionisation": "altermatt"}, ["--ionisation", "altermatt"]),
    ({"ionisation": "Pearson_Bardeen", "band_gap_narrowing": True},
     ["--ionisation", "pearson-bardeen", "--band-gap-narrowing", "on"]),
])
def test_heavy_doping_keywords_give_the_cli_state(tmp_path, keywords, options):
    path = tmp_path / "p.txt"
    cli("new", "--material", "Si (Altermatt 2006)", "--donor", "P:3e18", "--output", str(path))
    inputs = veltrane.read_inputs(path)
    state = veltrane.state(inputs, 300.0, **keywords)
    expected = json.loads(cli("state", str(path), "--temperature", "300", "--json", *options))
    for key in ("fermi_level", "band_gap", "n", "p"):
        assert state[key] == expected[key], key
    assert state["donors"][0]["ionised_fraction"] == expected["donors"][0]["ionised_fraction"]
    assert inputs.ionisation == "constant"  # the keywords leave the inputs as they were


@pytest.mark.parametrize("keywords, error", [
    ({"ionisation": "mott"}, ValueError),
    ({"ionisation": 3}, TypeError),
    ({"band_gap_narrowing": "on"}, TypeError),
])
def test_heavy_doping_keywords_refuse_what_they_do_not_know(keywords, error):
    with pytest.raises(error):
        veltrane.sweep(veltrane.example(), **keywords)


def test_a_files_section_is_read_and_written_again(tmp_path):
    path = tmp_path / "chosen.txt"
    cli("new", "--material", "Si (2014)", "--donor", "P:3e18", "--ionisation", "altermatt",
        "--band-gap-narrowing", "on", "--mobility", "masetti", "--scattering-density", "total",
        "--output", str(path))
    inputs = veltrane.read_inputs(path)
    assert inputs.ionisation == "altermatt" and inputs.band_gap_narrowing
    # The file's models are the sample's: the CLI's state of the file, given no option.
    state = veltrane.state(inputs, 300.0)
    expected = json.loads(cli("state", str(path), "--temperature", "300", "--json"))
    for key in ("fermi_level", "band_gap", "n", "p"):
        assert state[key] == expected[key], key
    # Written again after a sweep, the section is the same: material, options, transport.
    again = tmp_path / "again.txt"
    veltrane.write_data_file(str(again), inputs, veltrane.sweep(inputs))
    marker = b"-------Models and options-------\r\n"
    written, read = again.read_bytes(), path.read_bytes()
    assert marker in written
    assert written[written.index(marker):] == read[read.index(marker):]
    # The CLI computes from the written file what it computes from the first.
    assert json.loads(cli("state", str(again), "--temperature", "300", "--json",
                          "--transport")) == json.loads(
        cli("state", str(path), "--temperature", "300", "--json", "--transport"))
