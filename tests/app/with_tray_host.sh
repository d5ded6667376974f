#!/bin/bash
# Runs the given test on a private X server (Xvfb, on a free display) whose notification
# area is held by trayer. Exits 77, which CTest counts as skipped, when either is not
# installed (1 instead when CI is set, where both are); exits 1 when either fails to start.
set -u

skip() {
    echo "SKIP: $*"
    if [ -n "${CI:-}" ] && [ "$CI" != false ]; then exit 1; fi
    exit 77
}

command -v Xvfb >/dev/null && command -v trayer >/dev/null || {
    skip "Xvfb or trayer is not installed"
}

work=$(mktemp -d)
xvfb_pid=
trayer_pid=
finish() {
    [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# Two servers started at once may pick the same free display, and the loser exits: a few
# attempts, then a failure (both programs are installed, so this is no skip).
for _ in 1 2 3; do
    : >"$work/display"
    Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    # A server that reported a display and lost it to another one exits: it must still be
    # running and answer on that display.
    if [ -s "$work/display" ] && kill -0 "$xvfb_pid" 2>/dev/null &&
        xdpyinfo -display ":$(head -n1 "$work/display")" >/dev/null 2>&1; then
        break
    fi
    : >"$work/display"
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
done
if ! [ -s "$work/display" ]; then
    echo "FAIL: Xvfb did not start:"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 24 \
    >"$work/trayer.log" 2>&1 &
trayer_pid=$!
# trayer holds the notification area once its panel window exists.
for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '"panel"' && break
    kill -0 "$trayer_pid" 2>/dev/null || break
    sleep 0.1
done
if ! kill -0 "$trayer_pid" 2>/dev/null; then
    echo "FAIL: trayer did not start:"
    cat "$work/trayer.log"
    exit 1
fi

# The X11 tray protocol, not a D-Bus status notifier, and the real platform.
unset DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
"$@"
