#!/bin/bash
# Drives the window under a private X server as a user would and saves a picture of every
# page and chart sub-page: at the first size, enlarged to 1400 x 1000, at twice the scale
# (QT_SCALE_FACTOR=2) and with a dark desktop palette (the qt6ct theme's "darker" colours).
# Usage: scripts/screenshot.sh OUTDIR [path/to/veltrane]
set -euo pipefail

out=${1:?usage: $0 OUTDIR [veltrane binary]}
here=$(cd "$(dirname "$0")/.." && pwd)
app=${2:-${VELTRANE_BIN:-$here/build/bin/veltrane}}
mkdir -p "$out"
# Room for the window enlarged, and for it at twice the scale.
screen_size=2400x1600

# shellcheck source=window-session.sh
source "$here/scripts/window-session.sh"

# The window's area of the screen, with whatever stands over it (menus, the About window).
shot() {
    sleep "${shot_pause:-0.6}"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1.png"
}

shot 01-start

# Advanced mode, then the dopant-free silicon parameters, then F5.
type_silicon_parameters
shot 02-advanced-silicon
key F5
shot 03-intrinsic-run-chart1

# The example through the Run menu by keyboard.
key alt+r
sleep 0.3
key Down Return
sleep 1
shot 04-example-chart1
# Three wheel steps up about a point of the carrier chart, then the pointer rests on the
# chart: the nearest point is circled and read out in the status bar. Home restores the view.
xdotool mousemove $((X + 8 + 300)) $((Y + menu + 2 * tabs + 36))
sleep 0.2
xdotool click 4 click 4 click 4
sleep 0.3
xdotool mousemove $((X + 8 + 420)) $((Y + menu + 2 * tabs + 60))
shot 04b-example-chart1-zoomed-readout
key Home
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
# The same sample over a million temperatures: the charts fill while the window answers, and
# Esc stops the run.
click 30 10
field $((208 + 240 + 20)) $((tabs + 15 + 10)) 0.001
key F5
click 140 10
shot_pause=0.3 shot 13-long-run-in-progress
key Escape
shot 14-long-run-cancelled
# The example again, then the window enlarged: the charts, the table and the lists grow.
key alt+r
sleep 0.3
key Down Return
sleep 1
# Saved (Ctrl+S, a name without its extension): the title names it, Recent files lists it.
key ctrl+s
sleep 1.5
key ctrl+a
typein "$out/example"
key Return
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool windowsize "$win" 1400 1000
sleep 0.5
click 140 10; shot 15-enlarged-chart1
sub 200; shot 16-enlarged-chart2
sub 40
click 260 10; shot 17-enlarged-data
click 30 10; shot 18-enlarged-settings
key alt+f
sleep 0.3
key Down Right
shot 19-enlarged-recent-files-menu
key Escape Escape
click $((350)) $((tabs + 30)) # About
key alt+h
sleep 0.3
key Down Return
shot 12-about
key Return
stop_app

# Twice the scale, from the first-shown state.
export QT_SCALE_FACTOR=2
scale=2 menu=44
start_app --reset-settings
shot 20-2x-start
key alt+r
sleep 0.3
key Down Return
sleep 1
shot 21-2x-chart1
sub 200; shot 22-2x-chart2
click 260 10; shot 23-2x-data
stop_app
unset QT_SCALE_FACTOR
scale=1 menu=22

# A dark desktop palette.
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<CONF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
CONF
export QT_QPA_PLATFORMTHEME=qt6ct
start_app --reset-settings
type_silicon_parameters
shot 30-dark-settings
key alt+r
sleep 0.3
key Down Return
sleep 1
shot 31-dark-chart1
sub 200; shot 32-dark-chart2
click 260 10; shot 33-dark-data
stop_app
unset QT_QPA_PLATFORMTHEME
echo "pictures in $out"
