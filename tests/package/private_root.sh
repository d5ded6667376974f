#!/bin/bash
# The throwaway root where no overlay can be laid over / (a chroot, most containers): a root of
# its own that needs no mount at all. It holds only what dpkg needs to run the package's
# maintainer scripts in it (a shell and ldconfig, with their libraries) and a copy of this
# machine's dpkg database, so that dpkg, installing there (DPKG_ROOT), resolves the package's
# dependencies against the packages installed on this machine, whose libraries the client then
# runs on. Runs TEST_FOLDER/install_and_launch.sh under a clean environment, with the root's
# programs first on its PATH and its share/ first among the data folders.
#   private_root.sh ROOT_FOLDER TEST_FOLDER
# ROOT_FOLDER is an empty folder; the test's work folder holds it and goes away with it.
set -euo pipefail
root=$1 test_folder=$2

# The top-level links of a merged /usr, as this machine has them.
for folder in bin sbin lib lib32 lib64 libx32; do
    if [ -L "/$folder" ]; then
        ln -s "$(readlink "/$folder")" "$root/$folder"
        mkdir -p "$root/$(readlink -f "/$folder")"
    fi
done
mkdir -p "$root/etc" "$root/tmp" "$root/var/lib"
# The shell and ldconfig (the package's scripts run it), each with the libraries it loads.
for program in /bin/sh /sbin/ldconfig; do
    cp -L --parents "$program" "$root/"
    libraries=$(ldd "$program" 2>/dev/null | grep -o '/[^ ]*' || true)
    for library in $libraries; do
        cp -L --parents "$library" "$root/"
    done
done
cp -a /var/lib/dpkg "$root/var/lib/dpkg"

exec /usr/bin/env -i PATH="$root/usr/bin:/usr/sbin:/usr/bin:/sbin:/bin" LANG=C.UTF-8 \
    DPKG_ROOT="$root" XDG_DATA_DIRS="$root/usr/share:/usr/local/share:/usr/share" \
    TAVRI_TEST_USER="$TAVRI_TEST_USER" TAVRI_TEST_PASSWORD="$TAVRI_TEST_PASSWORD" \
    TAVRI_SERVICE_URL="$TAVRI_SERVICE_URL" \
    /bin/bash "$test_folder/install_and_launch.sh" "$test_folder"
