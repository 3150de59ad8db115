#!/usr/bin/env bash
# What looking at an interlaced recording's pictures costs next to its conversion: the
# survey before the picture pass (a few stretches through idet) and idet on the luma of every
# picture of a recording found progressive, each and both as a share of the CPU time of
# tovalin-cli converting it with the "MP4 H.264 Full HD" preset (one run; the short
# measurements are the best of three). The clips, 1080 25p stored as 1080i50 of the lengths
# asked for (60, 20 and 4 s unless told; one under 16 s is surveyed from its start only), are
# made once and kept in the build folder.
# Usage: bench/picture_survey.sh [BUILD_FOLDER [SECONDS...]]   (default build/; run
# scripts/build first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
source "$here/bench_common.sh"
build=${1:-build}
shift $(($# > 0 ? 1 : 0))
lengths=("$@")
((${#lengths[@]} > 0)) || lengths=(60 20 4)
cli=$build/src/app/tovalin-cli
survey=$build/bench/tovalin_picture_survey_bench
require_built "$cli"
require_built "$survey"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

interlaced_clip() {  # seconds
  local clip=$build/bench-clips/progressive_in_50i_$1s.mts
  mkdir -p "$build/bench-clips"
  if [[ ! -s $clip ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$1" \
      -vf setfield=tff -c:v libx264 -preset veryfast -profile:v high -b:v 12M -g 12 \
      -flags +ildct+ilme -x264-params tff=1 -f mpegts -mpegts_m2ts_mode 1 "$clip.partial" >&2
    mv "$clip.partial" "$clip"
  fi
  echo "$clip"
}

cpu_seconds() {  # COMMAND...: the CPU seconds (user and system) of one run
  /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.2f\n", $1 + $2 }' "$work/time"
}

printf '%-6s %12s %10s %9s %10s %9s %9s\n' clip "convert s" "survey s" "survey %" "idet s" \
  "idet %" "both %"
for seconds in "${lengths[@]}"; do
  clip=$(interlaced_clip "$seconds")
  rm -rf "$work/out" && mkdir "$work/out"
  convert=$(cpu_seconds "$cli" --preset "MP4 H.264 Full HD" --fps source --threads 1 \
    --output-dir "$work/out" "$clip")
  # The survey times itself, without opening the recording for its duration as the
  # conversion does anyway, and then idet on the luma of a hundred pictures without decoding
  # them: the least of three runs each, idet's a picture times the clip's 25 a second.
  runs=$(for run in 1 2 3; do "$survey" "$clip" 2>/dev/null | tail -2 | paste -sd' '; done)
  surveyed=$(cut -d' ' -f1 <<<"$runs" | sort -n | head -1)
  checked=$(cut -d' ' -f2 <<<"$runs" | sort -n | head -1)
  awk -v c="${seconds}s" -v t="$convert" -v s="$surveyed" -v i="$checked" -v n="$seconds" 'BEGIN {
    idet = i * 25 * n
    printf "%-6s %12.2f %10.2f %8.1f%% %10.2f %8.1f%% %8.1f%%\n", c, t, s, 100 * s / t, idet,
      100 * idet / t, 100 * (s + idet) / t }'
done
