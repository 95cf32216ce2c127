#!/usr/bin/env bash
# Usage: packaging/check-fresh-install.sh PACKAGE.deb      (as root: it uses chroot)
#
# Makes a fresh, minimal Debian 12 (mmdebstrap, variant apt: only the essential packages and
# apt), installs the package there with 'apt-get install', which must pull every dependency from
# Debian, and runs the installed programs there with run-installed-programs.sh.
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# No mirror named: mmdebstrap then uses Debian's own, with the updates and security suites.
mmdebstrap --variant=apt --quiet \
  --customize-hook="copy-in $deb $here/run-installed-programs.sh /tmp" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$(basename "$deb")" \
  --customize-hook='chroot "$1" bash /tmp/run-installed-programs.sh /usr/bin' \
  bookworm "$scratch/root" >"$scratch/log" 2>&1 || {
  tail -n 60 "$scratch/log" >&2  # apt's and the programs' last words
  exit 1
}
grep '^the server ' "$scratch/log"
