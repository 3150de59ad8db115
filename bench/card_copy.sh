#!/usr/bin/env bash
# How fast tovalin-cli --copy-card copies and verifies a card, against `cp -a` of the same card
# to the same disk with each file then flushed (without it, cp ends when the bytes are in
# memory, not on the disk). The page cache is dropped before each run where the machine
# allows it (as root, with /proc/sys/vm/drop_caches writable); elsewhere the script says so,
# and the card is then read from memory by both. Each is run ROUNDS times, taking turns, and
# its quickest run counts; the CPU time of each is shown beside it. The target is a copy at
# 0.9 times cp's speed or better.
# The card: an XAVC S-like layout with clips of random bytes (nothing compresses them).
# Usage: [ROUNDS=3] bench/card_copy.sh [BUILD_DIR] [CARD_MEGABYTES] [WORK_DIR]
#   (default: build, 4000, a folder under the build folder, so on the build's disk)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
card_megabytes=${2:-4000}
cmake --build "$build_dir" --target tovalin-cli >/dev/null
# TOVALIN_CLI: another build of tovalin-cli to measure, an earlier one for a before and after.
cli=${TOVALIN_CLI:-$build_dir/src/app/tovalin-cli}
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

# The programs themselves are read in again after the drop (tovalin-cli's libraries are some
# 200 MB, cp's a few): what is measured is the copying, not the starting.
drop_cache() {
  sync
  if [[ -w /proc/sys/vm/drop_caches ]] && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then
    cp --version >/dev/null
    "$cli" --version >/dev/null
    return 0
  fi
  echo "note: the page cache cannot be dropped here; the card is read from memory" >&2
}

# Runs a command; prints its wall seconds and the CPU seconds it used (user and system).
timed() {
  local started ended
  : >"$work/errors.txt"
  started=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$work/cpu.txt" "$@" >/dev/null 2>>"$work/errors.txt" ||
    { cat "$work/errors.txt" >&2; exit 1; }
  ended=$(date +%s.%N)
  awk -v a="$started" -v b="$ended" '{ printf "%.2f %.2f\n", b - a, $1 + $2 }' "$work/cpu.txt"
}

# Each file flushed as tovalin-cli flushes its copy's, rather than `sync` of every disk: other
# programs' writing would then count against cp.
cp_and_flush() {
  cp -a "$1" "$2" && find "$2" -type f -exec sync -- {} +
}
export -f cp_and_flush

# Taking turns, each a few times, keeping each one's quickest: on a machine that others share,
# the quickest run is the one least slowed by them.
rounds=${ROUNDS:-3}
best_cp=
best_tovalin=
for ((round = 1; round <= rounds; round++)); do
  drop_cache
  cp_run=$(timed bash -c 'cp_and_flush "$1" "$2"' _ "$card" "$work/cp-copy")
  rm -rf "$work/cp-copy"
  drop_cache
  tovalin_run=$(timed "$cli" --copy-card "$card" "$work/tovalin-copy")
  (cd "$work/tovalin-copy/"*/ && sha256sum --check --quiet SHA256SUMS)
  rm -rf "$work/tovalin-copy"
  echo "round $round: cp -a $cp_run, tovalin-cli $tovalin_run (wall and CPU seconds)"
  if [[ -z $best_cp ]] || awk -v a="${cp_run%% *}" -v b="${best_cp%% *}" 'BEGIN { exit !(a < b) }'; then
    best_cp=$cp_run
  fi
  if [[ -z $best_tovalin ]] ||
    awk -v a="${tovalin_run%% *}" -v b="${best_tovalin%% *}" 'BEGIN { exit !(a < b) }'; then
    best_tovalin=$tovalin_run
  fi
done

awk -v mb="$card_megabytes" -v cp="${best_cp%% *}" -v cp_cpu="${best_cp##* }" \
  -v tv="${best_tovalin%% *}" -v tv_cpu="${best_tovalin##* }" 'BEGIN {
  printf "cp -a + flush:           %6.2f s  %7.1f MB/s  (CPU %.2f s)\n", cp, mb / cp, cp_cpu
  printf "tovalin-cli --copy-card: %6.2f s  %7.1f MB/s  (CPU %.2f s; copied, read back, verified)\n", tv, mb / tv, tv_cpu
  printf "speed against cp -a:     %.2f (target 0.9 or more)\n", cp / tv
}'
