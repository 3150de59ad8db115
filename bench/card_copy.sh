#!/usr/bin/env bash
# How fast tovalin-cli --copy-card copies and verifies a card, against `cp -a` of the same card
# to the same disk followed by `sync` (without it, cp ends when the bytes are in memory, not on
# the disk). The page cache is dropped before each run where the machine allows it (as root,
# with /proc/sys/vm/drop_caches writable); elsewhere the script says so, and the card is then
# read from memory by both. The target is a copy at 0.9 times cp's speed or better.
# The card: an XAVC S-like layout with clips of random bytes (nothing compresses them).
# Usage: bench/card_copy.sh [BUILD_DIR] [CARD_MEGABYTES] [WORK_DIR]
#   (default: build, 4000, a folder under the build folder, so on the build's disk)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
card_megabytes=${2:-4000}
cmake --build "$build_dir" --target tovalin-cli >/dev/null
cli="$build_dir/src/app/tovalin-cli"
work=$(mktemp -d "${3:-$build_dir}/card-copy-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Clips of 500 MB at most, as a camera writes a few long shots and many short ones; a
# sidecar beside each.
card=$work/card
mkdir -p "$card/PRIVATE/M4ROOT/CLIP" "$card/PRIVATE/M4ROOT/THMBNL" "$card/DCIM/100MSDCF"
left=$card_megabytes
clip=1
while ((left > 0)); do
  size=$((left < 500 ? left : 500))
  name=$(printf 'C%04d' "$clip")
  head -c "$((size << 20))" /dev/urandom >"$card/PRIVATE/M4ROOT/CLIP/$name.MP4"
  printf '<NonRealTimeMeta><CreationDate value="2024-06-01T10:%02d:00+02:00"/></NonRealTimeMeta>\n' \
    "$((clip % 60))" >"$card/PRIVATE/M4ROOT/CLIP/${name}M01.XML"
  head -c 8000 /dev/urandom >"$card/PRIVATE/M4ROOT/THMBNL/${name}T01.JPG"
  left=$((left - size))
  clip=$((clip + 1))
done
echo "card: $card_megabytes MB in $((clip - 1)) clips, under $work"

drop_cache() {
  sync
  if [[ -w /proc/sys/vm/drop_caches ]] && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then
    return 0
  fi
  echo "note: the page cache cannot be dropped here; the card is read from memory" >&2
}

seconds() {
  local started ended
  started=$(date +%s.%N)
  "$@" >/dev/null 2>>"$work/errors.txt" || { cat "$work/errors.txt" >&2; exit 1; }
  ended=$(date +%s.%N)
  awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f", b - a }'
}

drop_cache
cp_seconds=$(seconds bash -c 'cp -a "$1" "$2" && sync' _ "$card" "$work/cp-copy")
rm -rf "$work/cp-copy"
drop_cache
tovalin_seconds=$(seconds "$cli" --copy-card "$card" "$work/tovalin-copy")
(cd "$work/tovalin-copy/"*/ && sha256sum --check --quiet SHA256SUMS)

awk -v mb="$card_megabytes" -v cp="$cp_seconds" -v tv="$tovalin_seconds" 'BEGIN {
  printf "cp -a + sync:          %6.2f s  %7.1f MB/s\n", cp, mb / cp
  printf "tovalin-cli --copy-card: %4.2f s  %7.1f MB/s (copied, read back and verified)\n", tv, mb / tv
  printf "speed against cp -a:   %.2f (target 0.9 or more)\n", cp / tv
}'
