#!/usr/bin/env bash
# The Wine prefix that every Windows test of the suite shares: made once (wineboot) with Wine's
# null display driver, so that Windows programs get windows, a foreground window and keyboard
# focus without any X display. Usage: wine_prefix.sh PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../package/outcome.sh
. "$here/../package/outcome.sh"
prefix=$1
for tool in wine wineboot wineserver; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages wine, wine64)"
done
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
ready="$prefix/.tavri-ready"
[ -f "$ready" ] && exit 0

rm -rf "$prefix"
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the prefix $prefix"
# The desktop reads its driver when it starts: set it, then let this first server end.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 ||
  fail "could not set the null display driver in $prefix"
wineserver -w
[ -f "$prefix/user.reg" ] && grep -q '"Graphics"="null"' "$prefix/user.reg" ||
  fail "the prefix $prefix does not hold the null display driver"
touch "$ready"
echo "wine prefix ready: $prefix"
