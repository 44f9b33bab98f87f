#!/usr/bin/env bash
# The whole-analysis benchmark: 3000 samples x 20 metrics x 10000
# simulations from .csv workbooks, run by `veltrasom --batch` in ten pieces
# with --jobs = cores.  Prints one row for bench/RESULTS.md: wall time
# against the pieces' engine CPU time spread over the cores (target at most
# 1.15 x plus the conversion), and the largest peak memory of one process
# against the piece's store (4 bytes per slot and simulation) + 64 MiB.
# Usage: bench/analysis_bench.sh [BUILD_DIR]   (a RelWithDebInfo or Release build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target gen_run veltrasom mondrake >/dev/null
work=$(mktemp -d /tmp/veltrasom-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
metrics=20 indices=5 sims=10000 copies=10 cores=$(nproc)
"$build/bench/gen_run" --out "$work/base" --shape typical --metrics $metrics --indices $indices \
  --samples 300 --sims $sims >/dev/null
mkdir -p "$work/data" "$work/here"
# Ten copies of the 300 samples side by side, each under its own names.
widen() {
  awk -F, -v copies=$copies -v header_from="$2" 'BEGIN { OFS = "," }
    NR == 1 && header_from {
      line = $1
      for (c = 1; c <= copies; c++) for (k = 2; k <= NF; k++) line = line "," $k "_" c
      print line; next }
    index($0, ",") == 0 { print; next }
    { line = $1
      for (c = 1; c <= copies; c++) for (k = 2; k <= NF; k++) line = line "," $k
      print line }' "$1"
}
cp "$work/base/VELTRASOM_METSPEC.csv" "$work/data/metspec.csv"
cp "$work/base/VELTRASOM_CORR.csv" "$work/data/corr.csv"
widen "$work/base/VELTRASOM_OBS.csv" 1 > "$work/data/obs.csv"
for e in EZERO EONE; do
  f="$work/base/VELTRASOM_$e.csv"; lower=$(echo $e | tr 'A-Z' 'a-z')
  if [ "$(head -c 1 "$f")" = 1 ]; then widen "$f" 1 > "$work/data/$lower.csv"; else cp "$f" "$work/data/$lower.csv"; fi
done
samples=$(($(head -1 "$work/data/obs.csv" | tr -cd , | wc -c)))

TIMEFORMAT=%R
/usr/bin/time -f '%e %U %S %M' -o "$work/time" "$build/engine/run/veltrasom" --batch --dir "$work/here" \
  --metspec "$work/data/metspec.csv" --obs "$work/data/obs.csv" --ezero "$work/data/ezero.csv" \
  --eone "$work/data/eone.csv" --corr "$work/data/corr.csv" --out "$work/data/results.xlsx" \
  --log "$work/data/run.log" --jobs "$cores" > "$work/out.txt"
read -r wall user sys rss < "$work/time"
pieces=$(grep -c '^Piece' "$work/data/run.log")
# One piece alone, for its own peak memory: the pieces as --prepare writes
# them, the first run by hand under /usr/bin/time.
mkdir -p "$work/prep"
"$build/engine/run/veltrasom" --batch --dir "$work/prep" \
  --metspec "$work/data/metspec.csv" --obs "$work/data/obs.csv" --ezero "$work/data/ezero.csv" \
  --eone "$work/data/eone.csv" --corr "$work/data/corr.csv" --out "$work/data/prep.xlsx" \
  --log "$work/data/prep.log" --prepare "$work/pieces" > /dev/null
(cd "$work/pieces/piece-1" && /usr/bin/time -f '%M' -o "$work/piece-time" "$build/engine/run/mondrake" > /dev/null)
piece_rss=$(cat "$work/piece-time")
slots=$((metrics + indices))
awk -v wall="$wall" -v cpu="$(echo "$user + $sys" | bc)" -v cores="$cores" -v rss="$rss" \
  -v slots=$slots -v sims=$sims -v samples="$samples" -v pieces="$pieces" -v piece_rss="$piece_rss" \
  -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  floor = cpu / cores; limit = 4 * slots * sims / 1048576 + 64
  printf "| %d x %d x %d | %d | %d | %.1f | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f | %s |\n",
    samples, slots, sims, pieces, cores, wall, cpu, floor, wall / floor, rss / 1024, piece_rss / 1024, limit, load }'
