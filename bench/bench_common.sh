# Sourced by the benchmarks.

# bench_clip BUILD_FOLDER prints the path of a 20 s 1080p25 camcorder-like clip (H.264 High,
# AC-3 5.1), made once and kept in the build folder.
bench_clip() {
  local clips=$1/bench-clips
  local clip=$clips/camcorder_20s.mts
  mkdir -p "$clips"
  if [[ ! -s $clip ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=20" \
      -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t)|0.3*sin(2*PI*660*t)|0.1*sin(2*PI*60*t)|0.3*sin(2*PI*770*t)|0.3*sin(2*PI*880*t):s=48000:c=5.1" \
      -t 20 -c:v libx264 -preset veryfast -profile:v high -b:v 12M -g 12 -c:a ac3 -b:a 448k \
      -f mpegts -mpegts_m2ts_mode 1 "$clip.partial" >&2
    mv "$clip.partial" "$clip"
  fi
  echo "$clip"
}

# best_run BY OUTPUT COMMAND... prints the wall-clock seconds, the CPU seconds (user and
# system) and the peak kilobytes of one command: the best of three runs by wall-clock time
# (BY = wall) or by CPU time (BY = cpu), since a shared machine slows single runs by a fifth
# either way. OUTPUT is removed before each run, so that every run does the whole work (the
# engine never overwrites a file). Needs $work, a scratch folder.
best_run() {
  local field=$1 output=$2 best="" run
  shift 2
  [[ $field == wall ]] && field=1 || field=2
  for run in 1 2 3; do
    rm -f "$output"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    run=$(awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$work/time")
    if [[ -z $best ]] || awk -v a="$(cut -d' ' -f"$field" <<<"$run")" \
      -v b="$(cut -d' ' -f"$field" <<<"$best")" 'BEGIN { exit !(a < b) }'; then
      best=$run
    fi
  done
  echo "$best"
}

# measure OUTPUT COMMAND... prints the CPU seconds (steadier than the wall clock on a busy
# machine, and the same thing for single-threaded work) and the peak kilobytes of one command.
measure() {
  best_run cpu "$@" | cut -d' ' -f2-
}

# measure_wall OUTPUT COMMAND... prints the wall-clock seconds, CPU seconds and peak
# kilobytes of the run with the shortest wall-clock time.
measure_wall() {
  best_run wall "$@"
}

# bench_start BUILD_FOLDER [FORMAT...] sets what every clip benchmark needs: $build, $cli
# (ended on when it was not built), $work (a scratch folder removed at exit), $source_clip and
# $formats (the entries of all_formats named, or all). An unknown format name ends the
# benchmark.
bench_start() {
  build=${1:-build}
  shift $(($# > 0 ? 1 : 0))
  cli=$build/src/app/tovalin-cli
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  source_clip=$(bench_clip "$build")
  local picked
  picked=$(picked_formats "$@")
  mapfile -t formats <<<"$picked"
}

# require_built PROGRAM ends the benchmark unless PROGRAM was built.
require_built() {
  [[ -x $1 ]] || { echo "build first: scripts/build" >&2; exit 1; }
}

# The stock command's rate control for the clip benchmarks: what every Tovalin format uses
# (groups of 15 pictures, a 9 Mbit/s ceiling, the DVD buffer) at the benchmarks' 4000 kbit/s.
stock_rate_control=(-b:v 4000k -maxrate 9000k -minrate 0 -bufsize 1835008 -g 15)

# The formats a benchmark runs, as FORMAT:EXTENSION:VIDEO_CODEC:AUDIO_CODEC (the stock tool's
# codec names; "copy" keeps the sound as it is).
all_formats=(avi:avi:msmpeg4v2:libmp3lame flv:flv:flv:libmp3lame mp4:mp4:mpeg4:aac
  h264:mp4:libx264:aac mpg2:mpg:mpeg2video:copy wmv:wmv:wmv2:wmav2 mpg1:mpg:mpeg1video:mp2)

# picked_formats [FORMAT...] prints the entries of all_formats named, one a line, or every
# entry when none is named; an unknown name ends the benchmark.
picked_formats() {
  local entry name found
  [[ $# -eq 0 ]] && { printf '%s\n' "${all_formats[@]}"; return; }
  for name in "$@"; do
    found=""
    for entry in "${all_formats[@]}"; do
      [[ ${entry%%:*} == "$name" ]] && found=$entry
    done
    [[ -n $found ]] || { echo "unknown format: $name" >&2; exit 2; }
    echo "$found"
  done
}

# video_arguments FORMAT prints, one a line, what the stock tool needs for a format's picture
# beyond codec, size, rate and bit rate: x264's preset and 4:2:0 pictures for H.264.
video_arguments() {
  [[ $1 == h264 ]] && printf '%s\n' -preset medium -pix_fmt yuv420p
  return 0
}

# format_arguments FORMAT AUDIO_CODEC AUDIO_KBITS prints, one a line, the stock tool's
# arguments that make its output match a Tovalin format beyond the picture: the tag WMV asks
# for, the DVD muxer, the index first for H.264, and the sound (copied, or stereo 44.1 kHz at
# the rate given).
format_arguments() {
  local format=$1 audio_codec=$2 audio_kbits=$3
  case $format in
    wmv) printf '%s\n' -vtag WMV2 ;;
    mpg2) printf '%s\n' -f dvd ;;
    h264) printf '%s\n' -movflags +faststart ;;
  esac
  if [[ $audio_codec == copy ]]; then
    printf '%s\n' -c:a copy
  else
    printf '%s\n' -c:a "$audio_codec" -ar 44100 -ac 2 -b:a "${audio_kbits}k"
  fi
}

