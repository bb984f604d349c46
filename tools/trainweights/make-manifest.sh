#!/bin/bash
# Writes the manifest of the photos the weights are trained and checked on, from a folder that
# unpack-photos.sh filled:  make-manifest.sh DEST > manifest.txt
# Columns: package version path sha256 role (train or heldout); paths relative to DEST/root.
set -euo pipefail
dest=${1:?usage: make-manifest.sh DEST}
root="$dest/root"
declare -A owner version
for d in "$dest"/debs/*.deb; do
    p=$(dpkg-deb -f "$d" Package)
    v=$(dpkg-deb -f "$d" Version)
    while read -r f; do
        [ -n "${f#./}" ] || continue
        owner["${f#./}"]=$p
        version["${f#./}"]=$v
    done < <(dpkg-deb -c "$d" | awk '{ print $6 }')
done
emit() { # path role
    local f=$1
    echo "${owner[$f]} ${version[$f]} $f $(sha256sum "$root/$f" | cut -d' ' -f1) $2"
}
echo "# package version path sha256 role"
held_wall="usr/share/wallpapers/Autumn/contents/images/1920x1080.jpg usr/share/backgrounds/mate/nature/LadyBird.jpg"
for f in usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png \
         usr/lib/python3/dist-packages/imageio/resources/images/chelsea.png \
         usr/lib/python3/dist-packages/skimage/data/coffee.png \
         usr/lib/python3/dist-packages/skimage/data/rocket.jpg \
         usr/lib/python3/dist-packages/skimage/data/motorcycle_left.png \
         usr/share/cargo/registry/tiff-0.7.3/tests/benches/kodim02-lzw.tif \
         usr/share/cargo/registry/tiff-0.7.3/tests/benches/kodim07-lzw.tif $held_wall; do
    emit "$f" heldout
done
# One size of each Plasma wallpaper: 1920x1080 where it exists, else the first of 1280 or more.
for dir in "$root"/usr/share/wallpapers/*/contents/images; do
    pick=""
    for c in "$dir"/1920x1080.*; do [ -f "$c" ] && pick=$c && break; done
    if [ -z "$pick" ]; then
        for c in "$dir"/*; do
            w=$(basename "$c" | sed -n 's/^\([0-9]*\)x[0-9]*\..*/\1/p')
            [ -n "$w" ] && [ "$w" -ge 1280 ] && [ "$w" -le 3840 ] && pick=$c && break
        done
    fi
    [ -n "$pick" ] || continue
    f=${pick#"$root"/}
    case " $held_wall " in *" $f "*) continue ;; esac
    emit "$f" train
done
for f in "$root"/usr/share/backgrounds/mate/nature/*.jpg "$root"/usr/share/backgrounds/mate/abstract/Elephants.jpg \
         "$root"/usr/share/backgrounds/gnome/wood-l.webp "$root"/usr/share/backgrounds/gnome/wood-d.webp; do
    f=${f#"$root"/}
    case " $held_wall " in *" $f "*) continue ;; esac
    emit "$f" train
done
for n in astronaut.png chelsea.png camera.png coins.png grass.png gravel.png brick.png moon.png \
         hubble_deep_field.jpg retina.jpg motorcycle_right.png ihc.png; do
    emit "usr/lib/python3/dist-packages/skimage/data/$n" train
done
