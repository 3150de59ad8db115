#!/usr/bin/env bash
# Peak memory of tovalin-cli on a short and a long recording, per format, next to the stock
# ffmpeg tool converting the long one in one command: the final pass must interleave picture
# and sound as it goes, so a longer recording may not cost more memory.
# Usage: bench/long_recording.sh [BUILD_FOLDER] [SECONDS]   (default build/, 180 s)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
build=${1:-build}
long_seconds=${2:-180}
cli=$build/src/app/tovalin-cli
[[ -x $cli ]] || { echo "build first: scripts/build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench_common.sh"

# A 1280x720 25 fps recording with AC-3 5.1 sound, made once per length and kept.
recording() {
  local seconds=$1 clip=$build/bench-clips/recording_${1}s.mts
  mkdir -p "$build/bench-clips"
  if [[ ! -s $clip ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds" \
      -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t)|0.3*sin(2*PI*660*t)|0.1*sin(2*PI*60*t)|0.3*sin(2*PI*770*t)|0.3*sin(2*PI*880*t):s=48000:c=5.1" \
      -t "$seconds" -c:v libx264 -preset veryfast -b:v 6M -g 12 -c:a ac3 -b:a 448k \
      -f mpegts -mpegts_m2ts_mode 1 "$clip.partial" >&2
    mv "$clip.partial" "$clip"
  fi
  echo "$clip"
}

peak_kb() {
  /usr/bin/time -f "%M" -o "$work/peak" "$@" >/dev/null 2>&1 || true
  cat "$work/peak"
}

short=$(recording 10)
long=$(recording "$long_seconds")
printf '%-5s %12s %12s %7s %12s\n' format "10 s MB" "${long_seconds} s MB" growth "stock MB"
for entry in avi:avi:msmpeg4v2:libmp3lame flv:flv:flv:libmp3lame mp4:mp4:mpeg4:aac \
  mpg2:mpg:mpeg2video:copy wmv:wmv:wmv2:wmav2 mpg1:mpg:mpeg1video:mp2; do
  IFS=: read -r format extension video_codec audio_codec <<<"$entry"
  ours=()
  for clip in "$short" "$long"; do
    rm -rf "$work/ours" && mkdir -p "$work/ours"
    ours+=("$(peak_kb "$cli" --format "$format" --size 720x576 --video-bitrate 6000 \
      --output-dir "$work/ours" "$clip")")
  done
  stock=(ffmpeg -nostdin -v error -y -threads 1 -i "$long" -threads 1 -c:v "$video_codec"
    -s 720x576 -r 25 -b:v 6000k -maxrate 9000k -bufsize 1835008 -g 15)
  mapfile -t -O "${#stock[@]}" stock < <(format_arguments "$format" "$audio_codec" 256)
  rm -f "$work/stock.$extension"
  stock_kb=$(peak_kb "${stock[@]}" "$work/stock.$extension")
  awk -v f="$format" -v a="${ours[0]}" -v b="${ours[1]}" -v s="$stock_kb" 'BEGIN {
    printf "%-5s %12.1f %12.1f %6.1f%% %12.1f\n", f, a / 1024, b / 1024, (b - a) * 100 / a, s / 1024 }'
done
