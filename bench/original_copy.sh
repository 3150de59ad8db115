#!/usr/bin/env bash
# Times the formats that keep the camera's picture on a 60 s 1080p25 camcorder-like clip, next
# to the stock tool copying every stream (`ffmpeg -i SOURCE -map 0 -c copy OUT.mkv`) and to
# Tovalin's MP4 H.264, in the same run. Prints wall-clock seconds, CPU seconds and peak memory.
# Usage: bench/original_copy.sh [BUILD_FOLDER [--no-h264]]   (run scripts/build first; the
# H.264 conversion takes minutes on two cores, --no-h264 leaves it out)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
source "$here/bench_common.sh"
build=${1:-build}
cli=$build/src/app/tovalin-cli
require_built "$cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clip=$build/bench-clips/camcorder_60s.mts
mkdir -p "$(dirname "$clip")"
if [[ ! -s $clip ]]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=60" \
    -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:c=stereo" -t 60 \
    -c:v libx264 -preset veryfast -profile:v high -b:v 12M -g 12 -c:a ac3 -b:a 256k \
    -f mpegts -mpegts_m2ts_mode 1 "$clip.partial"
  mv "$clip.partial" "$clip"
fi

run() {  # NAME OUTPUT COMMAND...
  local name=$1
  shift
  read -r wall cpu kb < <(measure_wall "$@")
  awk -v n="$name" -v w="$wall" -v c="$cpu" -v k="$kb" \
    'BEGIN { printf "%-22s %8.2f %8.2f %9d\n", n, w, c, k / 1024 }'
}

printf '%-22s %8s %8s %9s\n' what "wall s" "CPU s" "peak MB"
run "stock -c copy (mkv)" "$work/stock.mkv" \
  ffmpeg -nostdin -v error -y -i "$clip" -map 0 -c copy "$work/stock.mkv"
mkdir -p "$work/ours"
run "MKV (original)" "$work/ours/camcorder_60s.mkv" \
  "$cli" --format mkv-original --output-dir "$work/ours" "$clip"
run "MP4 (original)" "$work/ours/camcorder_60s.mp4" \
  "$cli" --format mp4-original --output-dir "$work/ours" "$clip"
if [[ ${2:-} != --no-h264 ]]; then
  rm -f "$work/ours/camcorder_60s.mp4"
  run "MP4 H.264 (1080p)" "$work/ours/camcorder_60s.mp4" \
    "$cli" --format h264 --size 1920x1080 --output-dir "$work/ours" "$clip"
fi
