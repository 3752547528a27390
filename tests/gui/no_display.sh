#!/bin/sh
# The window program without a usable platform (no display, or a platform that does not exist)
# exits 1 with one line on standard error, where Qt by itself aborts with status 134.
program=$1
unset DISPLAY WAYLAND_DISPLAY
failed=0
for platform in xcb no-such-platform; do
    err=$(QT_QPA_PLATFORM=$platform timeout 60 "$program" 2>&1 >/dev/null)
    status=$?
    lines=$(printf '%s\n' "$err" | wc -l)
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] ||
        ! printf '%s\n' "$err" | grep -q '^veltrane: cannot start the window: .'; then
        echo "QT_QPA_PLATFORM=$platform: status $status, $lines line(s) on standard error:"
        printf '%s\n' "$err"
        failed=1
    fi
done
exit $failed
