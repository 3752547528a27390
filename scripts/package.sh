#!/usr/bin/env bash
# Builds the Debian package from a clean tree in build-package/ (Release, no tests or
# benchmarks: the two programs and the Python module as users build them), shows it, runs
# lintian, installs it with dpkg and checks that the installed veltrane-cli writes the example
# data file byte for byte and that the installed Python module sweeps it. Needs root (or sudo)
# for dpkg -i. `--no-install` stops after lintian (CI). VELTRANE_WERROR=1 turns compiler
# warnings into errors, as in the test builds.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
build=${VELTRANE_PACKAGE_BUILD:-$here/build-package}
install=1
case "${1:-}" in
  "") ;;
  --no-install) install=0 ;;
  *) echo "usage: scripts/package.sh [--no-install]" >&2; exit 2 ;;
esac

VELTRANE_WANT_PACKAGING=1 scripts/deps.sh
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

rm -rf "$build"
# Debian's own hardening flags, as a package built by dpkg-buildpackage would get them; the
# `release` preset's settings otherwise, in a folder of its own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake --preset release -B "$build" \
    -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF \
    -DVELTRANE_WERROR="$([[ "${VELTRANE_WERROR:-0}" == 1 ]] && echo ON || echo OFF)" >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)

shopt -s nullglob
debs=("$build"/veltrane_*.deb)
if ((${#debs[@]} != 1)); then
  echo "expected one veltrane_*.deb in $build, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian"
# Errors fail the script; warnings are shown for a person to judge.
lintian --info --display-info --fail-on error "$deb"
if ((!install)); then
  echo "package built and checked (not installed): $deb"
  exit 0
fi

echo "== dpkg -i"
"${sudo_cmd[@]}" dpkg -i "$deb" || {
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -f
}
installed=$(dpkg-query -W -f='${Status}' veltrane)
[[ "$installed" == "install ok installed" ]] || { echo "veltrane not installed: $installed" >&2; exit 1; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
/usr/bin/veltrane-cli example >"$out"
if ! cmp "$out" tests/data/example.txt; then
  echo "installed veltrane-cli example differs from tests/data/example.txt" >&2
  exit 1
fi
/usr/bin/veltrane --version
# The Python module, where it was built (pybind11-dev and python3-dev present).
if dpkg-deb --contents "$deb" | grep -q '/dist-packages/veltrane/__init__.py$'; then
  (cd / && /usr/bin/python3 -c "import veltrane; assert veltrane.sweep(veltrane.example()).type == 'n-type'")
  echo "installed Python module imports and sweeps"
fi
echo "package OK: $deb"
