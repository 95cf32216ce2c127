#!/usr/bin/env bash
# Builds the Debian package of ketra-server and ketra-send and prints its path on the last line.
# Usage: ./package.sh [BUILD_DIR]   (default build/package; the folder is configured for packaging)
# Install it with: sudo apt-get install ./build/package/ketra-msg-server_*.deb
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ketra_packages+=("${ketra_package_packages[@]}")
ketra_install_deps
build=${1:-build/package}
# Only what is installed gets built: no tests, no benchmarks. Warnings do not stop a package build
# (KETRA_WERROR off): a newer compiler's new warning must not break a good release.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DKETRA_BUILD_BENCH=OFF -DKETRA_BUILD_GUI=ON -DKETRA_WERROR=OFF >/dev/null
cmake --build "$build"  # CMAKE_BUILD_PARALLEL_LEVEL limits the jobs
rm -f "$build"/ketra-msg-server_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$(realpath "$build")"/ketra-msg-server_*.deb
