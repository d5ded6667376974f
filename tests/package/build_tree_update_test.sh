#!/bin/bash
# An update accepted in the client as built, started where scripts/run starts it (the build
# tree), reaches the updater beside it (build_tree_update.py): a release signed with a key of
# the test's own is offered by the reference service, the user accepts it on a private X
# server, session bus (with AT-SPI) and keyring, and the updater of the build tree takes it
# over, refuses its signature and starts the client again.
#   build_tree_update_test.sh CLIENT UPDATER RELEASE_TOOL VERSION
# CLIENT, UPDATER and RELEASE_TOOL are the built programs; VERSION is the client's. Exits 77, a
# skip, when a tool is missing (1 instead when CI is set).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
client=$(realpath "$1") updater=$(realpath "$2") release_tool=$(realpath "$3") version=$4

source "$here/outcome.sh"

need_client_session_tools "$source_dir"

work=$(mktemp -d)
service_pid= xvfb_pid=
finish() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/tree/updater" "$work/home" "$work/run" "$work/tmp"
chmod 700 "$work/run"

# A newer release, signed with a key the build does not carry.
offered=$version.1
export TAVRI_RELEASE_TOOL=$release_tool
bash "$source_dir/scripts/release" keygen "$work/update.key" "$work/update.pub" >/dev/null ||
    fail "scripts/release could not make a key pair"
cp "$client" "$work/tree/tavri-chat"
cp "$updater" "$work/tree/updater/updater"
cp "$work/update.pub" "$work/tree/updater/update_key.pub"
bash "$source_dir/scripts/release" --from "$work/tree" --version "$offered" --out "$work/out" \
    --key "$work/update.key" >/dev/null || fail "scripts/release could not make the release"

export TAVRI_VERSION_FILE=$work/out/version.json
source "$here/reference_service.sh"
start_reference_service "$source_dir" "$work" guncelci || exit 1
unset TAVRI_VERSION_FILE

source "$here/private_display.sh"
start_private_display "$work" || fail "Xvfb did not start"

# The client sees nothing of the caller's session or of the test runner's settings, but for
# the sanitizers' (scripts/test --sanitize).
sanitizers=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!name:-}" ] && sanitizers+=("$name=${!name}")
done
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" HOME="$work/home" \
    "${sanitizers[@]}" \
    XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" TMPDIR="$work/tmp" \
    PYTHONDONTWRITEBYTECODE=1 TAVRI_SERVICE_URL="$TAVRI_SERVICE_URL" \
    TAVRI_TEST_PASSWORD="$TAVRI_TEST_PASSWORD" \
    dbus-run-session -- bash -c '
    printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets \
        >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 || {
        cat "$XDG_RUNTIME_DIR/keyring.log"
        echo "FAIL: gnome-keyring-daemon did not start"
        exit 1
    }
    exec /usr/bin/python3 "$@"' _ "$here/build_tree_update.py" "$client" "$TAVRI_TEST_USER" \
    "$offered" "$work/out/tavrichat-$offered.zip" 2>"$work/session.log"
status=$?
if [ "$status" -ne 0 ]; then
    echo "--- session log:"
    tail -n 40 "$work/session.log"
fi
exit "$status"
