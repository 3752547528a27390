"""`pip install` as a Python user runs it, offline: a copy of the sources (as a fresh clone has
them) into a venv that sees Debian's packages, with Debian's setuptools and no package index.
The installed module carries its dist-info and the project's version, and computes what the
module built beside the tests computes."""

import os
import re
import shutil
import subprocess
import sys

import numpy as np

import veltrane

SOURCE = os.environ["VELTRANE_SOURCE_DIR"]


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(Veltrane VERSION ([0-9.]+)", cmake.read()).group(1)


def copy_of_the_sources(destination):
    # What a clone holds: no build folders, no git metadata.
    def left_out(folder, names):
        if os.path.samefile(folder, SOURCE):
            return [name for name in names if name.startswith("build") or name == ".git"]
        return [name for name in names if name.endswith(".egg-info") or name == "__pycache__"]

    shutil.copytree(SOURCE, destination, ignore=left_out)


def test_pip_install_into_a_venv_offline(tmp_path):
    sources = tmp_path / "veltrane"
    copy_of_the_sources(sources)
    venv = tmp_path / "venv"
    env = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}
    # No index, no user configuration, no cache in the user's folders; pip's scratch stays here.
    env.update(PIP_NO_INDEX="1", PIP_CONFIG_FILE=os.devnull, PIP_NO_CACHE_DIR="1",
               PIP_DISABLE_PIP_VERSION_CHECK="1", TMPDIR=str(tmp_path))

    def run(*command):
        done = subprocess.run(command, cwd=tmp_path, env=env, capture_output=True, text=True,
                              check=False)
        assert done.returncode == 0, f"{command}\n{done.stdout}\n{done.stderr}"
        return done.stdout

    run(sys.executable, "-m", "venv", "--system-site-packages", str(venv))
    run(str(venv / "bin" / "pip"), "install", "--no-build-isolation", str(sources))

    report = run(str(venv / "bin" / "python"), "-c", """if True:
        import importlib.metadata as metadata, os, veltrane
        print(metadata.version("veltrane"), veltrane.__version__)
        folder = os.path.dirname(veltrane.__file__)
        print(folder, sorted(os.listdir(folder)))
        result = veltrane.sweep(veltrane.example())
        print(result.type, ",".join(repr(value) for value in result.n))
        """).splitlines()
    assert report[0].split() == [project_version()] * 2
    folder = report[1].split(" ", 1)[0]
    assert os.path.realpath(folder).startswith(os.path.realpath(venv) + os.sep)
    for name in ["__init__.py", "__init__.pyi", "py.typed"]:
        assert f"'{name}'" in report[1]
    assert re.search(r"'_core\.cpython-[^']+\.so'", report[1])
    kind, n = report[2].split(" ", 1)
    expected = veltrane.sweep(veltrane.example())
    # The same core, built Release here and as configured beside the tests.
    assert kind == expected.type
    np.testing.assert_allclose([float(value) for value in n.split(",")], expected.n, rtol=1e-12)
