#!/bin/bash
# Runs inside the throwaway root (throwaway_root.sh), or beside the private root that DPKG_ROOT
# names (private_root.sh), with the test's files in TEST_FOLDER: installs the package with dpkg,
# checks that its dependencies cover the QML modules and the GStreamer elements the client
# loads by name, then starts the client through the installed desktop entry on a private X
# server, session bus (with AT-SPI) and keyring (launch_from_desktop_entry.py).
#   install_and_launch.sh TEST_FOLDER
# Environment: TAVRI_TEST_USER, TAVRI_TEST_PASSWORD, TAVRI_SERVICE_URL; DPKG_ROOT for a
# private root.
set -uo pipefail
pkg=$1
fail() {
    echo "FAIL: $*"
    exit 1
}

export HOME=$pkg/home XDG_RUNTIME_DIR=$pkg/run
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The package goes into / here, or into the private root, whose dpkg database (a copy of this
# machine's) dpkg, dpkg-query and apt read there.
root=${DPKG_ROOT:-}
dpkg_options=() apt_options=()
if [ -n "$root" ]; then
    # The triggers the package sets off (the desktop entries' and the icons' caches) would run
    # their programs inside the private root, which has none of them.
    dpkg_options=(--no-triggers)
    # apt keeps no cache of that database: nothing is written outside the root.
    apt_options=(-o "Dir::State::status=$root/var/lib/dpkg/status" -o Dir::Cache::pkgcache=
        -o Dir::Cache::srcpkgcache=)
fi

dpkg "${dpkg_options[@]}" -i "$pkg"/tavri-chat_*.deb >"$pkg/dpkg.log" 2>&1 || {
    cat "$pkg/dpkg.log"
    fail "dpkg could not install the package"
}
[ "$(dpkg-query -W -f='${Status}' tavri-chat)" = "install ok installed" ] ||
    fail "the package is not installed after dpkg -i"
echo "ok: dpkg installed the package"

# Every package the installed one depends on, directly or not (alternatives included).
apt-cache "${apt_options[@]}" depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances tavri-chat 2>/dev/null |
    grep -v '^ ' | tr -d '<>' | sort -u >"$pkg/closure"
grep -qx libqt6core6 "$pkg/closure" || fail "the dependency closure misses libqt6core6:
$(cat "$pkg/closure")"

# owned_by_closure WHAT PATH: PATH belongs to a package of the closure.
owned_by_closure() {
    local path owners
    path=$(realpath "$2")
    owners=$(dpkg -S "$path" 2>/dev/null | grep -v '^diversion ' | cut -d: -f1)
    # With /usr merged, a package may list the file under /lib rather than /usr/lib.
    [ -n "$owners" ] || [ "${path#/usr/}" = "$path" ] ||
        owners=$(dpkg -S "${path#/usr}" 2>/dev/null | grep -v '^diversion ' | cut -d: -f1)
    [ -n "$owners" ] || {
        echo "FAIL: $1 ($path) belongs to no package"
        return 1
    }
    grep -qxF -f <(printf '%s\n' $owners | tr -d ',') "$pkg/closure" || {
        echo "FAIL: $1 comes from $owners, which the package does not depend on"
        return 1
    }
}

status=0
modules=0
while read -r module path; do
    owned_by_closure "QML module $module" "$path/qmldir" || status=1
    modules=$((modules + 1))
done <"$pkg/qml-modules"
[ "$modules" -gt 0 ] || fail "no QML module to check"
[ "$status" -eq 0 ] || exit 1
echo "ok: the $modules QML modules the client imports come from its dependencies"

# The voice engine's elements, and the ones webrtcbin makes inside (ICE, DTLS, SRTP, RTP).
elements=(webrtcbin webrtcdsp webrtcechoprobe opusenc rtpopuspay
    pulsesrc pulsesink audioconvert audioresample audiotestsrc queue tee
    capsfilter fakesink nicesrc nicesink dtlsenc dtlsdec srtpenc srtpdec rtpbin)
for element in "${elements[@]}"; do
    file=$(gst-inspect-1.0 "$element" 2>/dev/null | sed -n 's/^ *Filename *//p' | head -n1)
    if [ -z "$file" ]; then
        echo "FAIL: GStreamer has no $element element"
        status=1
        continue
    fi
    owned_by_closure "GStreamer element $element" "$file" || status=1
done
[ "$status" -eq 0 ] || exit 1
echo "ok: the ${#elements[@]} GStreamer elements of the voice engine come from its dependencies"

# A private X server (private_display.sh).
source "$pkg/private_display.sh"
start_private_display "$pkg" || fail "Xvfb did not start"
xvfb=$xvfb_pid

dbus-run-session -- bash -c '
    printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets \
        >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 || {
        cat "$XDG_RUNTIME_DIR/keyring.log"
        echo "FAIL: gnome-keyring-daemon did not start"
        exit 1
    }
    /usr/bin/python3 "$0/launch_from_desktop_entry.py" \
        "$1/usr/share/applications/tavri-chat.desktop" "$0/closure" "$TAVRI_TEST_USER"' \
    "$pkg" "$root" \
    2>"$pkg/session.log"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
if [ "$status" -ne 0 ]; then
    echo "--- session log:"
    tail -n 40 "$pkg/session.log"
    echo "--- X server log:"
    tail -n 20 "$pkg/xvfb.log"
fi
exit "$status"
