#!/bin/bash
# Times Tessel Max enlargements, 2x and 4x, of a 3000 x 2000 photograph file to file with this
# system's command line (ornaxo-vell -m tesselmax, its default preset) beside libvips
# (vips resize, its default Lanczos 3 kernel) and ImageMagick (convert -filter Lanczos -resize),
# the same input file and JPEG quality 92 for all three. The peers do far less work per pixel
# than the Tessel Max graph (artefact reduction, exposure, detail, grain and crispness stages
# around the enlargement): the figures show what that costs, not a like-for-like race. The runs
# are interleaved (ours, vips, magick, ours, ...) so a change of load hits every program alike;
# each figure is the median wall time and peak resident memory (/usr/bin/time %M) of the runs.
# Prints the core count and the load average at the start and the end.
# Usage: bench/compare_tesselmax.sh [build folder]   (default: build/release)
#   RUNS=n                 runs of each program per case (default 3)
#   FACTORS="2"            only these enlargement factors (default "2 4")
#   OV_BENCH_WORK=folder   where the input is kept between runs (default: <build>/compare-tesselmax)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/comparelib.sh"
build=$(cd "${1:-$here/../build/release}" && pwd)
ours="$build/app/ornaxo-vell"
built "$ours"
installed vips vipsheader convert /usr/bin/time
runs=${RUNS:-3}
factors=${FACTORS:-2 4}
work=${OV_BENCH_WORK:-$build/compare-tesselmax}
out="$work/out"
config="$work/config"
mkdir -p "$work" "$config/Telmarc"
rm -rf "$out"
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
# ImageMagick's own policy caps images far below 96 MP; the bench folder holds a permissive one.
export MAGICK_CONFIGURE_PATH="$here"

# The input: the noisy photograph (comparelib.sh) at 3000 x 2000, made once and kept.
input="$work/photo-3000x2000.jpg"
[ -f "$input" ] || noisy_photo 3000 2000 uchar "$input[Q=95,strip]"

# Our JPEG encoder takes its quality from the user's shared preferences, as in the application.
cat >"$config/Telmarc/Shared Preferences" <<EOF
[Image Formats/JPEG]
Quality=92
EOF

timed() { # timed <tag> <command...>: one run; appends "seconds KiB" to $out/<tag>.times
    local tag=$1
    shift
    rm -f "$out"/result.*
    time_into "$out/$tag.times" "$@"
    [ -f "$out/$tag.size" ] ||
        echo "$(vipsheader -f width "$out/result.jpg")x$(vipsheader -f height "$out/result.jpg")" >"$out/$tag.size"
    rm -f "$out"/result.*
}

echo "Tessel Max file to file: ours (ornaxo-vell -m tesselmax) against vips resize (Lanczos 3) and"
echo "ImageMagick convert -filter Lanczos -resize; input $input (3000 x 2000, JPEG)"
echo "$(nproc) cores, load average at start $(load)"
for factor in $factors; do
    rm -f "$out"/*.times "$out"/*.size
    echo
    echo "${factor}x   ($runs runs each, load at start $(load))"
    for _ in $(seq "$runs"); do
        timed ours env XDG_CONFIG_HOME="$config" "$ours" -i "$input" -w "${factor}00%" -m tesselmax \
            -o "$out/result.jpg" -ow
        timed vips vips resize "$input" "$out/result.jpg[Q=92]" "$factor"
        timed magick convert "$input" -filter Lanczos -resize "${factor}00%" -quality 92 "$out/result.jpg"
    done
    printf '  %-12s %9s %9s   %s\n' "" "median s" "peak MiB" "result"
    for tag in ours vips magick; do
        case $tag in ours) name=ours ;; vips) name=vips ;; magick) name=ImageMagick ;; esac
        printf '  %-12s %9.2f %9.0f   %s\n' "$name" "$(awk '{ print $1 }' "$out/$tag.times" | median)" \
            "$(awk '{ print $2 / 1024 }' "$out/$tag.times" | median)" "$(cat "$out/$tag.size")"
    done
done
echo
echo "load average at end $(load)"
