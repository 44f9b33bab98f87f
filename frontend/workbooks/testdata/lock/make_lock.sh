#!/usr/bin/env bash
# Makes .~lock.sample.ods# as LibreOffice (7.4.7.2, Debian 12) writes it:
# the spreadsheet program opens a workbook without a display and keeps it
# open, so its lock file stays beside it until the program is ended.  The
# record is "full name,user,host,date,profile;" with no line end; a fresh
# profile has no full name.  Made as root on the host "vm".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'a,b\n1,2\n' > "$work/sample.csv"
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to ods \
  --outdir "$work" "$work/sample.csv" > /dev/null
soffice -env:UserInstallation="file://$work/profile" --headless --norestore "$work/sample.ods" &
office=$!
for _ in $(seq 60); do [ -f "$work/.~lock.sample.ods#" ] && break; sleep 1; done
cp "$work/.~lock.sample.ods#" "$here/"
kill "$office"
