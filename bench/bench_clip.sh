# Sourced by the benchmarks: bench_clip BUILD_FOLDER prints the path of a 20 s 1080p25
# camcorder-like clip (H.264 High, AC-3 5.1), made once and kept in the build folder.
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
