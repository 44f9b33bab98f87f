#!/usr/bin/env bash
# speed_bench.sh: the engine against the random-number floor in one go, at
# the typical and maximal shapes, with the machine's load recorded all the
# while, for bench/RESULTS.md:
#   - two threads (run_bench.sh: the engine as it starts, one thread per
#     core, against the floor),
#   - one core and two analyses at once (busy_bench.sh),
#   - the bytes of 1, 2, 3 and 8 threads (thread_bytes.sh), against REF
#     too when it names an engine binary built before a change.
# Every figure goes to stdout; nothing is written into RESULTS.md.  The
# load average (1, 5 and 15 minutes) is sampled every 10 s; its lowest and
# highest 1-minute values are printed at the end.
#
# Usage: bench/speed_bench.sh [BUILD_DIR]   (default: build-perf)
# Environment: RUNS=3, SHAPES="typical maximal", SIMS=N, REF=PATH
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$(dirname "$here")/build-perf}" && pwd)"
export RUNS="${RUNS:-3}" SHAPES="${SHAPES:-typical maximal}"

loads="$(mktemp /tmp/mondrake-load.XXXXXX)"
(while :; do echo "$(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" >>"$loads"; sleep 10; done) &
sampler=$!
trap 'kill "$sampler" 2>/dev/null || true; rm -f "$loads"' EXIT

echo "## $(date -u '+%Y-%m-%d %H:%M') UTC, $(nproc) cores, build $build"
echo
echo "### Two threads (the engine as it starts) against the floor"
OUT=- "$here/run_bench.sh" "$build"
echo
echo "### One core, and two analyses at once"
OUT=- "$here/busy_bench.sh" "$build"
echo
echo "### The bytes of 1, 2, 3 and 8 threads"
"$here/thread_bytes.sh" "$build"
echo
kill "$sampler" 2>/dev/null || true
echo "### Load average during the run (1, 5, 15 min; every 10 s)"
awk '{print "- " $0}' "$loads"
awk 'NR == 1 {lo = hi = $2} {if ($2 < lo) lo = $2; if ($2 > hi) hi = $2}
     END {printf "\n1-minute load from %s to %s\n", lo, hi}' "$loads"
