#!/bin/bash
# Drives the window under a private X server as a user would and saves a picture of every
# page and chart sub-page.  Usage: scripts/screenshot.sh OUTDIR [path/to/veltrane]
set -euo pipefail

out=${1:?usage: $0 OUTDIR [veltrane binary]}
here=$(cd "$(dirname "$0")/.." && pwd)
app=${2:-${VELTRANE_BIN:-$here/build/bin/veltrane}}
mkdir -p "$out"

# A display number nobody uses.
display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
done
export DISPLAY=:$display

Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

"$app" >/dev/null 2>&1 &
app_pid=$!
win=$(xdotool search --sync --onlyvisible --name 'Veltrane')
win=${win%%$'\n'*}
sleep 1
# No window manager: give the window the keyboard ourselves.
xdotool windowfocus --sync "$win"

shot() { sleep 0.6; import -window root "$out/$1.png"; }
key() { xdotool key --delay 60 "$@"; }
typein() { xdotool type --delay 40 "$1"; }

# Positions of the controls in screen coordinates (no window manager: the client area
# starts at the window's origin).
eval "$(xdotool getwindowgeometry --shell "$win")"
menu=$(( 22 )) # menu bar height
click() { xdotool mousemove $((X + $1)) $((Y + menu + $2)) click 1; sleep 0.2; }
field() { click "$1" "$2"; key ctrl+a; typein "$3"; }
tabs=22 # tab bar of the page control

shot 01-start

# Advanced mode, then the dopant-free silicon parameters, then F5.
click $((528 + 10)) $((tabs + 16 + 8))
field $((120 + 20)) $((tabs + 40 + 45 + 10)) 1.17
field $((56 + 20)) $((tabs + 40 + 69 + 10)) 4.73
field $((168 + 20)) $((tabs + 40 + 69 + 10)) 636
field $((168 + 20)) $((tabs + 40 + 112 + 10)) 6
field $((576 + 20)) $((tabs + 40 + 28 + 10)) 0.33
field $((576 + 20)) $((tabs + 40 + 91 + 10)) 0.55
shot 02-advanced-silicon
key F5
shot 03-intrinsic-run-chart1

# The example through the Run menu by keyboard.
key alt+r
sleep 0.3
key Down Return
sleep 1
shot 04-example-chart1
# Chart sub-pages and view options.
sub() { click $((8 + $1)) $((tabs + 10)); }
sub 200; shot 05-example-chart2
sub 340; shot 06-example-chart3
sub 40
click $((532 + 12 + 10)) $((tabs + 24 + 136 + 16 + 8)) # temperature Linear
shot 07-example-chart1-linear-T
click $((532 + 12 + 10)) $((tabs + 24 + 64 + 16 + 8))  # scale Linear
shot 08-example-chart1-linear-scale
click 260 10; shot 09-data-page

# Settings with the silicon preset and both lists filled.
click 30 10
click $((56 + 60)) $((tabs + 13 + 10))
key ctrl+a; typein Si
field $((8 + 40)) $((tabs + 182 + 16 + 24 + 10)) P
field $((176 + 40)) $((tabs + 182 + 16 + 75 + 10)) 1E16
click $((4 + 312 + 20)) $((tabs + 182 + 16 + 48 + 12))
field $((8 + 40)) $((tabs + 182 + 16 + 24 + 10)) As
field $((176 + 40)) $((tabs + 182 + 16 + 75 + 10)) 5E15
click $((4 + 312 + 20)) $((tabs + 182 + 16 + 48 + 12))
field $((8 + 40)) $((tabs + 182 + 112 + 20 + 10)) B
field $((176 + 40)) $((tabs + 182 + 112 + 70 + 10)) 1E15
click $((4 + 312 + 20)) $((tabs + 182 + 112 + 40 + 12))
shot 10-settings-si-lists
key F5
shot 11-si-lists-run
click $((350)) $((tabs + 30)) # About
key alt+h
sleep 0.3
key Down Return
shot 12-about
echo "pictures in $out"
