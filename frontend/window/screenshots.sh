#!/bin/sh
# Regenerates the pictures of the window in docs/screenshots: at start,
# after a successful run on the river example and its results table; then
# the same on a laptop's screen at 150 %.  Needs xvfb-run.
#   frontend/screenshots.sh [BUILD_DIR]     (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" -j2 --target veltrasom_screenshots mondrake
engine=$(find "$build/engine" -type f -name mondrake -perm -u+x | head -n 1)
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/frontend/window/veltrasom_screenshots" "$root/docs/screenshots" "$engine" \
  "$root/examples/river-invertebrates"
# A laptop's 1366 x 768 screen at 150 %: the whole screen, the window on it.
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 1366x768x24" \
  "$build/frontend/window/veltrasom_screenshots" "$root/docs/screenshots" "$engine" \
  "$root/examples/river-invertebrates" laptop-150
