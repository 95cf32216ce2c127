#!/usr/bin/env bash
# Installs what building and running need, builds the two programs, and starts the server window
# (headless without a display). The test and packaging tools are test.sh's business.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ketra_install_deps
# A first configure leaves the tests out, since GoogleTest may not be installed; test.sh turns
# them on, and from then on they stay.
testing=()
[ -f build/release/CMakeCache.txt ] || testing=(-DBUILD_TESTING=OFF)
cmake --preset release "${testing[@]}" >/dev/null
cmake --build --preset release --target ketra-server ketra-send
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running headless." >&2
  exec build/release/src/app/ketra-server --headless "$@"
fi
exec build/release/src/app/ketra-server "$@"
