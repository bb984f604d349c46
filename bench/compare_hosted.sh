#!/bin/bash
# Times a hosted recorded run beside the standalone program on the same image: a 6000 x 4000
# 8-bit RGB photograph enlarged 200% with Lanczos,
#   - hosted: ov9-host plays the recorded run (Oxdw/Oxdh 200%, Oxrm Lanczos, silent) with the
#     real bundles (shims, the main plug-in, vantry in the host's filter process) and keeps the
#     result in memory (--no-write); the host's own reading of its document file is timed apart
#     (--times) and left out of the hosted figure;
#     The bands' figures are the codec's band commands, waits for the host's thread included;
#     the host's own plays are its work on its document (a canvas of 12000 x 8000 float planes).
#   - ornaxo-vell: -i <the same image as uncompressed TIFF> -w 200% -m lanczos, writing an
#     uncompressed TIFF.
# The two take turns, run after run, so that a change of load hits both alike; each figure is
# the median of the runs. The hosted run also prints the time its bands spent crossing to and
# from the filter plug-in (OV_BAND_TIMES). Prints the core count and the load average
# (uptime) beside the figures: on a busy machine they say little.
# Usage: bench/compare_hosted.sh [build folder]   (default: build)
#   RUNS=n  runs of each (default 3)
#   OV_BENCH_WORK=folder  where the test image is kept between runs (default: <build>/compare-hosted)
set -euo pipefail
# The hosted application needs a display; without one the script runs itself under Xvfb.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
ours="$build/app/ornaxo-vell"
host="$build/tools/ov9-host/ov9-host"
plugins="$build/plugins"
for p in "$ours" "$host"; do
    [ -x "$p" ] || { echo "$p not found (build it first)" >&2; exit 1; }
done
[ -d "$plugins/Plug-ins/Ornaxo Vell 9.plugin" ] || { echo "the main plug-in is not in $plugins (build it first)" >&2; exit 1; }
for tool in vips xvfb-run; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
runs=${RUNS:-3}
work=${OV_BENCH_WORK:-$build/compare-hosted}
inputs="$work/inputs"
out="$work/out"
config="$work/config"
mkdir -p "$inputs" "$config/Telmarc"
rm -rf "$out"
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
W=6000
H=4000

# The test image: a real photograph scaled up to size, with sensor-like noise, kept as an
# uncompressed TIFF for ornaxo-vell and as a PAM (the test host's document file) with the same
# samples. Made once; a file is only renamed into place when complete.
photo=/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png
if [ ! -f "$inputs/photo.tif" ] || [ ! -f "$inputs/photo.pam" ]; then
    [ -f "$photo" ] || { echo "$photo is missing (python3-imageio, scripts/setup)" >&2; exit 1; }
    echo "making the ${W}x$H test image ..." >&2
    tmp="$inputs/tmp"
    rm -rf "$tmp"
    mkdir -p "$tmp"
    vips resize "$photo" "$tmp/big.v" "$(awk -v w=$W 'BEGIN { print w / 512 }')" --kernel cubic
    vips extract_area "$tmp/big.v" "$tmp/crop.v" 0 $(((W - H) / 3)) $W $H
    vips gaussnoise "$tmp/noise.v" $W $H --sigma 5 --mean 0
    vips add "$tmp/crop.v" "$tmp/noise.v" "$tmp/noisy.v"
    vips cast "$tmp/noisy.v" "$tmp/final.v" uchar
    vips copy "$tmp/final.v" "$tmp/photo.tif[compression=none,strip]"
    vips rawsave "$tmp/final.v" "$tmp/photo.raw"
    { printf 'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n' $W $H; cat "$tmp/photo.raw"; } \
        >"$tmp/photo.pam"
    mv "$tmp/photo.tif" "$inputs/photo.tif"
    mv "$tmp/photo.pam" "$inputs/photo.pam"
    rm -rf "$tmp"
fi
printf '[document]\nmode = 3\nwidth = %d\nheight = %d\nresolution = 300\n[background]\nfile = photo.pam\n' $W $H \
    >"$inputs/doc.ini"
