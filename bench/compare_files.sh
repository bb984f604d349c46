#!/bin/bash
# Times five file-to-file Lanczos 2x enlargements with this system's command line
# (ornaxo-vell -m lanczos -s "-nousm"), with libvips (vips resize --kernel lanczos3) and, for
# reference, ImageMagick (convert -filter Lanczos -resize 200%), all three writing with the same
# encoder settings. The runs are interleaved (ours, vips, magick, ours, ...) so that a change of
# load on the machine hits every program alike; each figure is the median wall time and peak
# resident memory (/usr/bin/time) of the runs. Prints the core count and the load average at the
# start and the end: on a busy machine the figures say little.
# Usage: bench/compare_files.sh [build folder]   (default: build)
#   RUNS=n      runs of each program per case (default 5)
#   BIG_RUNS=n  runs for the 96 -> 384 MP case (default: RUNS)
#   CASES="1 5"  only these cases (default: all five)
#   OV_BENCH_WORK=folder  where the test images are kept between runs (default: <build>/compare-files)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/comparelib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
ours="$build/app/ornaxo-vell"
built "$ours"
installed vips vipsheader convert /usr/bin/time
runs=${RUNS:-5}
cases=" ${CASES:-1 2 3 4 5} "
big_runs=${BIG_RUNS:-$runs}
work=${OV_BENCH_WORK:-$build/compare-files}
inputs="$work/inputs"
out="$work/out"
config="$work/config"
mkdir -p "$inputs" "$config/Telmarc"
rm -rf "$out"
mkdir -p "$out"
# The results are large (up to 1.2 GB each); none is kept.
trap 'rm -rf "$out"' EXIT
export MAGICK_CONFIGURE_PATH="$here"

# The test images: the noisy photograph (comparelib.sh) at each size, made once and kept in
# $inputs.
input() { # input <name>: the path of a test image, made if it is not there yet
    local f="$inputs/$1"
    if [ ! -f "$f" ]; then
        echo "making $1 ..." >&2
        case $1 in
            # As a camera raw converter would write it: LZW with the horizontal predictor.
            24mp16-lzw.tif) noisy_photo 6000 4000 ushort "$f[compression=lzw,predictor=horizontal,strip]" ;;
            24mp16-none.tif) noisy_photo 6000 4000 ushort "$f[compression=none,strip]" ;;
            12mp.jpg) noisy_photo 4000 3000 uchar "$f[Q=92,strip]" ;;
            12mp.png) noisy_photo 4000 3000 uchar "$f[compression=6,strip]" ;;
            96mp.jpg) noisy_photo 12000 8000 uchar "$f[Q=92,strip]" ;;
        esac
    fi
    echo "$f"
}

# Our encoders take their settings from the user's shared preferences, as in the application;
# the TIFF compression is stored by name.
set_preferences() { # set_preferences <TIFF compression name>
    cat >"$config/Telmarc/Shared Preferences" <<EOF
[Image Formats/JPEG]
Quality=100
[Image Formats/PNG]
Compression=1
[Image Formats/TIFF]
Compression=$1
EOF
}

timed() { # timed <tag> <command...>: one run; appends "seconds KiB" to $out/<tag>.times
    local tag=$1
    shift
    rm -f "$out"/result.*
    time_into "$out/$tag.times" "$@"
    local result
    result=$(ls "$out"/result.*)
    # Once per case, the result is described, so a mismatch of sizes or bit depths shows.
    if [ ! -f "$out/$tag.described" ]; then
        printf '%s %s %s %s\n' "$(vipsheader -f width "$result")x$(vipsheader -f height "$result")" \
            "$(vipsheader -f format "$result" | sed 's/.*VIPS_FORMAT_//; s/)//' | tr A-Z a-z)" \
            "$(stat -c %s "$result" | awk '{ printf "%.1f MB", $1 / 1e6 }')" "$(tiff_compression "$result")" \
            >"$out/$tag.described"
    fi
    rm -f "$result"
}
tiff_compression() {
    case $1 in
        *.tif) tiffinfo "$1" 2>/dev/null | awk -F': ' '/Compression Scheme/ { gsub(/ /, "", $2); print $2; exit }' ;;
        *) echo - ;;
    esac
}

