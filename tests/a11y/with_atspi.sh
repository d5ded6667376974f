#!/usr/bin/env bash
# Runs the accessibility check (a11y_check.py, with the arguments given) as a screen reader
# meets the client: a private X server (Xvfb) and a private D-Bus session whose accessibility
# bus is up (at-spi-bus-launcher, which starts the registry on demand). Exits 77, which CTest
# counts as skipped, when a tool is not installed (1 instead when CI is set, where all are);
# exits 1 when one of them fails to start.
set -u

skip() {
    echo "SKIP: $*"
    if [ -n "${CI:-}" ] && [ "$CI" != false ]; then exit 1; fi
    exit 77
}

here=$(cd "${0%/*}" && pwd)
command -v Xvfb >/dev/null || skip "Xvfb is not installed (xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (dbus)"
command -v gdbus >/dev/null || skip "gdbus is not installed (libglib2.0-bin)"
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || skip "at-spi-bus-launcher is not installed (at-spi2-core)"
# pyatspi comes with the system's Python; a Python of its own may not see it.
python=
for candidate in /usr/bin/python3 python3; do
    "$candidate" -c 'import pyatspi' 2>/dev/null && python=$candidate && break
done
[ -n "$python" ] || skip "pyatspi is not installed (python3-pyatspi)"

work=$(mktemp -d)
xvfb_pid=
finish() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# A display of its own, away from the low numbers other private servers take (-displayfd
# alone starts its search at 0); a number already taken makes the server exit at once, and
# another is tried.
for _ in 1 2 3 4 5; do
    : >"$work/display"
    Xvfb ":$((RANDOM % 800 + 200))" -displayfd 5 -screen 0 1280x900x24 -nolisten tcp \
        5>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$work/display" ] && kill -0 "$xvfb_pid" 2>/dev/null && break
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

# Nothing of the user's session is seen or touched.
export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PYTHONDONTWRITEBYTECODE=1
export A11Y_LAUNCHER=$launcher A11Y_PYTHON=$python A11Y_CHECK=$here/a11y_check.py

dbus-run-session -- bash -c '
    "$A11Y_LAUNCHER" --launch-immediately --a11y=1 >"$XDG_RUNTIME_DIR/launcher.log" 2>&1 &
    launcher_pid=$!
    if ! gdbus wait --session --timeout 20 org.a11y.Bus; then
        echo "FAIL: the accessibility bus did not start:"
        cat "$XDG_RUNTIME_DIR/launcher.log"
        exit 1
    fi
    "$A11Y_PYTHON" "$A11Y_CHECK" "$@"
    status=$?
    kill "$launcher_pid" 2>/dev/null
    wait "$launcher_pid" 2>/dev/null
    exit $status' _ "$@"
