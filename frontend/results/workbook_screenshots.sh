#!/bin/sh
# Renders the sheets of the results workbook of the river example
# (Results, Summary, Chart, the Change sheet of two pairs of sites, the
# Overview and the Run sheet) to PDF and PNG in docs/workbook, and a page
# of the Results and the Overview as they print.  Needs
# LibreOffice (soffice) and pdftoppm (poppler-utils).
#   frontend/workbook_screenshots.sh [BUILD_DIR] [RESULTS.csv]
# Without RESULTS.csv, the example run's expected results are used.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
results=${2:-$root/engine/run/testdata/example/expected/VELTRASOM_OUT.csv}
out=$root/docs/workbook
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" -j2 --target veltrasom_results_workbook

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
printf 'earlier,later,label\nTarrow Headwaters,Tarrow Lowfield,down the Tarrow\nBrenn Upper,Brenn Lower,down the Brenn\n' \
  > "$work/pairs.csv"
# The run's folder as the example leaves it: the results beside the log,
# the control file and the workbooks it names, for the Run sheet.
run=$work/river-invertebrates
mkdir "$run"
cp "$results" "$run/VELTRASOM_OUT.csv"
cp "$(dirname "$results")/river.log" "$run/"
find "$root/examples/river-invertebrates" -maxdepth 1 -type f -exec cp -t "$run" {} +
"$build/frontend/results/veltrasom_results_workbook" "$run/VELTRASOM_OUT.csv" "$work/results.xlsx" \
  "$work/pairs.csv"
profile="-env:UserInstallation=file://$work/profile"

# Every sheet on a page of its own, the whole sheet on it: page 1 is
# Results, 2 Summary, 3 Chart, 4 Change, 5 Overview, 6 Run.
soffice "$profile" --headless --invisible --norestore \
  --convert-to 'pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}}' \
  --outdir "$work" "$work/results.xlsx" >/dev/null
cp "$work/results.pdf" "$out/results.pdf"

# The top left of each sheet, as a reader first sees it (the Overview is
# shown as it prints, below).
for item in 1:results 2:summary 3:chart 4:change 6:run; do
  page=${item%%:*}
  pdftoppm -png -singlefile -r 96 -f "$page" -l "$page" -x 0 -y 0 -W 1600 -H 1000 \
    "$work/results.pdf" "$out/${item#*:}"
done

# As printed with the workbook's own print setup: the third page of the
# Results sheet, one metric's block whole, with its name, the headings and
# the site names repeated, the input files in the header and the file name
# and page number in the footer.
mkdir "$work/print"
soffice "$profile" --headless --invisible --norestore --convert-to pdf \
  --outdir "$work/print" "$work/results.xlsx" >/dev/null
pdftoppm -png -singlefile -r 60 -f 3 -l 3 "$work/print/results.pdf" "$out/printed-page"
# The pages of each sheet, as the footers count them.
pages=$(pdfinfo "$work/print/results.pdf" | sed -n 's/^Pages: *//p')
for p in $(seq 1 "$pages"); do
  pdftotext -f "$p" -l "$p" "$work/print/results.pdf" - |
    grep -x -m1 'Results\|Summary\|Chart\|Change\|Overview\|Run' | sed "s/^/$p /"
done > "$work/print/sheets"
awk '{ print $2 }' "$work/print/sheets" | uniq -c
# The Overview as it prints: its one page.
overview=$(awk '$2 == "Overview" { print $1; exit }' "$work/print/sheets")
pdftoppm -png -singlefile -r 60 -f "$overview" -l "$overview" "$work/print/results.pdf" \
  "$out/overview"
pdfinfo "$work/print/results.pdf" | grep '^Page size'
ls -l "$out"
