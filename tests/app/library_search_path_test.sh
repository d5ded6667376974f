#!/usr/bin/env bash
# Where the client's programs and libraries, as built, look for the libraries they load: only
# in absolute folders or folders named from their own place ($ORIGIN). An empty or relative
# entry in an ELF search path stands for the folder the program was started from, so any
# library lying there would be loaded in place of the system's.
#   library_search_path_test.sh FILE...
set -uo pipefail
command -v readelf >/dev/null || {
    echo "FAIL: readelf is not installed"
    exit 1
}
[ "$#" -gt 0 ] || {
    echo "FAIL: no file to check"
    exit 1
}
status=0
for file in "$@"; do
    [ -f "$file" ] || {
        echo "FAIL: $file does not exist"
        status=1
        continue
    }
    # The dynamic section's RPATH and RUNPATH lines, e.g. "Library runpath: [$ORIGIN]".
    paths=$(readelf -d "$file" | sed -n 's/.*Library r[a-z]*path: \[\(.*\)\]$/\1/p')
    if [ -z "$paths" ]; then
        echo "ok: $(basename "$file") has no search path of its own"
        continue
    fi
    while IFS= read -r path; do
        # Splitting on ':' keeps empty entries, leading, trailing or doubled.
        IFS=: read -r -a entries <<<"$path:"
        for entry in "${entries[@]}"; do
            case "$entry" in
            /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            *)
                echo "FAIL: $(basename "$file") searches '$entry' (from '$path')"
                status=1
                break
                ;;
            esac
        done
    done <<<"$paths"
    [ "$status" -ne 0 ] || echo "ok: $(basename "$file") searches $paths"
done
exit "$status"
