#!/usr/bin/env bash
# How long listing the recordings of a camcorder card takes: a card of 200 recordings (every
# other one split over two files), read through its playlist, and the same 300 stream files
# read as loose copies, each opened for its first and last pictures. The target is under 2 s.
# Usage: bench/card_scan.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
cmake --build "$build_dir" --target tovalin_card_scan_bench
bench="$build_dir/bench/tovalin_card_scan_bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A second of small pictures with key frames every 0.48 s, and stereo AC-3, as the card's shots.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=1" \
  -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:c=stereo" -t 1 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 12 -sc_threshold 0 -c:a ac3 -b:a 128k \
  -f mpegts -mpegts_m2ts_mode 1 "$work/shot.m2ts"

"$bench" "$work/shot.m2ts" "$work/card"

# The same card as `tovalin-cli --list` shows it: each recording's length, date, place and the
# name its result would get (each file's first pictures and its camera block read). Target 2 s.
cmake --build "$build_dir" --target tovalin-cli
started=$(date +%s.%N)
"$build_dir/src/app/tovalin-cli" --list --name shot-time "$work/card" >"$work/list.txt"
ended=$(date +%s.%N)
printf 'tovalin-cli --list, %d recordings: %.3f s\n' "$(grep -c '^  result ' "$work/list.txt")" \
  "$(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')"
