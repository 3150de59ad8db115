#!/usr/bin/env bash
# H.264, H.265 and AV1 at their usual constant quality beside the stock tool at the same
# encoder settings (`-c:v libx264 -crf 23`, `libx265 -crf 28`, `libsvtav1 -crf 35`, default
# presets and threads), on a generated 1080p25 clip with noise and motion: size, PSNR against
# the source, wall-clock seconds and peak memory of each, from one run each.
# Usage: bench/own_encoders.sh [BUILD_FOLDER [SECONDS [FORMAT...]]]   (default build/, 20 s,
# h264 h265 av1; on two cores AV1 and H.265 take minutes, a shorter clip is fine)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
build=${1:-build}
seconds=${2:-20}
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

timed() {  # prints wall seconds, peak kilobytes and CPU seconds of COMMAND...
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
  cat "$work/time"
}

psnr() {
  ffmpeg -nostdin -i "$1" -i "$clip" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p'
}

printf '%-5s %-6s %10s %8s %8s %8s %9s\n' format who "size KB" "PSNR dB" "wall s" "CPU s" "peak MB"
for format in "${picked[@]}"; do
  case $format in
    h264) extension=mp4 stock=(-c:v libx264 -crf 23 -c:a aac -b:a 256k) ;;
    h265) extension=mp4 stock=(-c:v libx265 -crf 28 -tag:v hvc1 -c:a aac -b:a 256k) ;;
    av1) extension=mkv stock=(-c:v libsvtav1 -crf 35 -c:a libopus -b:a 256k) ;;
    *) echo "unknown format: $format" >&2; exit 2 ;;
  esac
  rm -rf "$work/ours" && mkdir "$work/ours"
  ours=$work/ours/noise_motion_${seconds}s.$extension
  read -r ours_s ours_kb ours_user ours_system < <(timed "$cli" --format "$format" --size 1920x1080 --fps source \
    --output-dir "$work/ours" "$clip")
  stock_file=$work/stock.$extension
  read -r stock_s stock_kb stock_user stock_system < <(timed ffmpeg -nostdin -v error -y -i "$clip" "${stock[@]}" \
    "$stock_file")
  for who in ours stock; do
    if [[ $who == ours ]]; then
      file=$ours s=$ours_s kb=$ours_kb cpu=$(awk "BEGIN { print $ours_user + $ours_system }")
    else
      file=$stock_file s=$stock_s kb=$stock_kb cpu=$(awk "BEGIN { print $stock_user + $stock_system }")
    fi
    awk -v f="$format" -v w="$who" -v z="$(stat -c %s "$file")" -v p="$(psnr "$file")" \
      -v s="$s" -v c="$cpu" -v k="$kb" \
      'BEGIN { printf "%-5s %-6s %10d %8s %8.2f %8.2f %9d\n", f, w, z / 1024, p, s, c, k / 1024 }'
  done
done
