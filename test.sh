#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; ctest's summary comes last.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ketra_install_deps
cmake --preset release >/dev/null
cmake --build --preset release
exec ctest --preset release "$@"
