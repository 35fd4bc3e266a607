#!/usr/bin/env bash
# Runs a command on an X server of its own with a window manager, as a service engineer's
# desktop has the program: Xvfb on a free display, openbox on it, then the command with DISPLAY
# set and Qt on xcb. The screen is the 1280 by 800 one the window tests judge the windows by.
# The server and the window manager end with the command; its exit status is the script's.
# Usage: xcb-run.sh COMMAND [ARG...]
set -uo pipefail
for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" > /dev/null; then
        echo "xcb-run: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 2
    fi
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/xcb-run-XXXXXX")
xvfb=
wm=
finish() {
    [ -n "$wm" ] && kill "$wm" 2> /dev/null && wait "$wm" 2> /dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null && wait "$xvfb" 2> /dev/null
    rm -rf "$tmp"
}
trap finish EXIT
# Bounded waits: a server that does not come up in 30 s is a failure to report, not to wait out.
until_ready() {
    local what=$1 check=$2 log=${3:-}
    for _ in $(seq 300); do
        eval "$check" && return 0
        sleep 0.1
    done
    echo "xcb-run: $what did not come up within 30 s" >&2
    [ -n "$log" ] && cat "$log" >&2
    exit 2
}
# A display from 100 up, away from the low numbers people start servers on by hand; one in use
# makes the server end at once, and the next is tried. It writes the number once it is ready.
display=
for try in $(seq 0 49); do
    n=$(( 100 + ($$ + try * 17) % 800 ))
    : > "$tmp/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$tmp/display" \
        2> "$tmp/xvfb.log" &
    xvfb=$!
    until_ready "Xvfb" '[ -s "$tmp/display" ] || ! kill -0 "$xvfb" 2> /dev/null'
    if [ -s "$tmp/display" ]; then
        display=$n
        break
    fi
    wait "$xvfb" 2> /dev/null
    xvfb=
done
if [ -z "$display" ]; then
    cat "$tmp/xvfb.log" >&2
    echo "xcb-run: Xvfb found no free display" >&2
    exit 2
fi
export DISPLAY=":$display"
# On a busy machine a client's first connection may still be refused right after the server
# says it is ready: the window manager starts once a client gets through, and is started again
# should it end before it took the screen (it does not try a second time by itself).
until_ready "Xvfb's first client" 'xprop -root > /dev/null 2>&1'
wm_up() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && return 0
    if [ -z "$wm" ] || ! kill -0 "$wm" 2> /dev/null; then
        [ -n "$wm" ] && wait "$wm" 2> /dev/null
        openbox --sm-disable >> "$tmp/openbox.log" 2>&1 &
        wm=$!
    fi
    return 1
}
until_ready "openbox" wm_up "$tmp/openbox.log"
export QT_QPA_PLATFORM=xcb
"$@"
