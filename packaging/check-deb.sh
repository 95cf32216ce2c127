#!/usr/bin/env bash
# Builds the Debian package with ./package.sh and checks it the way a user meets it:
#   - apt can install it from Debian's packages alone, even on a system that has nothing yet;
#   - it holds the programs, the manual pages, the menu entry, both icons and the changelog,
#     whose latest entry and the pages name the package's version;
#   - the menu entry passes desktop-file-validate and names the installed program and icon;
#   - the manual pages render without warnings, and lintian finds no error or warning;
#   - unpacked into a scratch root, its programs run (packaging/run-installed-programs.sh);
#   - installed with apt-get on a fresh Debian 12, they run there too (check-fresh-install.sh).
# Usage: packaging/check-deb.sh [BUILD_DIR]   (passed on to package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
check() {  # check WHAT COMMAND...: runs COMMAND, reports WHAT as passed or failed
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what" >&2
    failed=$((failed + 1))
  fi
}

. scripts/deps.sh
ketra_packages=("${ketra_package_check_packages[@]}")
ketra_install_deps
deb=$(./package.sh "$@" | tail -n 1)
echo "package: $deb"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# apt resolves the package against Debian's lists twice: on this system, and as if nothing were
# installed at all (an empty dpkg status), which is what a fresh system needs to pull in.
installable() {
  local status=$1 out
  out=$(apt-get install --simulate -o Dir::State::status="$status" "$deb" 2>&1) || {
    echo "$out" >&2
    return 1
  }
  grep -q '^Inst ketra-msg-server ' <<<"$out"
}
fresh_install_pulls_qt() {
  local out  # whole, before grep: a grep -q that stops early would break the pipe
  out=$(apt-get install --simulate -o Dir::State::status="$scratch/empty-status" "$deb" 2>/dev/null)
  grep -q '^Inst libqt6widgets6 ' <<<"$out"
}
if ! apt-cache show libc6 >/dev/null 2>&1 || [ -z "$(apt-cache policy libc6 | awk '/Candidate/ { print $2 }')" ]; then
  apt-get update -qq  # a machine that never read Debian's lists cannot resolve anything
fi
: >"$scratch/empty-status"
check "apt can install the package on this system" installable /var/lib/dpkg/status
check "apt can install the package on a system with nothing installed" installable "$scratch/empty-status"
check "on such a system apt pulls in Qt's widgets library" fresh_install_pulls_qt

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
depends_on() { grep -qxF "$1" <<<"$depends_names"; }
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  check "Depends names $library" depends_on "$library"
done

for path in usr/bin/ketra-server usr/bin/ketra-send \
            usr/share/man/man1/ketra-server.1.gz usr/share/man/man1/ketra-send.1.gz \
            usr/share/applications/ketra-server.desktop \
            usr/share/icons/hicolor/32x32/apps/ketra-server.png \
            usr/share/icons/hicolor/128x128/apps/ketra-server.png \
            usr/share/doc/ketra-msg-server/changelog.gz; do
  check "the package holds /$path" test -s "$root/$path"
done

desktop=$root/usr/share/applications/ketra-server.desktop
entry() { sed -n "s/^$1=//p" "$desktop"; }
check "desktop-file-validate accepts the menu entry" desktop-file-validate "$desktop"
check "the menu entry is called Ketra Msg Server" test "$(entry Name)" = "Ketra Msg Server"
check "the menu entry starts the installed program" test -x "$root/usr/bin/$(entry Exec)"
check "the menu entry's icon is installed" test -s "$root/usr/share/icons/hicolor/32x32/apps/$(entry Icon).png"
same_picture() {  # the 128x128 icon scaled back down is the 32x32 one, pixel for pixel
  local differing
  differing=$(convert "$root/usr/share/icons/hicolor/128x128/apps/ketra-server.png" -filter point \
    -resize 32x32 png:- | compare -metric AE "$root/usr/share/icons/hicolor/32x32/apps/ketra-server.png" png:- null: 2>&1) || true
  [ "$differing" = 0 ]
}
check "the 128x128 icon is the 32x32 picture enlarged" same_picture

version=$(dpkg-deb --field "$deb" Version)
check "packaging/changelog's latest entry is version $version" \
  test "$(dpkg-parsechangelog -l packaging/changelog -S Version)" = "$version"
carries_version() { grep -q "^\.TH .* \"Ketra Msg Server $version\"" <<<"$(zcat "$1")"; }
for page in ketra-server ketra-send; do
  check "man $page names version $version" carries_version "$root/usr/share/man/man1/$page.1.gz"
done

renders_cleanly() {
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings" >&2; return 1; }
}
for page in ketra-server ketra-send; do
  check "man $page renders without warnings" renders_cleanly "$root/usr/share/man/man1/$page.1.gz"
done

if command -v lintian >/dev/null; then
  # The project has not chosen a licence yet, so there is no copyright file to ship.
  check "lintian finds no error or warning" \
    lintian --fail-on error,warning --suppress-tags no-copyright-file "$deb"
fi

check "the unpacked programs run: ketra-send --help, ketra-server --headless serving ketra-send" \
  packaging/run-installed-programs.sh "$root/usr/bin"

# A real 'apt-get install' on a fresh Debian 12 (built with mmdebstrap) needs root for chroot.
if [ "$(id -u)" -eq 0 ]; then
  check "a fresh Debian 12 installs the package with apt-get and runs its programs" \
    packaging/check-fresh-install.sh "$deb"
else
  echo "skipped: the install on a fresh Debian 12 (it needs root)"
fi

echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
