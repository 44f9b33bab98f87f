#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build;
# the engine's tests again under the address and undefined-behaviour
# sanitizers; the two-thread sample loop's tests under the thread
# sanitizer; a short run of each fuzz target; and the Debian package,
# installed, run on the example and removed again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j2
# The pieces of a large analysis through a real single-node Slurm cluster.
bash "$root/scripts/slurm-test.sh" "$root/build"
bash "$root/scripts/build.sh" "$root/build-sanitize" -DMONDRAKE_SANITIZE=ON -DMONDRAKE_FRONTEND=OFF
ctest --test-dir "$root/build-sanitize" --output-on-failure -j2
# The deviate stream and the correlated error run on two threads: the
# engine's tests and golden runs again under the thread sanitizer.
bash "$root/scripts/build.sh" "$root/build-tsan" -DMONDRAKE_TSAN=ON -DMONDRAKE_FRONTEND=OFF
ctest --test-dir "$root/build-tsan" --output-on-failure -j2
# Fuzz smoke: each fuzz target for 20 seconds (clang with libFuzzer, its own
# build folder); any crash, hang or sanitizer report fails the run.
bash "$root/fuzz/run.sh" 20
bash "$root/scripts/package.sh" "$root/build-package"
