#!/usr/bin/env bash
# Sets up, builds and starts Veltrane. Without a display it runs the command-line example.
# Only the two programs are built, so a first start does not wait for the tests.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target veltrane veltrane-cli

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/bin/veltrane "$@"
fi
echo "No display (DISPLAY/WAYLAND_DISPLAY unset): running 'veltrane-cli example' instead." >&2
exec build/bin/veltrane-cli example
