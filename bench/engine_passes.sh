#!/usr/bin/env bash
# Times the video pass and the mux pass of every format on a 20 s 1080p25 camcorder-like clip,
# next to the stock ffmpeg tool doing the same work with one codec thread, in the same run.
# Prints the time ratio per format and the peak memory of each.
# Usage: bench/engine_passes.sh [BUILD_FOLDER [FORMAT...]]   (default build/ and every format,
# e.g. bench/engine_passes.sh build h264; run scripts/build first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
source "$here/bench_common.sh"
bench_start "$@"
bench_tool=$build/bench/tovalin_pass_bench
require_built "$bench_tool"
ffmpeg -nostdin -v error -y -i "$source_clip" -ac 2 -c:a pcm_s16le "$work/audio.wav"
ffmpeg -nostdin -v error -y -i "$source_clip" -map 0:a -c copy -f dvd "$work/audio_dvd.mpg"

# The stock tool's command for the same work, into the array `stock`.
stock_video() {  # format codec output
  local extra=()
  [[ $1 == wmv ]] && extra=(-vtag WMV2)
  [[ $1 == mpg2 ]] && extra=(-f dvd)
  mapfile -t -O "${#extra[@]}" extra < <(video_arguments "$1")
  stock=(ffmpeg -nostdin -v error -y -threads 1 -i "$source_clip" -an -threads 1 -c:v "$2"
    -s 1280x720 -r 25 -aspect 16:9 "${stock_rate_control[@]}" "${extra[@]}" "$3")
}
stock_mux() {  # format audio-codec video audio output
  if [[ $1 == mpg2 ]]; then
    stock=(ffmpeg -nostdin -v error -y -i "$3" -i "$4" -map 0:v -map 1:a -c copy -f dvd "$5")
  else
    stock=(ffmpeg -nostdin -v error -y -i "$3" -threads 1 -i "$4" -map 0:v -map 1:a -c:v copy
      -threads 1 -c:a "$2" -ar 44100 -ac 2 -b:a 128k "$5")
    if [[ $1 == h264 ]]; then stock=("${stock[@]:0:${#stock[@]}-1}" -movflags +faststart "$5"); fi
  fi
}
row() {  # format pass ours_s ours_kb stock_s stock_kb
  awk -v f="$1" -v p="$2" -v o="$3" -v ok="$4" -v s="$5" -v sk="$6" 'BEGIN {
    printf "%-5s %-5s %9.2f %9.2f %7.2f %10d %10d\n", f, p, o, s, (s > 0 ? o / s : 0), ok / 1024, sk / 1024 }'
}

printf '%-5s %-5s %9s %9s %7s %10s %10s\n' format pass "ours s" "stock s" ratio "ours MB" "stock MB"
for entry in "${formats[@]}"; do
  IFS=: read -r format extension video_codec audio_codec <<<"$entry"
  audio=$work/audio.wav
  [[ $format == mpg2 ]] && audio=$work/audio_dvd.mpg
  rm -f "$work"/video.* "$work"/final.* "$work"/stock_*

  read -r ours_s ours_kb < <(measure "$work/video.$extension" "$bench_tool" "$format" video "$source_clip" "$work/video.$extension")
  stock_video "$format" "$video_codec" "$work/stock_video.$extension"
  read -r stock_s stock_kb < <(measure "$work/stock_video.$extension" "${stock[@]}")
  row "$format" video "$ours_s" "$ours_kb" "$stock_s" "$stock_kb"

  read -r ours_s ours_kb < <(measure "$work/final.$extension" "$bench_tool" "$format" mux "$work/video.$extension" "$audio" "$work/final.$extension")
  stock_mux "$format" "$audio_codec" "$work/video.$extension" "$audio" "$work/stock_final.$extension"
  read -r stock_s stock_kb < <(measure "$work/stock_final.$extension" "${stock[@]}")
  row "$format" mux "$ours_s" "$ours_kb" "$stock_s" "$stock_kb"
done
