#!/usr/bin/env bash
# How long the AC-3 to WAV step takes for one hour of camcorder sound: 448 kbit/s 5.1 AC-3 at
# 48 kHz, decoded on one core. The target is under 20 seconds.
# Usage: bench/ac3_wav.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
cmake --build "$build_dir" --target tovalin_ac3_wav_bench
bench="$build_dir/bench/tovalin_ac3_wav_bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A minute of tones over noise in all six channels, so that the encoder spends its bits the
# way real sound makes it; bare AC-3 frames joined end to end are still one valid stream.
minute_source="aevalsrc=0.2*sin(2*PI*440*t)+0.05*(random(0)-0.5)|0.2*sin(2*PI*550*t)+0.05*(random(1)-0.5)|0.2*sin(2*PI*660*t)+0.05*(random(2)-0.5)|0.1*sin(2*PI*60*t)|0.2*sin(2*PI*770*t)+0.05*(random(3)-0.5)|0.2*sin(2*PI*880*t)+0.05*(random(4)-0.5):s=48000:c=5.1"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "$minute_source" -t 60 \
  -c:a ac3 -b:a 448k -f ac3 "$work/minute.ac3"
for _ in $(seq 60); do cat "$work/minute.ac3"; done >"$work/hour.ac3"
echo "input: $(du -h "$work/hour.ac3" | cut -f1) of AC-3 5.1 448 kbit/s" >&2

one_core=()
command -v taskset >/dev/null && one_core=(taskset -c 0)
"${one_core[@]}" "$bench" "$work/hour.ac3" "$work/hour.wav" >"$work/printed.txt"
ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,duration -of compact \
  "$work/hour.wav" >&2
