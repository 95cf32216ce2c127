#!/usr/bin/env bash
# Usage: run-tools-without-server.sh BIN_DIR RECEIVER_PY
#
# On a system with the library, ketra-tools and python3-ketra but not ketra-msg-server: checks
# that no Qt library is installed, then runs RECEIVER_PY (examples/receiver.py, a Python window)
# in a private runtime folder and talks to it with ketra-send from BIN_DIR: one send, whose
# result must be 1, and a close, after which the window's program must end. Every wait is on the
# receiver's output or its end, bounded by 30 s.
set -euo pipefail

bin=$1
receiver=$2
fail() {
  echo "run-tools-without-server: $*" >&2
  exit 1
}
run=$(mktemp -d)
receiver_pid=
cleanup() {
  [ -n "$receiver_pid" ] && kill "$receiver_pid" 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT
export KETRA_RUNTIME_DIR=$run/windows
mkdir -m 700 "$KETRA_RUNTIME_DIR"

if qt=$(dpkg-query -W -f '${Package}\n' 'libqt*' 2>/dev/null) && [ -n "$qt" ]; then
  fail "Qt came with the tools: $qt"
fi
[ -x "$bin/ketra-server" ] && fail "ketra-server is installed: this is no system without the server"

mkfifo "$run/out"
python3 "$receiver" >"$run/out" 2>"$run/err" &
receiver_pid=$!
exec {from_receiver}<"$run/out"
read -r -t 30 word handle <&"$from_receiver" || fail "the receiver printed no handle in 30 s: $(cat "$run/err")"
[ "$word" = handle ] || fail "the receiver printed: $word $handle"

answer=$("$bin/ketra-send" --timeout 30000 "$handle" --msg 0x0401) || fail "ketra-send $handle failed: $answer"
[ "$answer" = "result 1" ] || fail "ketra-send $handle printed: $answer"
"$bin/ketra-send" --timeout 30000 "$handle" --close >/dev/null || fail "ketra-send $handle --close failed"
timeout 30 tail --pid="$receiver_pid" -f /dev/null || fail "the receiver did not end within 30 s of its close"
wait "$receiver_pid" || fail "the receiver ended with status $?: $(cat "$run/err")"
receiver_pid=
echo "the tools run without Qt: ketra-send reached a Python window and closed it"
