#!/usr/bin/env bash
# The folder order check must fail on a tree that breaks the order, and name the include.
set -euo pipefail
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/settings" "$tree/workspace"
printf '#include "workspace/toasts.h"\n' >"$tree/settings/page.cpp"
printf '#include "settings/page.h"\n' >"$tree/workspace/home.cpp"
if output=$(python3 "$(dirname "$0")/check_layers.py" "$tree"); then
  echo "FAIL: the check passed a tree where settings/ includes workspace/" >&2
  exit 1
fi
grep -q 'settings/page.cpp:1: settings/ includes workspace/' <<<"$output" || {
  echo "FAIL: the check did not name the wrong include:" >&2
  echo "$output" >&2
  exit 1
}
echo "the check catches an include against the order"
