#!/usr/bin/env bash
# A card converted as one batch by tovalin-cli, against the stock ffmpeg tool converting its
# files one after the other with the same deinterlacer (bwdif, a picture per frame), scaler
# (bicubic to 1280x720) and encoder settings. Two generated cards of 1080i50 H.264 with AC-3
# sound, as a camcorder writes them: six 3 s recordings ("six") and two 60 s ones ("two").
# The two commands run in turn, RUNS times each (default 3), and the medians are printed:
# wall-clock and CPU seconds, peak memory, and the ratio ours / stock of each pair's wall and
# CPU time. Formats: h264 (MP4 H.264), h265 (MP4 H.265 at --speed fast, the stock tool at
# -preset veryfast), avi, mkv-original (the stock tool with -c copy).
# Usage: [RUNS=N] bench/card_batch.sh [BUILD_FOLDER [CARD [FORMAT...]]]
#   (default build/, both cards, every format; on two cores the whole run takes about an hour)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
build=${1:-build}
cards=(${2:-six two})
shift $(($# > 2 ? 2 : $#))
picked=("$@")
((${#picked[@]})) || picked=(h264 h265 avi mkv-original)
runs=${RUNS:-3}
cli=$build/src/app/tovalin-cli
[[ -x $cli ]] || { echo "build first: scripts/build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_card NAME COUNT SECONDS: COUNT interlaced recordings of SECONDS each, kept in the build
# folder once made.
make_card() {
  local folder=$build/bench-clips/card_$1 index clip
  mkdir -p "$folder"
  for ((index = 1; index <= $2; index++)); do
    clip=$folder/0000$index.MTS
    [[ -s $clip ]] && continue
    ffmpeg -nostdin -v error -y -f lavfi \
      -i "testsrc2=size=1920x1080:rate=50:duration=$3,noise=alls=8:allf=t,tinterlace=interleave_top,fieldorder=tff" \
      -f lavfi -i "sine=frequency=$((400 + 100 * index)):sample_rate=48000:duration=$3" \
      -pix_fmt yuv420p -c:v libx264 -preset veryfast -profile:v high -b:v 15M -g 12 \
      -flags +ildct+ilme \
      -x264-params tff=1 -c:a ac3 -ac 2 -b:a 256k -f mpegts -mpegts_m2ts_mode 1 "$clip.partial"
    mv "$clip.partial" "$clip"
  done
  echo "$folder"
}

# The stock tool's arguments for one file of a format, beyond its input and output.
stock_arguments() {
  local picture=(-vf "bwdif=mode=send_frame,scale=1280:720:flags=bicubic" -r 25 -aspect 16:9)
  case $1 in
    h264) printf '%s\n' "${picture[@]}" -c:v libx264 -b:v 4000k -maxrate 9000k -minrate 0 \
      -bufsize 1835008 -g 15 -preset medium -pix_fmt yuv420p -c:a aac -ar 44100 -ac 2 -b:a 128k \
      -movflags +faststart ;;
    h265) printf '%s\n' "${picture[@]}" -c:v libx265 -preset veryfast -pix_fmt yuv420p \
      -tag:v hvc1 -c:a aac -ar 44100 -ac 2 -b:a 128k -movflags +faststart ;;
    avi) printf '%s\n' "${picture[@]}" -c:v msmpeg4v2 -b:v 4000k -maxrate 9000k -minrate 0 \
      -bufsize 1835008 -g 15 -c:a libmp3lame -ar 44100 -ac 2 -b:a 128k ;;
    mkv-original) printf '%s\n' -c copy ;;
  esac
}

ours_arguments() {
  case $1 in
    h264 | avi) printf '%s\n' --format "$1" --size 1280x720 --video-bitrate 4000 --audio-bitrate 128 ;;
    h265) printf '%s\n' --format h265 --size 1280x720 --audio-bitrate 128 --speed fast ;;
    mkv-original) printf '%s\n' --format mkv-original ;;
  esac
}

extension() { [[ $1 == avi ]] && echo avi || { [[ $1 == mkv-original ]] && echo mkv || echo mp4; }; }

# timed FILE COMMAND...: appends "wall cpu peak_kb" of one run to FILE.
timed() {
  local into=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$work/time" >>"$into"
}


printf '%-5s %-12s %8s %8s %6s | %8s %8s %6s | %8s %8s\n' card format "wall s" "stock s" ratio \
  "CPU s" "stock s" ratio "peak MB" "stock MB"
for card in "${cards[@]}"; do
  case $card in
    six) folder=$(make_card six 6 3) ;;
    two) folder=$(make_card two 2 60) ;;
    *) echo "unknown card: $card (six or two)" >&2; exit 2 ;;
  esac
  clips=("$folder"/*.MTS)
  [[ -s ${clips[-1]} ]] || { echo "the card could not be made" >&2; exit 1; }
  for format in "${picked[@]}"; do
    mapfile -t ours < <(ours_arguments "$format")
    mapfile -t stock < <(stock_arguments "$format")
    printf -v stock_loop 'for clip in "$@"; do ffmpeg -nostdin -v error -y -i "$clip" %s "$0/$(basename "$clip" .MTS).%s" || exit 1; done' \
      "$(printf '%q ' "${stock[@]}")" "$(extension "$format")"
    rm -f "$work"/ours.runs "$work"/stock.runs
    for ((run = 0; run < runs; run++)); do
      rm -rf "$work/ours" "$work/stock" && mkdir "$work/ours" "$work/stock"
      timed "$work/ours.runs" "$cli" "${ours[@]}" --output-dir "$work/ours" "${clips[@]}"
      timed "$work/stock.runs" bash -c "$stock_loop" "$work/stock" "${clips[@]}"
    done
    paste -d' ' "$work/ours.runs" "$work/stock.runs" | awk -v card="$card" -v format="$format" '
      { ow[NR] = $1; oc[NR] = $2; ok[NR] = $3; sw[NR] = $4; sc[NR] = $5; sk[NR] = $6
        rw[NR] = $1 / $4; rc[NR] = $2 / $5 }
      function med(a, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
      END { printf "%-5s %-12s %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %8d %8d\n", card, format,
        med(ow, NR), med(sw, NR), med(rw, NR), med(oc, NR), med(sc, NR), med(rc, NR),
        med(ok, NR) / 1024, med(sk, NR) / 1024 }'
  done
done
