#!/usr/bin/env bash
# Times tovalin-cli converting a 20 s 1080p25 camcorder-like clip to each format, next to the
# stock ffmpeg tool doing the same conversion in one command with one codec thread, in the
# same run, Tovalin on one thread too. Prints the CPU-time ratio per format and the peak
# memory of each. bench/threads.sh measures both on every core.
# Usage: bench/cli_end_to_end.sh [BUILD_FOLDER [FORMAT...]]   (default build/ and every format,
# e.g. bench/cli_end_to_end.sh build h264; run scripts/build first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
source "$here/bench_common.sh"
bench_start "$@"
require_built "$cli"

printf '%-5s %9s %9s %7s %10s %10s\n' format "ours s" "stock s" ratio "ours MB" "stock MB"
for entry in "${formats[@]}"; do
  IFS=: read -r format extension video_codec audio_codec <<<"$entry"
  rm -rf "$work/ours" "$work"/stock.*
  mkdir -p "$work/ours"
  read -r ours_s ours_kb < <(measure "$work/ours/camcorder_20s.$extension" "$cli" --format "$format" --size 1280x720 \
    --video-bitrate 4000 --audio-bitrate 128 --threads 1 --output-dir "$work/ours" "$source_clip")

  stock=(ffmpeg -nostdin -v error -y -threads 1 -i "$source_clip" -threads 1 -c:v "$video_codec"
    -s 1280x720 -r 25 -aspect 16:9 "${stock_rate_control[@]}")
  mapfile -t -O "${#stock[@]}" stock < <(video_arguments "$format")
  mapfile -t -O "${#stock[@]}" stock < <(format_arguments "$format" "$audio_codec" 128)
  read -r stock_s stock_kb < <(measure "$work/stock.$extension" "${stock[@]}" "$work/stock.$extension")
  awk -v f="$format" -v o="$ours_s" -v ok="$ours_kb" -v s="$stock_s" -v sk="$stock_kb" 'BEGIN {
    printf "%-5s %9.2f %9.2f %7.2f %10d %10d\n", f, o, s, (s > 0 ? o / s : 0), ok / 1024, sk / 1024 }'
done
