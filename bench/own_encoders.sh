#!/usr/bin/env bash
# H.264, H.265 and AV1 at their usual constant quality beside the stock tool at the same
# encoder settings (`-c:v libx264 -crf 23`, `libx265 -crf 28`, `libsvtav1 -crf 35`, default
# presets and threads), on a generated 1080p25 clip with noise and motion: size, PSNR against
# the source, and the wall-clock and CPU seconds and peak memory of the quickest of RUNS runs
# of each (default 3; ours and the stock tool's in turn, as the machine's speed drifts).
# SPEED=fastest|fast|small runs ours at that --speed and the stock tool at the same preset
# (x264/x265 ultrafast, veryfast, slow; SVT-AV1 13, 11, 8); balanced, the default, at none.
# Usage: [RUNS=N] [SPEED=S] bench/own_encoders.sh [BUILD_FOLDER [SECONDS [FORMAT...]]]
#   (default build/, 20 s, h264 h265 av1; on two cores a run of the three takes 10 minutes)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
build=${1:-build}
seconds=${2:-20}
runs=${RUNS:-3}
speed=${SPEED:-balanced}
case $speed in
  fastest) x26x_preset=(-preset ultrafast) svt_preset=(-preset 13) ;;
  fast) x26x_preset=(-preset veryfast) svt_preset=(-preset 11) ;;
  balanced) x26x_preset=() svt_preset=() ;;
  small) x26x_preset=(-preset slow) svt_preset=(-preset 8) ;;
  *) echo "unknown speed: $speed" >&2; exit 2 ;;
esac
shift $(($# > 2 ? 2 : $#))
picked=("$@")
((${#picked[@]})) || picked=(h264 h265 av1)
cli=$build/src/app/tovalin-cli
[[ -x $cli ]] || { echo "build first: scripts/build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clip=$build/bench-clips/noise_motion_${seconds}s.mts
mkdir -p "$(dirname "$clip")"
if [[ ! -s $clip ]]; then
  ffmpeg -nostdin -v error -y -f lavfi \
    -i "testsrc2=size=1920x1080:rate=25:duration=$seconds,noise=alls=12:allf=t+u" \
    -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:c=stereo" \
    -t "$seconds" -c:v libx264 -preset veryfast -profile:v high -b:v 20M -g 12 \
    -c:a ac3 -b:a 256k -f mpegts -mpegts_m2ts_mode 1 "$clip.partial"
  mv "$clip.partial" "$clip"
fi

# Runs COMMAND... and keeps, in the file named first, the line "wall peak_kb cpu" of its
# quickest run so far.
timed_best() {
  local best=$1
  shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
  read -r wall kb user system <"$work/time"
  local cpu
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
  if [[ ! -s $best ]] || awk -v w="$wall" '{ exit !(w < $1) }' "$best"; then
    echo "$wall $kb $cpu" >"$best"
  fi
}

psnr() {
  ffmpeg -nostdin -i "$1" -i "$clip" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p'
}

printf '%-5s %-6s %10s %8s %8s %8s %9s\n' format who "size KB" "PSNR dB" "wall s" "CPU s" "peak MB"
for format in "${picked[@]}"; do
  case $format in
    h264) extension=mp4 stock=(-c:v libx264 "${x26x_preset[@]}" -crf 23 -c:a aac -b:a 256k) ;;
    h265)
      extension=mp4
      stock=(-c:v libx265 "${x26x_preset[@]}" -crf 28 -tag:v hvc1 -c:a aac -b:a 256k)
      ;;
    av1) extension=mkv stock=(-c:v libsvtav1 "${svt_preset[@]}" -crf 35 -c:a libopus -b:a 256k) ;;
    *) echo "unknown format: $format" >&2; exit 2 ;;
  esac
  rm -rf "$work/ours" && mkdir "$work/ours"
  rm -f "$work/best.ours" "$work/best.stock"
  ours=$work/ours/noise_motion_${seconds}s.$extension
  stock_file=$work/stock.$extension
  # Turn about, so that a slow spell of the machine falls on both.
  for ((run = 0; run < runs; ++run)); do
    rm -f "$ours"
    timed_best "$work/best.ours" "$cli" --format "$format" --speed "$speed" --size 1920x1080 --fps source \
      --output-dir "$work/ours" "$clip"
    timed_best "$work/best.stock" ffmpeg -nostdin -v error -y -i "$clip" "${stock[@]}" "$stock_file"
  done
  for who in ours stock; do
    file=$stock_file
    [[ $who == ours ]] && file=$ours
    read -r s kb cpu <"$work/best.$who"
    awk -v f="$format" -v w="$who" -v z="$(stat -c %s "$file")" -v p="$(psnr "$file")" \
      -v s="$s" -v c="$cpu" -v k="$kb" \
      'BEGIN { printf "%-5s %-6s %10d %8s %8.2f %8.2f %9d\n", f, w, z / 1024, p, s, c, k / 1024 }'
  done
done
