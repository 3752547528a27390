#!/usr/bin/env bash
# Sets up, builds and starts Veltrane. Without a display it runs the command-line example.
# Only the two programs and the Python module (PYTHONPATH=build/python) are built, so a first
# start does not wait for the tests.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
targets=(veltrane veltrane-cli)
# The module is configured only where pybind11 and the Python headers are found.
if ninja -C build -t targets all | grep '^veltrane-python:' >/dev/null; then
  targets+=(veltrane-python)
fi
cmake --build build -j"$(nproc)" --target "${targets[@]}"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/bin/veltrane "$@"
fi
echo "No display (DISPLAY/WAYLAND_DISPLAY unset): running 'veltrane-cli example' instead." >&2
exec build/bin/veltrane-cli example
