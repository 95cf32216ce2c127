#!/usr/bin/env bash
# Builds the Debian packages with ./package.sh (libketra2, libketra-dev, python3-ketra,
# ketra-tools, ketra-msg-server: packaging/package-names.sh) and checks them the way a user meets them:
#   - apt can install them from Debian's packages alone, even on a system that has nothing yet,
#     and ketra-tools with the library alone pulls in no Qt library;
#   - each depends on libketra2 of its own version, and holds its own files: the library; the
#     headers, the link, the pkg-config and CMake files, the section 3 pages, the guide, the
#     protocol and the examples; the Python module; ketra-send, ketra-monitor and their pages;
#     the server, its manual page, the menu entry and both icons. Every file that
#     `cmake --install` installs is in one of them, and each has the changelog, whose latest
#     entry and the pages name the packages' version;
#   - the menu entry passes desktop-file-validate and names the installed program and icon;
#   - the manual pages render without warnings, and lintian finds no error or warning;
#   - unpacked into a scratch root, the programs run (packaging/run-installed-programs.sh), and
#     a C and a C++ client built with pkg-config and the Python module talk to the server
#     (packaging/run-sdk-clients.sh);
#   - installed with apt-get on a fresh Debian 12, all of that works there too
#     (check-fresh-install.sh).
# Usage: packaging/check-deb.sh [BUILD_DIR]   (passed on to package.sh; default build/package)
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
. packaging/package-names.sh
lib=$ketra_library_package
ketra_packages=("${ketra_package_check_packages[@]}")
ketra_install_deps
mapfile -t debs < <(./package.sh "$@")
declare -A deb_of  # package name -> its .deb
for file in "${debs[@]}"; do
  deb_of[$(dpkg-deb --field "$file" Package)]=$file
  echo "package: $file"
done
packages=("${ketra_debian_packages[@]}")
for package in "${packages[@]}"; do
  [ -n "${deb_of[$package]:-}" ] || { echo "FAILED: package.sh built no $package" >&2; exit 1; }
done
deb=${deb_of[ketra-msg-server]}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
for file in "${debs[@]}"; do dpkg-deb -x "$file" "$root"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# apt resolves the packages against Debian's lists twice: on this system, and as if nothing were
# installed at all (an empty dpkg status), which is what a fresh system needs to pull in.
installable() {
  local status=$1 out package
  out=$(apt-get install --simulate -o Dir::State::status="$status" "${debs[@]}" 2>&1) || {
    echo "$out" >&2
    return 1
  }
  for package in "${packages[@]}"; do
    grep -q "^Inst $package " <<<"$out" || return 1
  done
}
fresh_install_pulls() {  # fresh_install_pulls PACKAGE: installing ours on nothing brings it in
  local out  # whole, before grep: a grep -q that stops early would break the pipe
  out=$(apt-get install --simulate -o Dir::State::status="$scratch/empty-status" "${debs[@]}" 2>/dev/null)
  grep -q "^Inst $1 " <<<"$out"
}
if ! apt-cache show libc6 >/dev/null 2>&1 || [ -z "$(apt-cache policy libc6 | awk '/Candidate/ { print $2 }')" ]; then
  apt-get update -qq  # a machine that never read Debian's lists cannot resolve anything
fi
: >"$scratch/empty-status"
check "apt can install the packages on this system" installable /var/lib/dpkg/status
check "apt can install the packages on a system with nothing installed" installable "$scratch/empty-status"
check "on such a system apt pulls in Qt's widgets library" fresh_install_pulls libqt6widgets6
check "on such a system apt pulls in python3" fresh_install_pulls python3
tools_alone_pull_no_qt() {  # the library and ketra-tools alone, on nothing: no Qt among what comes
  local out
  out=$(apt-get install --simulate -o Dir::State::status="$scratch/empty-status" \
    "${deb_of[$lib]}" "${deb_of[ketra-tools]}" 2>&1) || { echo "$out" >&2; return 1; }
  grep -q "^Inst ketra-tools " <<<"$out" || return 1
  ! grep "^Inst libqt" <<<"$out" >&2
}
check "on such a system ketra-tools with $lib alone pulls in no Qt library" tools_alone_pull_no_qt

