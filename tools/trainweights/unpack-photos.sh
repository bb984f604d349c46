#!/bin/sh
# Unpacks the photo packages the weights are trained and checked on into a folder outside the
# tree. The packages are fetched as files and unpacked, never installed.
#   unpack-photos.sh DEST
set -eu
dest=${1:?usage: unpack-photos.sh DEST}
mkdir -p "$dest/debs" "$dest/root"
cd "$dest/debs"
for p in plasma-workspace-wallpapers mate-backgrounds gnome-backgrounds python3-skimage \
         python3-imageio librust-tiff-dev; do
    ls ${p}_*.deb >/dev/null 2>&1 || apt-get download "$p"
done
for d in *.deb; do
    dpkg -x "$d" "$dest/root"
done
echo "unpacked into $dest/root"
