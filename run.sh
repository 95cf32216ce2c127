#!/usr/bin/env bash
# Installs what is missing, builds, and starts the server window (headless without a display).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ketra_install_deps
cmake --preset release >/dev/null
cmake --build --preset release
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running headless." >&2
  exec build/release/src/app/ketra-server --headless "$@"
fi
exec build/release/src/app/ketra-server "$@"
