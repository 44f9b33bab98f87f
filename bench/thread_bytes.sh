#!/usr/bin/env bash
# thread_bytes.sh: the engine's outputs on 1, 2, 3 and 8 threads, compared
# byte for byte with each other and, when REF names another engine binary
# (say, one built before a change), with that engine's on one thread.
#
# For every shape it writes the run directory once (gen_run, seeded), runs
# the engine in a fresh copy for every thread count and compares every file
# the runs leave (results, log, run marker) and their console output.
# Prints one line per shape and thread count; exits 1 at the first
# difference.
#
# Usage: bench/thread_bytes.sh [BUILD_DIR]   (default: build-perf)
# Environment:
#   SHAPES="typical maximal reading"
#   SIMS=N            override the shapes' number of simulations
#   THREADS="1 2 3 8"
#   REF=PATH          an engine binary to compare against
#   EXAMPLE=DIR       also compare a run directory of your own (its input files)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$(cd "${1:-$root/build-perf}" && pwd)"
shapes="${SHAPES:-typical maximal reading}"
threads="${THREADS:-1 2 3 8}"
gen="$build/bench/gen_run"
engine="$build/engine/run/mondrake"
for p in "$gen" "$engine"; do
  [[ -x "$p" ]] || { echo "thread_bytes: $p is missing; build gen_run and mondrake" >&2; exit 2; }
done

work="$(mktemp -d /tmp/mondrake-bytes.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Runs program $3 with MONDRAKE_THREADS=$2 in a fresh copy of run
# directory $1, into $work/out-$4.
run_copy() {
  local dir="$1" n="$2" prog="$3" tag="$4"
  rm -rf "$work/out-$tag"
  cp -r "$dir" "$work/out-$tag"
  (cd "$work/out-$tag" && MONDRAKE_THREADS="$n" "$prog" >.console-out 2>.console-err) || true
}

same() {
  if diff -r -q "$work/out-$1" "$work/out-$2" >/dev/null; then
    return 0
  fi
  diff -r -q "$work/out-$1" "$work/out-$2" >&2 || true
  return 1
}

check_dir() {
  local name="$1" dir="$2"
  local first=""
  if [[ -n "${REF:-}" ]]; then
    run_copy "$dir" 1 "$REF" ref
    first=ref
  fi
  for n in $threads; do
    run_copy "$dir" "$n" "$engine" "t$n"
    local files bytes
    files="$(find "$work/out-t$n" -type f | wc -l)"
    bytes="$(find "$work/out-t$n" -type f -exec cat {} + | wc -c)"
    if [[ -z "$first" ]]; then
      first="t$n"
      echo "$name: $n threads: $files files, $bytes bytes (the reference)"
      continue
    fi
    if same "$first" "t$n"; then
      echo "$name: $n threads: $files files, $bytes bytes, identical to $first"
    else
      echo "$name: $n threads: DIFFERENT from $first" >&2
      exit 1
    fi
  done
}

shape_sims() {
  case "$1" in typical) echo 100000 ;; maximal) echo 20000 ;; reading) echo 100 ;; esac
}

for shape in $shapes; do
  sims="${SIMS:-$(shape_sims "$shape")}"
  "$gen" --out "$work/$shape" --shape "$shape" --sims "$sims" >/dev/null 2>&1
  check_dir "$shape (N = $sims)" "$work/$shape"
done
if [[ -n "${EXAMPLE:-}" ]]; then
  check_dir "$(basename "$EXAMPLE")" "$EXAMPLE"
fi