summary=()
run_case() { # run_case <title> <input> <ext> <TIFF compression name> <vips options> <runs> <magick options...>
    local title=$1 in=$2 ext=$3 tiff=$4 vopts=$5 n=$6
    shift 6
    local magick=("$@")
    [[ $cases == *" ${title%%.*} "* ]] || return 0
    set_preferences "$tiff"
    rm -f "$out"/*.times "$out"/*.described
    echo
    echo "$title   ($n runs each, load at start $(load))"
    for _ in $(seq "$n"); do
        timed ours env XDG_CONFIG_HOME="$config" "$ours" -i "$in" -w 200% -m lanczos -s "-nousm" \
            -o "$out/result.$ext"
        timed vips vips resize "$in" "$out/result.$ext$vopts" 2 --kernel lanczos3
        timed magick convert "$in" -filter Lanczos -resize 200% "${magick[@]}" "$out/result.$ext"
    done
    printf '  %-12s %9s %9s   %s\n' "" "median s" "peak MiB" "result: size, samples, file size, TIFF compression"
    local tag name
    declare -A sec mib
    for tag in ours vips magick; do
        sec[$tag]=$(awk '{ print $1 }' "$out/$tag.times" | median)
        mib[$tag]=$(awk '{ print $2 / 1024 }' "$out/$tag.times" | median)
        case $tag in ours) name=ours ;; vips) name=vips ;; magick) name=ImageMagick ;; esac
        printf '  %-12s %9.2f %9.0f   %s\n' "$name" "${sec[$tag]}" "${mib[$tag]}" "$(cat "$out/$tag.described")"
    done
    local line
    line=$(awk -v o="${sec[ours]}" -v v="${sec[vips]}" -v m="${sec[magick]}" \
        -v om="${mib[ours]}" -v vm="${mib[vips]}" -v mm="${mib[magick]}" 'BEGIN {
        printf "%.2f %.2f %.2f %.2f", v / o, vm / om, m / o, mm / om }')
    read -r rt rmem mt mmem <<<"$line"
    echo "  vips / ours: time $rt, memory $rmem    ImageMagick / ours: time $mt, memory $mmem   (above 1: ours is faster / smaller)"
    summary+=("$(printf '%-44s %7.2f %7.2f %8.0f %8.0f %7.2f %8.2f %7.2f' "$title" "${sec[ours]}" "${sec[vips]}" \
        "${mib[ours]}" "${mib[vips]}" "$rt" "$rmem" "$mt")")
}

# The inputs first, so that making them is not timed in the first case's load figures.
in_lzw=$(input 24mp16-lzw.tif)
in_none=$(input 24mp16-none.tif)
in_jpg=$(input 12mp.jpg)
in_png=$(input 12mp.png)
in_big=$(input 96mp.jpg)

echo "File to file, Lanczos 2x: ours (ornaxo-vell -m lanczos -s -nousm) against vips resize --kernel lanczos3"
echo "and ImageMagick convert -filter Lanczos -resize 200% (reference); $(nproc) cores, load average at start $(load)"
echo "Same encoder settings: TIFF strips without predictor; JPEG quality 100, 4:2:0, no optimised tables;"
echo "PNG zlib level 1 with libpng's adaptive filters."

run_case "1. 24 MP 16-bit TIFF LZW -> 2x TIFF LZW" "$in_lzw" tif LZW "[compression=lzw,predictor=none]" \
    "$runs" -compress LZW
run_case "2. 24 MP 16-bit TIFF none -> 2x TIFF none" "$in_none" tif None "[compression=none]" \
    "$runs" -compress None
run_case "3. 12 MP JPEG -> 2x JPEG Q100" "$in_jpg" jpg None "[Q=100,subsample-mode=on]" \
    "$runs" -quality 100 -sampling-factor 2x2
run_case "4. 12 MP PNG -> 2x PNG zlib 1" "$in_png" png None "[compression=1,filter=all]" \
    "$runs" -define png:compression-level=1 -define png:compression-filter=5
run_case "5. 96 MP JPEG -> 384 MP TIFF none" "$in_big" tif None "[compression=none]" \
    "$big_runs" -compress None

echo
echo "Summary (medians; ratios above 1: ours is faster / uses less memory); $(nproc) cores"
printf '%-44s %7s %7s %8s %8s %7s %8s %7s\n' "case" "ours s" "vips s" "ours MiB" "vips MiB" "t v/us" "mem v/us" "t IM/us"
printf '%s\n' "${summary[@]}"
[ "$big_runs" = "$runs" ] || echo "(case 5 with $big_runs runs of each program, the others with $runs)"
echo "load average at end $(load)"
