#!/usr/bin/env bash
# Makes the date workbooks of both date systems and the three formats from
# dates-1900.fods and dates-1904.fods (same typed numbers, other null date).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for format in xlsx ods xls; do
  soffice -env:UserInstallation="file://$profile" --headless --convert-to "$format" \
    --outdir "$here" "$here/dates-1900.fods" "$here/dates-1904.fods"
done
