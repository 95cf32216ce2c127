#!/usr/bin/env bash
# Installs what is missing (the build, the test and the packaging tools), builds, and runs the
# whole test suite; ctest's summary comes last.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ketra_packages+=("${ketra_test_packages[@]}" "${ketra_package_check_packages[@]}")
ketra_install_deps
cmake --preset release -DBUILD_TESTING=ON >/dev/null
cmake --build --preset release
exec ctest --preset release "$@"
