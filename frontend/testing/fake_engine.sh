#!/bin/sh
# Stand-in for the engine in the front end's tests: it answers through the
# same files, console lines and exit statuses as the engine.
#   FAKE_ENGINE_MODE     ok (default), fatal, failure, nomarker, crash, slow,
#                        stall (stops for good in the middle of the second sample)
#   FAKE_ENGINE_RESULTS  results file to hand back as VELTRASOM_OUT.csv
#   FAKE_ENGINE_WRITES   a file it writes while it runs, holding FAKE_ENGINE_WRITES_TEXT
#                        (another program's lock file that appears during a run)
# What it was given (control file and converted files) is kept in seen/.
# Its console lines and reports are the engine's own, taken from the
# engine's golden runs (which the engine's tests check byte for byte).
set -u
golden=$(cd "$(dirname "$0")/../.." && pwd)/engine
mode=${FAKE_ENGINE_MODE:-ok}
echo 1 > VELTRASOM.ERR
if [ ! -f VELTRASOM.INP ]; then
  echo "mondrake: cannot open input file VELTRASOM.INP: No such file or directory" >&2
  exit 2
fi
lines=$(wc -l < VELTRASOM.INP)
if [ "$lines" -lt 8 ]; then
  echo "mondrake: control file VELTRASOM.INP has $lines lines; it needs 8" >&2
  exit 2
fi
log=$(sed -n 8p VELTRASOM.INP)
rm -rf seen && mkdir seen && cp VELTRASOM.INP seen/
for f in VELTRASOM_METSPEC.csv VELTRASOM_OBS.csv VELTRASOM_EZERO.csv VELTRASOM_EONE.csv VELTRASOM_CORR.csv; do
  if [ ! -f "$f" ]; then
    echo "mondrake: cannot open input file $f: No such file or directory" >&2
    exit 2
  fi
  cp "$f" seen/
done
printf '\n\n Program VELTRASOM :\n\n Number of simulations required =  1000\n\n' > "$log"
case $mode in
  fatal)
    # A stop on the input: its reason is the last thing in the log.
    printf '\n No metric selected for Uncertainty assessment\n   \n' >> "$log"
    exit 1 ;;
  failure)
    # The engine's report of a value it cannot read: the file, the line
    # and the text in single quotes, on the console and after an empty
    # line at the end of the log, with the engine's exit status.
    failed=$golden/input/testdata/unreadable-value/expected
    cat "$failed/.stderr" >&2
    tail -n 2 "$failed/run.log" >> "$log"
    exit "$(cat "$failed/.status")" ;;
  nomarker)
    rm -f VELTRASOM.ERR
    exit 0 ;;
  crash)
    kill -SEGV $$ ;;
  slow)
    sleep 30 ;;
esac
# The progress of a sample as the engine writes it (an empty line, then the
# line, CR LF ended), for samples "Site 1" to "Site 3".
progress=$(sed -n '1,2p' "$golden/run/testdata/normal-end/expected/.stdout")
for k in 1 2 3; do
  if [ "$mode" = stall ] && [ "$k" = 2 ]; then
    printf ' Sample    2 : Si' >> "$log"
    sleep 30
  fi
  printf '%s\n' "$progress" | sed "s/Sample    1 : Site A/Sample    $k : Site $k/"
  printf '%s\n' "$progress" | sed -n "2s/Sample    1 : Site A/Sample    $k : Site $k/p" | tr -d '\r' >> "$log"
done
if [ -n "${FAKE_ENGINE_RESULTS:-}" ]; then
  cp "$FAKE_ENGINE_RESULTS" VELTRASOM_OUT.csv
else
  printf 'Site,Status\nSite 1,good \n' > VELTRASOM_OUT.csv
fi
if [ -n "${FAKE_ENGINE_WRITES:-}" ]; then
  printf '%s' "${FAKE_ENGINE_WRITES_TEXT:-}" > "$FAKE_ENGINE_WRITES"
fi
echo 0 > VELTRASOM.ERR
printf '\n\n End of program VELTRASOM\n' >> "$log"
rm -f VELTRASOM_METSPEC.csv VELTRASOM_OBS.csv VELTRASOM_EZERO.csv VELTRASOM_EONE.csv VELTRASOM_CORR.csv
exit 0
