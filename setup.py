"""Builds the Python module `veltrane` for `pip install .` (see pyproject.toml).

The compiled part, veltrane._core, is made by the project's CMake build, so the wheel's module
is the one `cmake --build` makes for the tests, with the same sources, flags and version: only
the core and the bindings are configured (no window, tests or benchmarks), for the interpreter
that runs pip. The version is the project's, read from CMakeLists.txt.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*Veltrane\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(Veltrane VERSION ...) line")
    return found.group(1)


class CMakeExtension(Extension):
    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=" + ("Debug" if self.debug else "Release"),
            "-DVELTRANE_GUI=OFF", "-DVELTRANE_TESTS=OFF", "-DVELTRANE_BENCH=OFF",
            "-DVELTRANE_PYTHON=ON",
            # The module is for the interpreter that runs pip (a venv's python is Debian's).
            "-DPython_EXECUTABLE=" + sys.executable,
            "-DPYTHON_EXECUTABLE=" + sys.executable,
        ]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        command = ["cmake", "--build", str(build), "--target", ext.target]
        if self.parallel:
            command += ["--parallel", str(self.parallel)]
        subprocess.run(command, check=True)

        built = sorted((build / "python" / "veltrane").glob("_core.*.so"))
        if len(built) != 1:
            raise RuntimeError(f"CMake made {len(built)} modules in {build}/python/veltrane")
        destination = Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], destination)


setup(
    version=project_version(),
    packages=["veltrane"],
    package_dir={"veltrane": "python/veltrane"},
    package_data={"veltrane": ["__init__.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("veltrane._core", target="veltrane-python")],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the CMake build folder build/, not inside it.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
    zip_safe=False,
)
