#!/bin/sh
# Stand-in for the engine in the front end's tests: it answers through the
# same files, console lines and exit statuses as the engine.
#   FAKE_ENGINE_MODE     ok (default), fatal, failure, nomarker, crash, slow
#   FAKE_ENGINE_RESULTS  results file to hand back as VELTRASOM_OUT.csv
# What it was given (control file and converted files) is kept in seen/.
set -u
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
printf '\n\n Program VELTRASOM :\n\n' > "$log"
case $mode in
  fatal)
    # A stop on the input: its reason is the last thing in the log.
    printf '\n No metric selected for Uncertainty assessment\n   \n' >> "$log"
    exit 1 ;;
  failure)
    # The engine's report of a value it cannot read: the file, the line
    # and the text in single quotes, on the console and after an empty
    # line at the end of the log.
    report="mondrake: VELTRASOM_OBS.csv line 3: 'abc' is not a number"
    echo "$report" >&2
    printf '\n%s\n' "$report" >> "$log"
    exit 2 ;;
  nomarker)
    rm -f VELTRASOM.ERR
    exit 0 ;;
  crash)
    kill -SEGV $$ ;;
  slow)
    sleep 30 ;;
esac
for k in 1 2 3; do
  printf '\n Sample    %d : %-40s : Overall class : good \n' "$k" "Site $k"
  printf ' Sample    %d : %-40s : Overall class : good \n' "$k" "Site $k" >> "$log"
done
if [ -n "${FAKE_ENGINE_RESULTS:-}" ]; then
  cp "$FAKE_ENGINE_RESULTS" VELTRASOM_OUT.csv
else
  printf 'Site,Status\nSite 1,good \n' > VELTRASOM_OUT.csv
fi
echo 0 > VELTRASOM.ERR
printf '\n\n End of program VELTRASOM\n' >> "$log"
rm -f VELTRASOM_METSPEC.csv VELTRASOM_OBS.csv VELTRASOM_EZERO.csv VELTRASOM_EONE.csv VELTRASOM_CORR.csv
exit 0
