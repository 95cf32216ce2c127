#!/usr/bin/env bash
# Builds the Debian packages and prints their paths, one a line, ketra-msg-server's last:
#   libketra2 (the library), libketra-dev (to build on it), python3-ketra (the Python module),
#   ketra-tools (ketra-send and ketra-monitor, no Qt) and ketra-msg-server (ketra-server).
#   Their names are in packaging/package-names.sh.
# Usage: ./package.sh [BUILD_DIR]   (default build/package; the folder is configured for packaging)
# Install them with: sudo apt-get install ./build/package/*.deb
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
. packaging/package-names.sh
ketra_packages+=("${ketra_package_packages[@]}")
ketra_install_deps
build=${1:-build/package}
# Only what is installed gets built: no tests, no benchmarks. Warnings do not stop a package build
# (KETRA_WERROR off): a newer compiler's new warning must not break a good release. The prefix
# /usr gives Debian's multiarch library folder, where the loader looks anyway (so no RUNPATH).
# The fault-injection seam of the test presets is left out of what ships.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DKETRA_BUILD_BENCH=OFF -DKETRA_BUILD_GUI=ON -DKETRA_WERROR=OFF -DKETRA_FAULT_INJECTION=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DKETRA_INSTALL_RPATH=OFF >/dev/null
cmake --build "$build" >&2  # CMAKE_BUILD_PARALLEL_LEVEL limits the jobs; stdout: the paths alone
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)
build=$(realpath "$build")
for package in "${ketra_debian_packages[@]}"; do
  ls "$build/${package}"_*.deb
done
