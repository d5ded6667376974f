#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus that has no activatable services. Exits 77 (a
# skip for CTest; a failure when CI is set) when dbus-run-session is not installed.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null; then
  echo "SKIP: dbus-run-session is not installed"
  if [ -n "${CI:-}" ] && [ "$CI" != false ]; then exit 1; fi
  exit 77
fi
exec dbus-run-session --config-file="$(dirname "$0")/bare_session_bus.conf" -- "$@"
