#!/usr/bin/env bash
# The window's resident memory when idle after each of three batches of a few full-HD clips
# (target: under 150 MB).
# Run with the default options (MPG2 at 1280x720) and with H.264 at full size with the preview.
# Both estimate by the bit rates: a sample being converted for an estimate would not be idle.
# Usage: bench/idle_memory.sh [BUILD_DIR] [COUNT]   (default: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
count=${2:-3}
cmake --build "$build_dir" --target tovalin_window_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=4" \
  -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:c=stereo" -t 4 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -flags +ildct+ilme -b:v 8M -c:a ac3 -b:a 192k \
  -f mpegts -mpegts_m2ts_mode 1 "$work/shot.mts"

bench="$build_dir/bench/tovalin_window_bench"
echo "MPG2, 1280x720:"
QT_QPA_PLATFORM=offscreen "$bench" memory "$work/shot.mts" "$count" "$work" 2>/dev/null
echo "MP4 H.264, 1920x1080, preview on:"
QT_QPA_PLATFORM=offscreen "$bench" memory "$work/shot.mts" "$count" "$work" \
  "$(printf 'format=MP4 H.264\nsize=1920x1080\nvideobitrate=8000\nquality=0\npreview=1\n')" \
  2>/dev/null
