#!/bin/bash
# The Debian package of this build: made with CPack from the build folder; its control data,
# file list and desktop entry checked; then installed with dpkg into a throwaway root where the
# client is started through the installed desktop entry, reaches its login screen and signs in
# to the reference service (install_and_launch.sh). The throwaway root is an overlay over this
# machine's root in a private mount namespace, the source and build trees hidden
# (throwaway_root.sh), or, where no overlay can be laid over / (a chroot, most containers), a
# private root of its own beside this machine's, with a copy of its dpkg database
# (private_root.sh). TAVRI_PACKAGE_TEST_ROOT=overlay or private asks for one of them.
#   package_install_test.sh BUILD_DIR VERSION QMLIMPORTSCANNER QML_IMPORT_DIR
# Exits 77, a skip, when a tool is missing (1 instead when CI is set).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
version=$2 scanner=$3 qml_dir=$4

source "$here/outcome.sh"

[ "$(id -u)" -eq 0 ] || skip "installing with dpkg into the throwaway root needs root"
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate xprop gst-inspect-1.0; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
need_client_session_tools "$source_dir"

# Can this machine lay an overlay over / in a private mount namespace?
overlay_possible() {
    command -v unshare >/dev/null && command -v chroot >/dev/null &&
        unshare -m --propagation private sh -c '
        d=$(mktemp -d) && mount -t tmpfs t "$d" && mkdir "$d/u" "$d/w" "$d/m" &&
            mount -t overlay o -o "lowerdir=/,upperdir=$d/u,workdir=$d/w" "$d/m"
        s=$?
        umount -R "$d" 2>/dev/null
        rmdir "$d"
        exit $s' 2>/dev/null
}
root_kind=${TAVRI_PACKAGE_TEST_ROOT:-}
case "$root_kind" in
overlay) overlay_possible || fail "no overlay over / in a private mount namespace here" ;;
private) ;;
"") if overlay_possible; then root_kind=overlay; else root_kind=private; fi ;;
*) fail "TAVRI_PACKAGE_TEST_ROOT is '$root_kind', neither overlay nor private" ;;
esac
echo "ok: the throwaway root is $([ "$root_kind" = overlay ] && echo "an overlay over /" ||
    echo "a private root of its own")"

work=$(mktemp -d)
service_pid=
finish() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
mkdir "$work/pkg" "$work/layers" "$work/root"

# 1. The package, from what this build folder holds.
(cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack could not make the package"
}
debs=("$work"/cpack/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] ||
    fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb=${debs[0]}
echo "ok: cpack made $(basename "$deb")"

# 2. Control data.
status=0
expect_field() {
    local value
    value=$(dpkg-deb -f "$deb" "$1")
    [ "$value" = "$2" ] || {
        echo "FAIL: $1 is '$value', not '$2'"
        status=1
    }
}
expect_field Package tavri-chat
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
for field in Maintainer Description Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || {
        echo "FAIL: no $field field"
        status=1
    }
done
# dpkg-shlibdeps has added the packages of the libraries the client and the updater link.
for dependency in libqt6quick6 libgstreamer1.0-0 libsodium23; do
    dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -q "^ *$dependency\b" || {
        echo "FAIL: Depends lacks $dependency"
        status=1
    }
done
[ "$status" -eq 0 ] || exit 1
echo "ok: control data (tavri-chat $version, $(dpkg-deb -f "$deb" Architecture))"

# 3. The files: the client, its library, tray icon and updater, the link in /usr/bin, the
# desktop entry and the icons; nothing else (no test, benchmark, tool or service).
cat >"$work/allowed" <<'EOF'
^\.$
^\./usr(/bin|/lib|/share)?$
^\./usr/bin/tavri-chat$
^\./usr/lib/tavri-chat(/tavri-chat|/libtavri_core\.so|/libtavri_media_gst\.so|/updater(/updater|/update_key\.pub)?)?$
^\./usr/lib/tavri-chat/windows(/runner(/resources(/app_icon\.ico)?)?)?$
^\./usr/share/applications(/tavri-chat\.desktop)?$
^\./usr/share/icons(/hicolor(/([0-9]+x[0-9]+|scalable)(/apps(/tavri-chat\.(png|svg))?)?)?)?$
EOF
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's:/$::' >"$work/files"
unexpected=$(grep -Evf "$work/allowed" "$work/files")
[ -z "$unexpected" ] || fail "files that do not belong in the package:
$unexpected"
for file in usr/bin/tavri-chat usr/lib/tavri-chat/tavri-chat usr/lib/tavri-chat/libtavri_core.so \
    usr/lib/tavri-chat/libtavri_media_gst.so \
    usr/lib/tavri-chat/updater/updater usr/lib/tavri-chat/windows/runner/resources/app_icon.ico \
    usr/share/applications/tavri-chat.desktop usr/share/icons/hicolor/256x256/apps/tavri-chat.png \
    usr/share/icons/hicolor/scalable/apps/tavri-chat.svg; do
    grep -qx "\./$file" "$work/files" || {
        echo "FAIL: the package has no /$file"
        status=1
    }
done
[ "$status" -eq 0 ] || exit 1
echo "ok: $(wc -l <"$work/files") entries, all of them the client's"

# 4. The desktop entry, as the desktop-file-utils validator reads it.
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/tavri-chat.desktop" ||
    fail "the desktop entry does not validate"
echo "ok: the desktop entry validates"

# The QML modules the client's sources import, where this machine has them.
"$scanner" -rootPath "$source_dir/src" -importPath "$qml_dir" |
    /usr/bin/python3 -c 'import json, sys
for entry in json.load(sys.stdin):
    if entry.get("type") == "module" and entry.get("path"):
        print(entry["name"], entry["path"])' >"$work/pkg/qml-modules" ||
    fail "qmlimportscanner failed"

# 5. The reference service on loopback, with one invited, registered user.
source "$here/reference_service.sh"
start_reference_service "$source_dir" "$work" paketci || exit 1

# 6. Install and start in the throwaway root.
cp "$deb" "$here/install_and_launch.sh" "$here/launch_from_desktop_entry.py" \
    "$here/atspi_session.py" "$here/private_display.sh" "$work/pkg/"
if [ "$root_kind" = overlay ]; then
    unshare -m --propagation private bash "$here/throwaway_root.sh" "$work/layers" \
        "$work/pkg" "$source_dir" "$build"
else
    bash "$here/private_root.sh" "$work/root" "$work/pkg"
fi
