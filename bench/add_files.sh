#!/usr/bin/env bash
# Adding 200 recordings to the window: the rows come at once and their facts are read on a
# thread of their own. Tells the window thread's longest stall (target: under 100 ms) and when
# all the facts were in.
# Usage: bench/add_files.sh [BUILD_DIR] [COUNT]   (default: build, 200)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
count=${2:-200}
cmake --build "$build_dir" --target tovalin_window_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three seconds of a full-HD AVCHD-like stream, as a camcorder's short clip.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=3" \
  -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:c=stereo" -t 3 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -flags +ildct+ilme -b:v 8M -c:a ac3 -b:a 192k \
  -f mpegts -mpegts_m2ts_mode 1 "$work/shot.mts"

QT_QPA_PLATFORM=offscreen "$build_dir/bench/tovalin_window_bench" add "$work/shot.mts" "$count" "$work"
