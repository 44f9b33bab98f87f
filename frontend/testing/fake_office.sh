#!/bin/sh
# Stand-in for the spreadsheet program in the front end's tests: after
# FAKE_OFFICE_DELAY seconds (default 1) it "converts" each file by copying
# it into the --outdir folder: as <name>.fods for flat OpenDocument (the
# tests' workbooks are flat OpenDocument already), else as
# <name>-Sheet1.csv, as the real program names a sheet it exports.
set -u
sleep "${FAKE_OFFICE_DELAY:-1}"
outdir=
ext=-Sheet1.csv
while [ $# -gt 0 ]; do
  case $1 in
    --outdir) outdir=$2; shift 2 ;;
    --convert-to) case $2 in fods*) ext=.fods ;; esac; shift 2 ;;
    -*) shift ;;
    *) base=$(basename "$1"); cp "$1" "$outdir/${base%.*}$ext"; shift ;;
  esac
done
exit 0
