#!/usr/bin/env bash
# busy_bench.sh: the engine against the random-number floor when every core
# is busy, written as a second table into bench/RESULTS.md.
#
#   one core     the engine and the floor each pinned to the same single
#                core (taskset): the engine finds one core in its affinity
#                and draws on one thread
#   two at once  two engines started together against two floors started
#                together, on a two-core machine: every core busy.  Once
#                with the engines as they start by themselves, once with
#                MONDRAKE_THREADS=1, as the front end starts its pieces
#
# Usage: bench/busy_bench.sh [BUILD_DIR]   (default: build-perf)
# Environment: RUNS=3, SHAPES="typical maximal", SIMS=N, OUT=FILE ("-": stdout)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-perf}"
runs="${RUNS:-3}"
shapes="${SHAPES:-typical maximal}"
out="${OUT:-$here/RESULTS.md}"
gen="$build/bench/gen_run"
floor="$build/bench/floor"
engine="$build/engine/run/mondrake"
for p in "$gen" "$floor" "$engine"; do
  [[ -x "$p" ]] || { echo "busy_bench: $p is missing; build gen_run, floor and mondrake" >&2; exit 2; }
done
command -v taskset >/dev/null || { echo "busy_bench: needs taskset (util-linux)" >&2; exit 2; }

work="$(mktemp -d /tmp/mondrake-busy.XXXXXX)"
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
now() { date +%s.%N; }

# Wall seconds of COUNT copies of a program started together, each in a
# fresh copy of run directory DIR; extra arguments go before the program
# (env settings, taskset).
together() {
  local dir="$1" count="$2"; shift 2
  local k pids=()
  for ((k = 1; k <= count; ++k)); do
    rm -rf "$work/run$k"; cp -r "$dir" "$work/run$k"
  done
  local t0; t0="$(now)"
  for ((k = 1; k <= count; ++k)); do
    (cd "$work/run$k" && "$@" >/dev/null 2>&1) & pids+=("$!")
  done
  for p in "${pids[@]}"; do wait "$p" || { echo "busy_bench: a run failed in $dir" >&2; exit 1; }; done
  awk -v a="$t0" -v b="$(now)" 'BEGIN {printf "%.2f\n", b - a}'
}

shape_sims() { case "$1" in typical) echo 100000 ;; maximal) echo 20000 ;; esac; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }

rows=()
for shape in $shapes; do
  sims="${SIMS:-$(shape_sims "$shape")}"
  dir="$work/$shape"
  "$gen" --out "$dir" --shape "$shape" --sims "$sims" >/dev/null 2>&1
  declare -a e1=() f1=() e2=() e2s=() f2=()
  for ((k = 1; k <= runs; ++k)); do
    e1+=("$(together "$dir" 1 taskset -c 0 "$engine")")
    f1+=("$(together "$dir" 1 taskset -c 0 "$floor")")
    e2+=("$(together "$dir" 2 "$engine")")
    e2s+=("$(together "$dir" 2 env MONDRAKE_THREADS=1 "$engine")")
    f2+=("$(together "$dir" 2 "$floor")")
  done
  me1="$(printf '%s\n' "${e1[@]}" | median)"; mf1="$(printf '%s\n' "${f1[@]}" | median)"
  me2="$(printf '%s\n' "${e2[@]}" | median)"; me2s="$(printf '%s\n' "${e2s[@]}" | median)"
  mf2="$(printf '%s\n' "${f2[@]}" | median)"
  echo "$shape: one core $me1 / $mf1; two at once $me2 ($me2s with one thread each) / $mf2" >&2
  rows+=("| $shape | $sims | $me1 | $mf1 | $(ratio "$me1" "$mf1") | $me2 | $me2s | $mf2 | $(ratio "$me2" "$mf2") | $(ratio "$me2s" "$mf2") |")
done

table() {
  echo "| shape | N | one core: engine (s) | floor (s) | engine / floor | two at once: engines (s) | engines, MONDRAKE_THREADS=1 (s) | floors (s) | engines / floors | with MONDRAKE_THREADS=1 |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "- $(nproc) cores; load average before: $load; $runs runs, median; $(date -u +%Y-%m-%d)"
}
load="$(cut -d' ' -f1-3 /proc/loadavg)"

if [[ "$out" == "-" ]]; then table; exit 0; fi
begin='<!-- busy table -->'
end='<!-- end of busy table -->'
{
  if grep -qx "$begin" "$out"; then
    sed -n "1,/^$begin\$/p" "$out"
  else
    cat "$out"; echo; echo "## When every core is busy"; echo; echo "$begin"
  fi
  echo; table; echo; echo "$end"
  if grep -qx "$end" "$out"; then sed -n "/^$end\$/,\$p" "$out" | tail -n +2; fi
} >"$work/results.md"
cp "$work/results.md" "$out"
echo "busy_bench: table written to $out" >&2
