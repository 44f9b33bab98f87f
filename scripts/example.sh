#!/usr/bin/env bash
# Installs what is missing, builds the two programs, and runs the example
# assessment from its workbooks in a fresh folder out/river-invertebrates
# (the example itself stays clean).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# Only the two programs the example runs (the front end builds the engine
# first): the tests are for scripts/test.sh, which builds everything in the
# same folder.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMONDRAKE_WERROR=ON >/dev/null
cmake --build "$root/build" --target mondrake veltrasom
run="$root/out/river-invertebrates"
rm -rf "$run"
mkdir -p "$run"
# The workbooks and their control file; the engine's own files of the
# example stay in its engine-inputs folder.
find "$root/examples/river-invertebrates" -maxdepth 1 -type f -exec cp -t "$run" {} +
# The front end converts the workbooks, starts the engine, waits for it and
# writes the results workbook; it prints where the workbook and the log are.
"$root/build/engine/run/veltrasom" --batch --dir "$run"
