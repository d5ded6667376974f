#!/usr/bin/env bash
# Runs a command on a private D-Bus session with an unlocked gnome-keyring whose data lives
# in a temporary folder, so no real keyring is touched. Exits 77 (a skip for CTest; a failure
# when CI is set) when the tools are not installed, and 1 when the keyring fails to start.
set -euo pipefail
skip() {
  echo "SKIP: $*"
  if [ -n "${CI:-}" ] && [ "$CI" != false ]; then exit 1; fi
  exit 77
}
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
command -v gnome-keyring-daemon >/dev/null || skip "gnome-keyring-daemon is not installed"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/run HOME=$tmp
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  if ! printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets \
      >"$XDG_RUNTIME_DIR/keyring.log" 2>&1; then
    echo "FAIL: gnome-keyring-daemon did not start:" >&2
    cat "$XDG_RUNTIME_DIR/keyring.log" >&2
    exit 1
  fi
  exec "$@"' _ "$@"
