#!/usr/bin/env bash
# Sets up, builds and runs every test, then checks the C++ formatting: the `default` preset of
# CMakePresets.json (build/). `./test.sh --sanitize` does the same with the `asan` preset,
# AddressSanitizer + UndefinedBehaviorSanitizer (leak checking included) in build-asan/.
# VELTRANE_WERROR=1 turns compiler warnings into errors (CI does).
set -euo pipefail
cd "$(dirname "$0")"

preset=default
if [[ "${1:-}" == "--sanitize" ]]; then
  preset=asan
fi

scripts/deps.sh

cmake --preset "$preset" \
  -DVELTRANE_WERROR="$([[ "${VELTRANE_WERROR:-0}" == 1 ]] && echo ON || echo OFF)" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"

# The tests run in a home of their own: whatever one would leave in the user's settings,
# files or caches lands in this fresh folder, and the last test (tests.home_left_clean) fails
# when it holds any Veltrane file. Only the tests get it; the build above keeps the real home.
test_home=$(mktemp -d "${TMPDIR:-/tmp}/test-home.XXXXXX")
trap 'rm -rf "$test_home"' EXIT
export HOME=$test_home XDG_CONFIG_HOME=$test_home XDG_DATA_HOME=$test_home \
  XDG_CACHE_HOME=$test_home

export QT_QPA_PLATFORM=offscreen
# Leaks fail the core and CLI tests; the window tests switch leak checking off for
# themselves (tests/gui), as Qt's platform plugins keep memory until exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
ctest --preset "$preset" -j"$(nproc)" || status=1

scripts/format-check.sh || status=1
exit "$status"
