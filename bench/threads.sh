#!/usr/bin/env bash
# Tovalin on every core against the stock ffmpeg tool in its default thread mode, on the
# generated 20 s 1080p25 recording (2 cores on the development machine), measured back to back
# per format. For each format it prints:
#   the wall-clock seconds of tovalin-cli (all cores) and of the stock command, and their ratio
#     (target: at most 0.90);
#   the CPU seconds of tovalin-cli on all cores and on one thread, and their ratio (target: at
#     most 1.10);
#   the peak memory of tovalin-cli on all cores (target: at most 200 MB);
#   whether the one-thread and the all-core results are the same bytes.
# Each figure is the best of three runs.
# Usage: bench/threads.sh [BUILD_FOLDER [FORMAT...]]   (default build/ and every format)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
source "$here/bench_common.sh"
bench_start "$@"
require_built "$cli"

printf '%-5s %8s %8s %6s | %8s %8s %6s | %7s %5s\n' format "wall s" "stock s" ratio \
  "CPU s" "1-thr s" ratio "peak MB" same
for entry in "${formats[@]}"; do
  IFS=: read -r format extension video_codec audio_codec <<<"$entry"
  rm -rf "$work/all" "$work/one" "$work"/stock.*
  mkdir -p "$work/all" "$work/one"
  ours=("$cli" --format "$format" --size 1280x720 --video-bitrate 4000 --audio-bitrate 128)
  stock=(ffmpeg -nostdin -v error -y -i "$source_clip" -c:v "$video_codec"
    -s 1280x720 -r 25 -aspect 16:9 "${stock_rate_control[@]}")
  mapfile -t -O "${#stock[@]}" stock < <(video_arguments "$format")
  mapfile -t -O "${#stock[@]}" stock < <(format_arguments "$format" "$audio_codec" 128)
  result=camcorder_20s.$extension

  read -r all_wall all_cpu all_kb < <(measure_wall "$work/all/$result" "${ours[@]}" \
    --output-dir "$work/all" "$source_clip")
  read -r stock_wall _ _ < <(measure_wall "$work/stock.$extension" "${stock[@]}" \
    "$work/stock.$extension")
  read -r _ one_cpu _ < <(measure_wall "$work/one/$result" "${ours[@]}" --threads 1 \
    --output-dir "$work/one" "$source_clip")
  same=no
  cmp -s "$work/all/$result" "$work/one/$result" && same=yes
  awk -v f="$format" -v w="$all_wall" -v s="$stock_wall" -v c="$all_cpu" -v o="$one_cpu" \
    -v k="$all_kb" -v same="$same" 'BEGIN {
    printf "%-5s %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %7d %5s\n", f, w, s, (s > 0 ? w / s : 0),
      c, o, (o > 0 ? c / o : 0), k / 1024, same }'
done
