#!/usr/bin/env bash
# Builds the Debian package with ./package.sh and checks it the way a user meets it:
#   - apt can install it from Debian's packages alone, even on a system that has nothing yet;
#   - it holds the programs, the manual pages, the menu entry, both icons and the changelog;
#   - the menu entry passes desktop-file-validate and names the installed program and icon;
#   - the manual pages render without warnings, and lintian finds no error or warning;
#   - unpacked into a scratch root, ketra-send --help works, and ketra-server --headless
#     announces its handle, counts a message sent by the unpacked ketra-send and ends with
#     status 0 on SIGTERM.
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

deb=$(./package.sh "$@" | tail -n 1)
echo "package: $deb"
scratch=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -KILL "$server_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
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
  apt-get install --simulate -o Dir::State::status="$scratch/empty-status" "$deb" 2>/dev/null |
    grep -q '^Inst libqt6widgets6 '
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
depends_on() { tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }' | grep -qxF "$1"; }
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

send_help() {
  local out
  out=$("$root/usr/bin/ketra-send" --help) && grep -q '^Usage: ketra-send' <<<"$out"
}
check "the unpacked ketra-send --help works" send_help

# The unpacked server, in a private runtime folder of its own: wait for each line it writes,
# never for a fixed time, and for its exit through the end of its output.
headless_session() {
  local run=$scratch/run word handle line rest status
  mkdir -m 0700 "$run"
  coproc server { KETRA_RUNTIME_DIR=$run exec "$root/usr/bin/ketra-server" --headless; }
  server_pid=$server_PID
  # A copy of the read end: bash closes the coprocess's own once it has reaped it.
  local from_server
  exec {from_server}<&"${server[0]}"
  read -r -t 30 word handle <&"$from_server" || { echo "no first line within 30 s" >&2; return 1; }
  [ "$word" = handle ] && [[ $handle =~ ^[0-9]+$ ]] || { echo "first line: $word $handle" >&2; return 1; }
  echo "the server announced handle $handle"
  line=$(KETRA_RUNTIME_DIR=$run "$root/usr/bin/ketra-send" --timeout 30000 "$handle") &&
    [ "$line" = "result 0" ] || { echo "ketra-send: $line" >&2; return 1; }
  read -r -t 30 line <&"$from_server" && [ "$line" = "channel1 1" ] ||
    { echo "after one message the server wrote: $line" >&2; return 1; }
  kill -TERM "$server_pid"
  # The end of its output is the sign that it has gone; a read that times out says it has not.
  while true; do
    read -r -t 30 rest <&"$from_server" && status=0 || status=$?
    [ "$status" -eq 0 ] || break
    echo "after SIGTERM the server wrote: $rest" >&2
  done
  exec {from_server}<&-
  [ "$status" -le 128 ] || { echo "no exit within 30 s of SIGTERM" >&2; return 1; }
  wait "$server_pid" && status=0 || status=$?
  server_pid=""
  [ "$status" -eq 0 ] || { echo "exit status $status after SIGTERM" >&2; return 1; }
}
check "the unpacked ketra-server --headless serves ketra-send and ends with 0 on SIGTERM" headless_session

echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
