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
build=$(cd "${1:-$here/../build/release}" && pwd)
ours="$build/app/ornaxo-vell"
[ -x "$ours" ] || { echo "ornaxo-vell not found in $build/app (build it first)" >&2; exit 1; }
for tool in vips vipsheader convert /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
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

# The input: a real photograph scaled up to 3000 x 2000 with sensor-like noise, so the scalers
# see photographic detail rather than flat areas. Made once and kept; renamed into place when
# complete.
photo=/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png
input="$work/photo-3000x2000.jpg"
if [ ! -f "$input" ]; then
    [ -f "$photo" ] || { echo "$photo is missing (python3-imageio, scripts/setup)" >&2; exit 1; }
    tmp="$work/tmp"
    rm -rf "$tmp"
    mkdir -p "$tmp"
    vips resize "$photo" "$tmp/big.v" "$(awk 'BEGIN { print 3000 / 512 }')" --kernel cubic
    vips extract_area "$tmp/big.v" "$tmp/crop.v" 0 333 3000 2000
    vips gaussnoise "$tmp/noise.v" 3000 2000 --sigma 5 --mean 0
    vips add "$tmp/crop.v" "$tmp/noise.v" "$tmp/noisy.v"
    vips cast "$tmp/noisy.v" "$tmp/final.v" uchar
    vips copy "$tmp/final.v" "$tmp/part.jpg[Q=95,strip]"
    mv "$tmp/part.jpg" "$input"
    rm -rf "$tmp"
fi

# Our JPEG encoder takes its quality from the user's shared preferences, as in the application.
cat >"$config/Telmarc/Shared Preferences" <<EOF
[Image Formats/JPEG]
Quality=92
EOF

load() { cut -d' ' -f1-3 /proc/loadavg; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

timed() { # timed <tag> <command...>: one run; appends "seconds KiB" to $out/<tag>.times
    local tag=$1
    shift
    rm -f "$out"/result.*
    if ! /usr/bin/time -f "%e %M" -o "$out/time" "$@" >"$out/log" 2>&1; then
        echo "failed: $*" >&2
        cat "$out/log" >&2
        exit 1
    fi
    [ -f "$out/$tag.size" ] ||
        echo "$(vipsheader -f width "$out/result.jpg")x$(vipsheader -f height "$out/result.jpg")" >"$out/$tag.size"
    tail -n 1 "$out/time" >>"$out/$tag.times"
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
