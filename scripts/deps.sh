#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages a script needs; quiet and quick when they are all
# there already. Sourced by run.sh, test.sh, package.sh, packaging/check-deb.sh, bench/scripts/run.sh
# and fuzz/run.sh: each puts the sets it needs into ketra_packages (the build set by default) and
# calls ketra_install_deps.
set -euo pipefail

# To build and run the programs.
ketra_build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libcli11-dev
)
# To build and run the test suite: GoogleTest, the window under Xvfb with its screenshots, and
# pytest for the Python module.
ketra_test_packages=(
  libgtest-dev xvfb xauth x11-apps libx11-dev imagemagick fonts-dejavu-core python3-pytest
  # the examples that receive inside GLib's and libuv's event loops
  libglib2.0-dev libuv1-dev
)
# To build the Debian package (dpkg-shlibdeps finds its dependencies).
ketra_package_packages=(dpkg-dev)
# To check the package: its menu entry, manual pages, lintian, and a fresh Debian 12 to install on.
ketra_package_check_packages=(
  dpkg-dev desktop-file-utils lintian groff-base man-db mmdebstrap
)

ketra_packages=("${ketra_build_packages[@]}")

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
