#!/bin/bash
# Run in a private mount namespace (unshare -m): makes a throwaway root, an overlay whose
# lower layer is this machine's root and whose writable layer is a fresh tmpfs, so that
# installing there leaves the machine untouched; hides the source and build trees in it,
# gives it a fresh /run and runs TEST_FOLDER/install_and_launch.sh there under a clean
# environment. /tmp stays the machine's, so that X displays are chosen as they are outside.
#   throwaway_root.sh LAYERS_FOLDER TEST_FOLDER HIDDEN_FOLDER...
# LAYERS_FOLDER is an empty folder for the mounts; everything mounted goes away with the
# namespace.
set -euo pipefail
layers=$1 test_folder=$2
shift 2

mount -t tmpfs -o mode=0755 tavri-package-test "$layers"
mkdir "$layers/upper" "$layers/work" "$layers/root"
mount -t overlay tavri-package-root \
    -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$layers/root"
root=$layers/root

for fs in dev proc sys tmp; do
    mount --rbind "/$fs" "$root/$fs"
done
mount -t tmpfs -o mode=0755 run "$root/run"
for folder in "$@"; do
    if [ -d "$root$folder" ]; then
        mount -t tmpfs -o mode=0755,ro hidden "$root$folder"
    fi
done
exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    TAVRI_TEST_USER="$TAVRI_TEST_USER" TAVRI_TEST_PASSWORD="$TAVRI_TEST_PASSWORD" \
    TAVRI_SERVICE_URL="$TAVRI_SERVICE_URL" \
    /bin/bash "$test_folder/install_and_launch.sh" "$test_folder"