version=$(dpkg-deb --field "$deb" Version)
depends_on() {  # depends_on PACKAGE DEPENDENCY...: each stands in PACKAGE's Depends, as written
  local depends item
  depends=$(dpkg-deb --field "${deb_of[$1]}" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ *$//')
  shift
  for item in "$@"; do
    grep -qxF "$item" <<<"$depends" || grep -qx "$item (.*)" <<<"$depends" || {
      echo "Depends has no $item: $depends" >&2
      return 1
    }
  done
}
check "ketra-msg-server depends on Qt, the C and C++ libraries, $lib and ketra-tools $version" depends_on \
  ketra-msg-server libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 "$lib (= $version)" \
  "ketra-tools (= $version)"
check "ketra-tools depends on the C and C++ libraries and $lib $version" depends_on ketra-tools \
  libc6 libstdc++6 "$lib (= $version)"
depends_on_no_qt() {
  local depends
  depends=$(dpkg-deb --field "${deb_of[$1]}" Depends)
  ! grep -i "qt" <<<"$depends" >&2
}
check "ketra-tools depends on no Qt library" depends_on_no_qt ketra-tools
check "$lib depends on the C and C++ libraries" depends_on "$lib" libc6 libstdc++6
check "libketra-dev depends on $lib $version" depends_on libketra-dev "$lib (= $version)"
check "python3-ketra depends on python3 and $lib $version" depends_on python3-ketra python3 \
  "$lib (= $version)"
check "python3-ketra is for every architecture" test "$(dpkg-deb --field "${deb_of[python3-ketra]}" Architecture)" = all

holds() {  # holds PACKAGE PATH: the package has a non-empty file (or a link to one) at /PATH
  local listing  # whole, before grep: a grep -q that stops early would break the pipe (pipefail)
  listing=$(dpkg-deb --contents "${deb_of[$1]}" | awk '{ print $6 }')
  grep -qxF "./$2" <<<"$listing" && test -s "$root/$2"
}
man3_pages=()
for source in docs/man/*.3; do
  [ -e "$source" ] && man3_pages+=("usr/share/man/man3/$(basename "$source").gz")
done
examples=()
while IFS= read -r source; do
  examples+=("usr/share/doc/libketra-dev/$source")
done < <(find examples -type f | sort)
declare -A files_of=(
  [$lib]="usr/lib/$multiarch/libketra.so.2"
  [libketra-dev]="usr/include/ketra/ketra.h usr/include/ketra/numbers.h usr/lib/$multiarch/libketra.so
                  usr/lib/$multiarch/pkgconfig/ketra.pc usr/lib/$multiarch/cmake/Ketra/KetraConfig.cmake
                  ${man3_pages[*]} usr/share/doc/libketra-dev/sdk.md usr/share/doc/libketra-dev/porting.md
                  usr/share/doc/libketra-dev/protocol.md
                  ${examples[*]}"
  [python3-ketra]="usr/lib/python3/dist-packages/ketra/__init__.py"
  [ketra-tools]="usr/bin/ketra-send usr/bin/ketra-monitor
                 usr/share/man/man1/ketra-send.1.gz usr/share/man/man1/ketra-monitor.1.gz"
  [ketra-msg-server]="usr/bin/ketra-server usr/share/man/man1/ketra-server.1.gz
                      usr/share/applications/ketra-server.desktop
                      usr/share/icons/hicolor/32x32/apps/ketra-server.png
                      usr/share/icons/hicolor/128x128/apps/ketra-server.png"
)
for package in "${packages[@]}"; do
  for path in ${files_of[$package]} usr/share/doc/$package/changelog.gz; do
    check "$package holds /$path" holds "$package" "$path"
  done
done

# A file installed without one of the components would silently be in no package.
every_installed_file_is_packaged() {
  local build=${1:-build/package} installed packaged missing
  DESTDIR=$scratch/installed cmake --install "$build" --prefix /usr >/dev/null
  installed=$(cd "$scratch/installed" && find . ! -type d | sort)
  packaged=$(for file in "${debs[@]}"; do dpkg-deb --contents "$file"; done | awk '$1 !~ /^d/ { print $6 }' | sort)
  missing=$(comm -23 <(echo "$installed") <(echo "$packaged"))
  [ -z "$missing" ] || { echo "installed but in no package:"$'\n'"$missing" >&2; return 1; }
}
check "every file 'cmake --install' installs is in one of the packages" every_installed_file_is_packaged "$@"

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

check "packaging/changelog's latest entry is version $version" \
  test "$(dpkg-parsechangelog -l packaging/changelog -S Version)" = "$version"
carries_version() { grep -q "^\.TH .* \"Ketra Msg Server $version\"" <<<"$(zcat "$1")"; }
for page in ketra-server ketra-send ketra-monitor; do
  check "man $page names version $version" carries_version "$root/usr/share/man/man1/$page.1.gz"
done

renders_cleanly() {  # from the top of its manual, as man reads it, so that a ".so man3/PAGE.3" link is followed
  local warnings
  warnings=$(cd "$(dirname "$1")/.." && LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$(basename "$(dirname "$1")")/$(basename "$1")" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings" >&2; return 1; }
}
for page in ketra-server ketra-send ketra-monitor; do
  check "man $page renders without warnings" renders_cleanly "$root/usr/share/man/man1/$page.1.gz"
done

for page in "${man3_pages[@]}"; do
  check "man $(basename "$page" .gz) renders without warnings" renders_cleanly "$root/$page"
done

if command -v lintian >/dev/null; then
  # The project has not chosen a licence yet, so there is no copyright file to ship.
  check "lintian finds no error or warning" \
    lintian --fail-on error,warning --suppress-tags no-copyright-file "${debs[@]}"
fi

# The unpacked files, found where they lie: the library by the loader, the module by python3,
# the .pc file by pkg-config (it names its folders relative to itself).
unpacked() {
  LD_LIBRARY_PATH=$root/usr/lib/$multiarch PYTHONPATH=$root/usr/lib/python3/dist-packages \
    PKG_CONFIG_PATH=$root/usr/lib/$multiarch/pkgconfig "$@"
}
check "the unpacked programs run: ketra-send --help, ketra-server --headless serving ketra-send, ketra-monitor watching it" \
  unpacked packaging/run-installed-programs.sh "$root/usr/bin"
check "a C and a C++ client built with pkg-config and the Python module, unpacked, are counted by the server" \
  unpacked packaging/run-sdk-clients.sh "$root/usr/bin" packaging/sdk-client.c examples/client.py \
  packaging/sdk-client.cpp

# A real 'apt-get install' on a fresh Debian 12 (built with mmdebstrap) needs root for chroot.
if [ "$(id -u)" -eq 0 ]; then
  check "a fresh Debian 12 installs the packages with apt-get, runs the programs and builds and runs clients" \
    packaging/check-fresh-install.sh "${debs[@]}"
else
  echo "skipped: the install on a fresh Debian 12 (it needs root)"
fi

echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