printf 'Oxdw UntF #Prc 200\nOxdh UntF #Prc 200\nOxrm TEXT Lanczos\n' >"$out/params.template"

load() { uptime | sed 's/.*load average: //'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'; }

run_ours() {
    rm -f "$out/result.tif"
    local a b
    a=$(date +%s%N)
    if ! env XDG_CONFIG_HOME="$config" "$ours" -i "$inputs/photo.tif" -w 200% -m lanczos -o "$out/result.tif" \
        >"$out/ours.log" 2>&1; then
        echo "ornaxo-vell failed:" >&2
        cat "$out/ours.log" >&2
        exit 1
    fi
    b=$(date +%s%N)
    rm -f "$out/result.tif"
    seconds "$a" "$b" >>"$out/ours.times"
}

# The hosted figure is the host's time from the entry's call to its return (the application's
# start, reading, enlarging, writing back and the end), as the host prints it with --times.
# The host runs in a session bus of its own, as an editor on a desktop does: without one, the
# toolkit's start forks the host's whole process looking for a bus to start.
session=()
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
    session=(dbus-run-session --)
fi
run_hosted() {
    cp "$out/params.template" "$out/params.txt"
    if ! "${session[@]}" env XDG_CONFIG_HOME="$config" OV_BAND_TIMES=1 "$host" --manifest "$inputs/doc.ini" --out "$out/host" \
        --plugins "$plugins" --plugin 'Ornaxo Vell 9' --params "$out/params.txt" --play 2 --no-write --times \
        >"$out/host.log" 2>&1; then
        echo "ov9-host failed:" >&2
        cat "$out/host.log" >&2
        exit 1
    fi
    awk '/^ov9-host: document read/ { print $4 }' "$out/host.log" >>"$out/read.times"
    awk '/^ov9-host: call 1 / { print $4 }' "$out/host.log" >>"$out/hosted.times"
    awk '/^ov9-host: own plays 1 / { print $5 }' "$out/host.log" >>"$out/own.times"
    awk '/^band transfer:/ { print $3, $5, $7, $9 }' "$out/host.log" >>"$out/band.times"
}

echo "Hosted run against ornaxo-vell: ${W}x$H 8-bit RGB, 200% Lanczos; $(nproc) cores; $runs runs each"
echo "load average at start: $(load)"
for i in $(seq "$runs"); do
    run_ours
    run_hosted
    echo "  run $i: ornaxo-vell $(tail -n 1 "$out/ours.times") s, hosted $(tail -n 1 "$out/hosted.times") s" \
        "(load $(load))"
done
o=$(median <"$out/ours.times")
h=$(median <"$out/hosted.times")
r=$(median <"$out/read.times")
own=$(median <"$out/own.times")
reads=$(awk '{ print $1 }' "$out/band.times" | median)
readSeconds=$(awk '{ print $2 }' "$out/band.times" | median)
writes=$(awk '{ print $3 }' "$out/band.times" | median)
writeSeconds=$(awk '{ print $4 }' "$out/band.times" | median)
echo
printf '  %-52s %8s\n' "" "median s"
printf '  %-52s %8.2f\n' "ornaxo-vell (uncompressed TIFF in and out)" "$o"
printf '  %-52s %8.2f\n' "hosted (ov9-host entry call, result in memory)" "$h"
printf '  %-52s %8.2f\n' "  of which bands read from the host ($reads commands)" "$readSeconds"
printf '  %-52s %8.2f\n' "  of which bands written to the host ($writes commands)" "$writeSeconds"
printf '  %-52s %8.2f\n' "  of which the test host's own plays (canvas sizes)" "$own"
printf '  %-52s %8.2f\n' "the test host's reading of its PAM (not counted)" "$r"
awk -v h="$h" -v o="$o" 'BEGIN { printf "  hosted / ornaxo-vell: %.2f (target: at most 1.5)\n", h / o }'
echo "load average at end: $(load)"
