#!/usr/bin/env bash
# Builds the Debian package from a Release build, installs it with apt-get,
# runs the installed example through the installed front end, and removes
# the package again.  Leaves the package in build-package/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The compiler and linker flags of Debian's own packages, with every
# hardening feature (fortified functions, relocations read-only and bound
# at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/mondrake_*.deb | head -n 1)
echo "package: $deb"

if dpkg-query -W -f='${Status}' mondrake 2>/dev/null | grep -q "install ok installed"; then
  echo "package: mondrake is installed already; not touching it" >&2
  exit 1
fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y mondrake >/dev/null' EXIT

veltrasom --version
# The manual pages and the user guide where the Guide sheet of the templates
# points.
test -s /usr/share/man/man1/veltrasom.1.gz && test -s /usr/share/man/man1/mondrake.1.gz
if command -v man >/dev/null; then man -w veltrasom mondrake >/dev/null; fi
test -s /usr/share/doc/mondrake/user-guide.html
run=$(mktemp -d)
find /usr/share/doc/mondrake/examples/river-invertebrates -maxdepth 1 -type f -exec cp -t "$run" {} +
veltrasom --batch --dir "$run"
test -s "$run/river-results.xlsx"
rm -rf "$run"

trap - EXIT
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y mondrake >/dev/null
hash -r  # the shell remembers where it found the programs
if command -v mondrake >/dev/null || command -v veltrasom >/dev/null; then
  echo "package: the programs are still on PATH after apt-get remove" >&2
  exit 1
fi
echo "package: installed, ran the example, removed"
