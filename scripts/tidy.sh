#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top) over every source file under src/, one per core,
# with the compile commands of a configured build folder (BUILD, default build/; configured
# here when it has none). Headers under src/ are checked as the sources include them. Fails on
# any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-build}

if ! command -v run-clang-tidy >/dev/null || ! command -v clang-tidy >/dev/null; then
  scripts/deps.sh
fi
if [[ ! -f "$build/compile_commands.json" ]]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
# The window's form headers (ui_*.h) are generated; its sources cannot be read without them.
if [[ -f "$build/build.ninja" ]]; then
  ninja -C "$build" -t targets all | grep -o '^[^:]*/ui_[a-z]*\.h' | sort -u |
    xargs -r ninja -C "$build" >/dev/null
fi

# The build's precompiled headers are GCC's, which clang cannot read: tidy reads the compile
# commands without them, so each file must also include what it uses.
commands=$(mktemp -d "${TMPDIR:-/tmp}/tidy.XXXXXX")
trap 'rm -rf "$commands"' EXIT
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY

# The compiler's own warnings are the build's business (VELTRANE_WERROR): -Wno-error keeps a
# CI build's -Werror from turning clang's slightly different warnings into tidy failures.
run-clang-tidy -quiet -j"$(nproc)" -p "$commands" -extra-arg=-Wno-error -header-filter="^$root/src/" "^$root/src/"
