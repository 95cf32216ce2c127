#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages the build and the tests need; quiet and quick
# when they are all there already. Sourced by run.sh and test.sh.
set -euo pipefail

ketra_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps libx11-dev imagemagick fonts-dejavu-core
  dpkg-dev desktop-file-utils lintian groff-base man-db mmdebstrap
)

ketra_install_deps() {
  local missing=()
  for p in "${ketra_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}
