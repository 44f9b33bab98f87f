#!/usr/bin/env bash
# The front end's peak memory against the number of samples: analyses of
# 25 metrics (4 of them indices) and few simulations from .csv workbooks,
# 300 synthetic samples repeated side by side under their own names up to
# each size, run by `veltrasom --batch` with the .xlsx results workbook and
# the tidy table (and a class change table of one pair per 300 samples).
# Prints one row for bench/RESULTS.md per size: the peak memory of the run
# (/usr/bin/time's maximum resident set: that of the largest process of the
# run, the front end, whose engines stay far below it), and that of writing
# the results workbook with its Change sheet alone from the run's results
# file (veltrasom_results_workbook, as a run writes it), against the 256 MiB
# target.
# Usage: bench/memory_bench.sh [BUILD_DIR] [SAMPLES ...]   (default 3000 30000 100000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(3000 30000 100000)
cmake --build "$build" --target gen_run veltrasom mondrake veltrasom_results_workbook >/dev/null
work=$(mktemp -d /tmp/veltrasom-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT
metrics=21 indices=4 sims=${SIMS:-10}
"$build/bench/gen_run" --out "$work/base" --shape typical --metrics $metrics --indices $indices \
  --samples 300 --sims $sims >/dev/null

# The 300 samples `copies` times side by side, each copy under its own
# names; a file of one value per metric (code 2 or 3) as it is.
widen() {
  awk -F, -v copies="$2" '
    NR == 1 {
      printf "%s", $1
      for (c = 1; c <= copies; c++) for (k = 2; k <= NF; k++) printf ",%s_%d", $k, c
      printf "\n"; next }
    index($0, ",") == 0 { print; next }
    { printf "%s", $1
      for (c = 1; c <= copies; c++) for (k = 2; k <= NF; k++) printf ",%s", $k
      printf "\n" }' "$1"
}

echo "| samples | results file MiB | run wall s | run peak MiB | workbook alone s | workbook alone peak MiB | target MiB |"
echo "|---|---|---|---|---|---|---|"
for samples in "${sizes[@]}"; do
  copies=$(((samples + 299) / 300))
  data="$work/data-$samples" here="$work/here-$samples"
  mkdir -p "$data" "$here"
  cp "$work/base/VELTRASOM_METSPEC.csv" "$data/metspec.csv"
  cp "$work/base/VELTRASOM_CORR.csv" "$data/corr.csv"
  widen "$work/base/VELTRASOM_OBS.csv" $copies > "$data/obs.csv"
  for e in EZERO EONE; do
    f="$work/base/VELTRASOM_$e.csv" lower=$(echo $e | tr 'A-Z' 'a-z')
    if [ "$(head -c 1 "$f")" = 1 ]; then widen "$f" $copies > "$data/$lower.csv"; else cp "$f" "$data/$lower.csv"; fi
  done
  # One pair of samples per copy: its first sample against its last.
  {
    echo "earlier,later,label"
    for ((c = 1; c <= copies; c++)); do
      first=$(head -1 "$data/obs.csv" | cut -d, -f2 | sed "s/_1\$/_$c/")
      last=$(head -1 "$data/obs.csv" | awk -F, '{ print $301 }' | sed "s/_1\$/_$c/")
      echo "$first,$last,copy $c"
    done
  } > "$data/pairs.csv"
  /usr/bin/time -f '%e %M' -o "$work/time" "$build/engine/run/veltrasom" --batch --dir "$here" \
    --metspec "$data/metspec.csv" --obs "$data/obs.csv" --ezero "$data/ezero.csv" \
    --eone "$data/eone.csv" --corr "$data/corr.csv" --out "$data/results.xlsx" \
    --log "$data/run.log" --tidy "$data/tidy.csv" --compare "$data/pairs.csv" > "$work/out.txt" ||
    { cat "$work/out.txt"; exit 1; }
  read -r wall rss < "$work/time"
  results=$(grep -l 'Site/Waterbody Identifier' "$here"/*.csv | head -1)
  /usr/bin/time -f '%e %M' -o "$work/time" "$build/frontend/results/veltrasom_results_workbook" \
    "$results" "$work/alone.xlsx" "$data/pairs.csv"
  read -r alone_wall alone_rss < "$work/time"
  awk -v samples=$((copies * 300)) -v size="$(stat -c %s "$results")" -v wall="$wall" -v rss="$rss" \
    -v alone_wall="$alone_wall" -v alone_rss="$alone_rss" 'BEGIN {
    printf "| %d | %.0f | %.0f | %.0f | %.0f | %.0f | 256 |\n", samples, size / 1048576, wall,
      rss / 1024, alone_wall, alone_rss / 1024 }'
  rm -f "$work/alone.xlsx"
  rm -rf "$data" "$here"
done
