#!/usr/bin/env bash
# clang-format over the C++ sources of the checkout (the reference service aside). Fails when
# there is no git checkout to list them from, or when the list is empty, rather than checking
# nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "FAIL: not a git checkout: the sources to check cannot be listed" >&2
  exit 1
fi
files=$(git ls-files -co --exclude-standard '*.cpp' '*.h' | grep -v '^service/')
if [ -z "$files" ]; then
  echo "FAIL: no C++ source found" >&2
  exit 1
fi
printf '%s\n' "$files" | xargs clang-format --dry-run --Werror
