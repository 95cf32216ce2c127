#!/usr/bin/env bash
# Usage: packaging/check-fresh-install.sh PACKAGE.deb...      (as root: it uses chroot)
#
# Makes a fresh, minimal Debian 12 (mmdebstrap, variant apt: only the essential packages and
# apt) and installs the packages there with 'apt-get install', which must pull every dependency
# from Debian: first the library, ketra-tools and python3-ketra alone, which must bring no Qt
# library, and ketra-send talks to a Python window there (run-tools-without-server.sh); then the
# others, together with a C compiler and pkg-config, and there runs the installed programs
# (run-installed-programs.sh) and a C client, a C++ client and the Python example against the server
# (run-sdk-clients.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/package-names.sh"
debs=()
names=()
without_server=()  # the packages that need no Qt
for deb in "$@"; do
  debs+=("$(realpath "$deb")")
  names+=("/tmp/$(basename "$deb")")
  case $(dpkg-deb --field "$deb" Package) in
    "$ketra_library_package" | ketra-tools | python3-ketra) without_server+=("/tmp/$(basename "$deb")") ;;
  esac
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# No mirror named: mmdebstrap then uses Debian's own, with the updates and security suites.
mmdebstrap --variant=apt --quiet \
  --customize-hook="copy-in ${debs[*]} $here/headless-server.sh $here/run-installed-programs.sh $here/run-sdk-clients.sh $here/run-tools-without-server.sh $here/sdk-client.c $here/sdk-client.cpp $here/../examples/client.py $here/../examples/receiver.py /tmp" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q ${without_server[*]}" \
  --customize-hook='chroot "$1" bash /tmp/run-tools-without-server.sh /usr/bin /tmp/receiver.py' \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q ${names[*]} gcc g++ libc6-dev pkgconf" \
  --customize-hook='chroot "$1" bash /tmp/run-installed-programs.sh /usr/bin' \
  --customize-hook='chroot "$1" bash /tmp/run-sdk-clients.sh /usr/bin /tmp/sdk-client.c /tmp/client.py /tmp/sdk-client.cpp' \
  bookworm "$scratch/root" >"$scratch/log" 2>&1 || {
  tail -n 60 "$scratch/log" >&2  # apt's and the programs' last words
  exit 1
}
grep '^the tools \|^the server \|^the C client \|^the C++ client \|^the Python client ' "$scratch/log"
