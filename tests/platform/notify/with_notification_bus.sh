#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus with no activatable services, so no
# notification service of the machine answers there; the test starts its own. Exports
# TAVRI_PYTHON, a Python 3 with the dbus and gi modules, for it. Exits 77 (a skip for CTest;
# a failure when CI is set) when dbus-run-session or such a Python is missing.
set -euo pipefail
skip() {
  echo "SKIP: $*"
  if [ -n "${CI:-}" ] && [ "$CI" != false ]; then exit 1; fi
  exit 77
}
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
python=
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null &&
      "$candidate" -c 'import dbus, dbus.service, dbus.mainloop.glib; from gi.repository import GLib' \
        2>/dev/null; then
    python=$(command -v "$candidate")
    break
  fi
done
[ -n "$python" ] || skip "no python3 with the dbus and gi modules (python3-dbus, python3-gi)"
export TAVRI_PYTHON=$python
here=$(dirname "$0")
exec dbus-run-session --config-file="$here/../keychain/bare_session_bus.conf" -- "$@"
