#!/bin/bash
# NeuralEnlarge 2x of a 3000 x 2000 16-bit RGB photograph in memory (bench_neuralenlarge, on
# one worker and on every processor) beside ImageMagick's resize step on the same pixels:
# convert -filter Lanczos -resize 200% from a raw 16-bit file to null:, less the same command
# without the resize (reading the raw file), each the median of the runs. The runs are
# interleaved so a change of load hits both alike. Prints the core count, the load average
# at the start and the end, and the ratio on every processor (the target is at most 10).
# Usage: bench/compare_neural.sh [build folder]   (default: build/release)
#   RUNS=n                 ImageMagick runs (default 5); the benchmark repeats 3 times
#   OV_BENCH_WORK=folder   where the input is kept between runs (default: <build>/compare-neural)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/comparelib.sh"
build=$(cd "${1:-$here/../build/release}" && pwd)
bench="$build/bench/bench_neuralenlarge"
built "$bench"
installed convert
runs=${RUNS:-5}
work=${OV_BENCH_WORK:-$build/compare-neural}
mkdir -p "$work"
export MAGICK_CONFIGURE_PATH="$here"

# A real photograph scaled to 3000 x 2000 with sensor-like noise, as raw 16-bit RGB.
input="$work/photo-3000x2000.rgb"
if [ ! -f "$input" ]; then
    [ -f "$photo" ] || { echo "$photo is missing (python3-imageio, scripts/setup)" >&2; exit 1; }
    convert "$photo" -filter Catrom -resize 3000x3000 -gravity center -crop 3000x2000+0+0 +repage \
        -attenuate 0.3 +noise Gaussian -depth 16 "rgb:$input.part"
    mv "$input.part" "$input"
fi

echo "NeuralEnlarge 2x in memory against ImageMagick's Lanczos resize step; 3000 x 2000 16-bit RGB"
echo "$(nproc) cores, load average at start $(load)"
: >"$work/magick.times"
: >"$work/read.times"
for _ in $(seq "$runs"); do
    time_into "$work/magick.times" convert -size 3000x2000 -depth 16 "rgb:$input" -filter Lanczos -resize 200% null:
    time_into "$work/read.times" convert -size 3000x2000 -depth 16 "rgb:$input" null:
done
OV_BENCH_PHOTO="$input" "$bench" --benchmark_format=csv 2>/dev/null >"$work/bench.csv"
magick=$(median <"$work/magick.times")
readonly_s=$(median <"$work/read.times")
step=$(awk -v a="$magick" -v b="$readonly_s" 'BEGIN { printf "%.3f", a - b }')
all=$(awk -F, '/real_time_median/ && $1 !~ /NeuralEnlarge2x\/1\// { printf "%.3f", $3 / 1000 }' "$work/bench.csv")
one=$(awk -F, '/real_time_median/ && $1 ~ /NeuralEnlarge2x\/1\// { printf "%.3f", $3 / 1000 }' "$work/bench.csv")
echo "  ImageMagick resize step      ${step} s   (convert ${magick} s less reading ${readonly_s} s)"
echo "  NeuralEnlarge, every core    ${all} s"
echo "  NeuralEnlarge, one worker    ${one} s"
echo "  ratio on every core          $(awk -v a="$all" -v b="$step" 'BEGIN { printf "%.1f", a / b }') (target at most 10)"
echo "load average at end $(load)"
