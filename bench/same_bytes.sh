#!/usr/bin/env bash
# Converts the test clips into every format with tovalin-cli, on one thread and on every core,
# and keeps a checksum of each result; run again on changed code, it says which results are no
# longer the same bytes. The clips: progressive, interlaced, two recordings joined, pulldown,
# LPCM and AAC sound, no sound, damaged sound, and one carrying the camera's date.
# Usage: bench/same_bytes.sh record|compare SUMS [BUILD_FOLDER]
#   record   writes SUMS (one line per result: clip, format, threads, SHA-256)
#   compare  converts again and compares with SUMS; exits 1 when any result differs
set -euo pipefail
mode=${1:?record or compare}
sums=${2:?a checksum file}
build=$(cd "${3:-build}" && pwd)
cli=$build/src/app/tovalin-cli
clips=$build/clips
[[ -x $cli && -d $clips ]] || { echo "build Tovalin and its test clips first" >&2; exit 2; }

sources=(avchd.mts interlaced.m2ts joined.mts pulldown_24_in_60i.mts flash_beep_lpcm.m2ts
  flash_beep_aac.mts silent.mts damaged_sound.mts dated.mts)
formats=(Avi FLV MP4 "MP4 H.264" MPG1 MPG2 WMV "MKV (original)" "MP4 (original)" "MP4 H.265" "MKV AV1")
thread_counts=(1 all)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert_all() {
  local source format threads result thread_option
  for source in "${sources[@]}"; do
    for format in "${formats[@]}"; do
      for threads in "${thread_counts[@]}"; do
        rm -rf "$work/out" && mkdir "$work/out"
        thread_option=(--threads "$threads")
        [[ $threads == all ]] && thread_option=()
        if result=$("$cli" --format "$format" "${thread_option[@]}" --output-dir "$work/out" \
          "$clips/$source" 2>/dev/null); then
          printf '%s|%s|%s|%s\n' "$source" "$format" "$threads" \
            "$(sha256sum <"$result" | cut -d' ' -f1)"
        else
          printf '%s|%s|%s|failed\n' "$source" "$format" "$threads"
        fi
      done
    done
  done
}

case $mode in
  record)
    convert_all >"$sums"
    echo "$(wc -l <"$sums") results recorded in $sums"
    ;;
  compare)
    convert_all >"$work/now"
    differing=$(diff "$sums" "$work/now" | grep -c '^>' || true)
    diff "$sums" "$work/now" | grep '^>' | cut -d'|' -f1-3 | sed 's/^> /differs: /' || true
    echo "$(($(wc -l <"$sums") - differing)) of $(wc -l <"$sums") results the same bytes"
    [[ $differing == 0 ]]
    ;;
  *)
    echo "record or compare, not $mode" >&2
    exit 2
    ;;
esac
