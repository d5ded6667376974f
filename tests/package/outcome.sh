# Sourced by the scripts that start a real client. skip: the check cannot run here (exit 77,
# or 1 when CI is set, where a skip counts as a failure); fail: it ran and found a fault;
# need_client_session_tools SOURCE_DIR: skips unless the tools of a client session on a
# private X server, accessibility bus and keyring, and the reference service's modules, are here.
skip() {
    echo "SKIP: $*"
    if [ -n "${CI:-}" ] && [ "$CI" != false ]; then exit 1; fi
    exit 77
}
fail() {
    echo "FAIL: $*"
    exit 1
}
need_client_session_tools() {
    local tool
    for tool in node curl Xvfb xdotool dbus-run-session gnome-keyring-daemon secret-tool; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
    /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
        skip "python3-gi with gir1.2-atspi-2.0 is not installed"
    [ -d "$1/service/node_modules/socket.io" ] ||
        skip "service/node_modules is missing; run npm ci in service/"
}
