# Sourced by the scripts that drive the window: a private X server, the program on it, and
# helpers that press keys and click controls as a person would. Needs $app (the binary).
# Control positions are the form's own, relative to the window's client area; with no window
# manager the client area starts at the window's origin, below the menu bar.

display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
done
export DISPLAY=:$display

Xvfb "$DISPLAY" -screen 0 "${screen_size:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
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

"$app" >"${app_log:-/dev/null}" 2>&1 &
app_pid=$!
win=$(xdotool search --sync --onlyvisible --name 'Veltrane')
win=${win%%$'\n'*}
sleep 1
# No window manager: give the window the keyboard ourselves.
xdotool windowfocus --sync "$win"

eval "$(xdotool getwindowgeometry --shell "$win")"
menu=22 # menu bar height
tabs=22 # tab bar of the page control

key() { xdotool key --delay "${key_delay:-60}" "$@"; sleep "${key_pause:-0}"; }
typein() { xdotool type --delay 40 "$1"; }
click() { xdotool mousemove $((X + $1)) $((Y + menu + $2)) click 1; sleep 0.2; }
field() { click "$1" "$2"; key ctrl+a; typein "$3"; }

# Advanced mode on, then the silicon parameters typed into the six fields it shows.
type_silicon_parameters() {
    click $((528 + 10)) $((tabs + 16 + 8))
    field $((120 + 20)) $((tabs + 40 + 45 + 10)) 1.17
    field $((56 + 20)) $((tabs + 40 + 69 + 10)) 4.73
    field $((168 + 20)) $((tabs + 40 + 69 + 10)) 636
    field $((168 + 20)) $((tabs + 40 + 112 + 10)) 6
    field $((576 + 20)) $((tabs + 40 + 28 + 10)) 0.33
    field $((576 + 20)) $((tabs + 40 + 91 + 10)) 0.55
}
