#!/bin/bash
# Walks a person's path through the real window under a private X server, with the real file
# dialogs and only the keyboard and mouse:
#   1. Advanced mode, the silicon parameters typed in, F5, Save As -> Data; the saved table must
#      equal what veltrane-cli computes for the same inputs.
#   2. Run -> "defult", Save As -> Data and -> CSV; the files must be byte-identical to
#      `veltrane-cli example` and `veltrane-cli example --csv`.
#   3. All Clear, Open that file, Save As -> Data again: the same bytes once more.
#   4. Each chart saved as .png, .jpg, .bmp and .pdf: each file must be what its name says.
#   5. The doping page's sweep and map saved as CSV: byte-identical to veltrane-cli doping / map.
#   6. Open a Hall measurement's model, File -> "Open measured data...", Run -> "Fit..." with
#      Nd1, Ed1 and Na1 free, Fit, Apply, Save As -> Data: the file must be byte-identical to
#      `veltrane-cli fit ... --output`.
#   7. The energy diagram of the example saved as .png from the Picture menu (without visiting
#      its page), and `veltrane-cli state` at 300 K: Ef, n and p as the saved table's row.
# Usage: scripts/acceptance.sh [WORKDIR]   (the build in build/ is used)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
app=${VELTRANE_BIN:-$here/build/bin/veltrane}
cli=${VELTRANE_CLI:-$here/build/bin/veltrane-cli}
work=${1:-$(mktemp -d)}
mkdir -p "$work"
rm -f "$work"/*.txt "$work"/*.csv "$work"/*.png "$work"/*.jpg "$work"/*.bmp "$work"/*.pdf

screen_size=1280x1024
app_log=$work/window.log
key_delay=80
key_pause=0.4
# shellcheck source=window-session.sh
source "$here/scripts/window-session.sh"

fail=0
check() { # description, command...
    local what=$1; shift
    if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; fail=1; fi
}
# The file dialog that has the keyboard: wait for it, type the full path, accept.
in_dialog() {
    local name=$1
    for _ in $(seq 50); do
        [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" != "$(xdotool getwindowname "$win")" ] && break
        sleep 0.1
    done
    sleep 0.5
    key ctrl+a
    typein "$name"
    key Return
    sleep 1
    xdotool windowfocus --sync "$win" 2>/dev/null || true
}
save_data() { key alt+f; key Down Right Return; in_dialog "$1"; }
save_csv() { key alt+f; key Down Right Down Return; in_dialog "$1"; }
save_chart() { # index of the chart 1..3, path
    key alt+f
    key Down Right Down Down Right
    for _ in $(seq 2 "$1"); do key Down; done
    key Return
    in_dialog "$2"
}
shot() { sleep 0.5; import -window "$win" "$work/$1.png"; }
table_of() { sed -n '/^Temperature/,$p' "$1"; }

# 1. Silicon parameters typed in, no dopants.
type_silicon_parameters
key F5
sleep 1
save_data "$work/intrinsic.txt"
"$cli" run "$work/intrinsic.txt" --output "$work/intrinsic-cli.txt"
check "typed silicon parameters: the window's table equals the CLI's" \
    cmp -s <(table_of "$work/intrinsic.txt") <(table_of "$work/intrinsic-cli.txt")
check "typed silicon parameters: 300 K row" \
    grep -q $'^300    6.127856369E+9   6.127856369E+9   0.549003653   1.124519231\r$' "$work/intrinsic.txt"

# 2. The example through the Run menu.
key alt+r
key Down Return
sleep 1
save_data "$work/example.txt"
"$cli" example --output "$work/example-cli.txt"
check "defult then Save As -> Data is byte-identical to veltrane-cli example" \
    cmp "$work/example.txt" "$work/example-cli.txt"
save_csv "$work/example.csv"
"$cli" example --csv --output "$work/example-cli.csv"
check "defult then Save As -> CSV is byte-identical to veltrane-cli example --csv" \
    cmp "$work/example.csv" "$work/example-cli.csv"

# 3. All Clear, Open, save again.
key alt+f
key Down Down Return
shot after-all-clear
key alt+f
key Return
in_dialog "$work/example.txt"
sleep 1
shot after-open
save_data "$work/reopened.txt"
check "All Clear, Open, Save As -> Data gives the same bytes" cmp "$work/example.txt" "$work/reopened.txt"

# 4. Pictures of each chart in four formats.
for n in 1 2 3; do
    for ext in png jpg bmp pdf; do
        save_chart "$n" "$work/chart$n.$ext"
    done
done
for n in 1 2 3; do
    check "chart $n .png is PNG" bash -c "file -b '$work/chart$n.png' | grep -q '^PNG image data'"
    check "chart $n .jpg is JPEG" bash -c "file -b '$work/chart$n.jpg' | grep -q '^JPEG image data'"
    check "chart $n .bmp is BMP" bash -c "file -b '$work/chart$n.bmp' | grep -q 'PC bitmap'"
    check "chart $n .pdf is PDF" bash -c "file -b '$work/chart$n.pdf' | grep -q '^PDF document'"
done
check "chart 1 picture is 521 x 385" bash -c "identify -format '%wx%h' '$work/chart1.png' | grep -qx 521x385"
check "chart 2 picture is 521 x 377" bash -c "identify -format '%wx%h' '$work/chart2.png' | grep -qx 521x377"

# 5. The doping page on the reopened example: the boron swept through the antimony at 300 K and
#    the map from 50 K to 600 K (the page's defaults), each saved as CSV through the real dialog
#    and compared with veltrane-cli; the map also as a picture.
click 370 10
click 88 $((tabs + 38))
sleep 0.3
key Down Return
click 88 $((tabs + 253))
sleep 1
click 128 $((tabs + 348))
in_dialog "$work/doping.csv"
click 368 $((tabs + 14))
click 128 $((tabs + 348))
in_dialog "$work/map.csv"
click 48 $((tabs + 348))
in_dialog "$work/map.png"
shot doping-map
range=(--species acceptor:1 --from 1e12 --to 1e20 --per-decade 10)
"$cli" doping "$work/example.txt" "${range[@]}" --temperature 300 --csv --output "$work/doping-cli.csv" 2>/dev/null
"$cli" map "$work/example.txt" "${range[@]}" --temperatures 50:600:10 --csv --output "$work/map-cli.csv" 2>/dev/null
check "doping page Save As CSV is byte-identical to veltrane-cli doping --csv" \
    cmp "$work/doping.csv" "$work/doping-cli.csv"
check "doping map Save As CSV is byte-identical to veltrane-cli map --csv" \
    cmp "$work/map.csv" "$work/map-cli.csv"
check "doping map picture is PNG" bash -c "file -b '$work/map.png' | grep -q '^PNG image data'"
# 6. Fit the example measurement and apply it.
key alt+f
key Return
in_dialog "$here/examples/hall_input.txt"
key alt+f
key Down Down Down Return # Open, Save As, All Clear, Open measured data...
in_dialog "$here/examples/hall_measured.txt"
key alt+r
key Down Down Down Return # Run, defult, Fermi-Dirac statistics, Fit...
sleep 1
key space Down space Down space # Free: Nd1, Ed1, Na1 (the table has the focus)
key alt+f
sleep 2
shot fit-dialog
key alt+a
sleep 2
xdotool windowfocus --sync "$win" 2>/dev/null || true
save_data "$work/fitted.txt"
"$cli" fit "$here/examples/hall_input.txt" "$here/examples/hall_measured.txt" \
    --free Nd1,Ed1,Na1 --output "$work/fitted-cli.txt" >/dev/null
check "the fit dialog's Apply then Save As -> Data equals veltrane-cli fit --output" \
    cmp "$work/fitted.txt" "$work/fitted-cli.txt"
# 7. The energy diagram (the fourth picture) and the state at one temperature.
save_chart 4 "$work/diagram.png"
check "energy diagram .png is a PNG of 521 x 377" \
    bash -c "identify -format '%m %wx%h' '$work/diagram.png' | grep -qx 'PNG 521x377'"
"$cli" state "$work/example.txt" --temperature 300 --json >"$work/state.json"
check "state at 300 K: Ef, n and p as the table's 300 K row" python3 - "$work/state.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
row = "%.9f %.9E %.9E" % (s["fermi_level"], s["n"], s["p"])
sys.exit(0 if row == "0.918743634 9.968514647E+15 3.766922657E+03" else 1)
PY

echo "files in $work"
exit $fail
