#!/usr/bin/env bash
# Usage: run-installed-programs.sh BIN_DIR
#
# Runs the programs of an installed (or unpacked) package as a user would: ketra-send --help,
# then ketra-server --headless in a private runtime folder of its own. It waits for the server's
# "handle N" line, sends that window one message with ketra-send, waits for "channel1 1", then
# sends SIGTERM and wants exit status 0. Every wait is on the server's output, bounded by 30 s.
set -euo pipefail

bin=$1
. "$(dirname "$0")/headless-server.sh"
export KETRA_RUNTIME_DIR=$run

help=$("$bin/ketra-send" --help) || fail "ketra-send --help failed"
grep -q '^Usage: ketra-send' <<<"$help" || fail "ketra-send --help printed: $help"

start_headless_server "$bin"
echo "the server announced handle $handle"

answer=$("$bin/ketra-send" --timeout 30000 "$handle") || fail "ketra-send $handle failed: $answer"
[ "$answer" = "result 0" ] || fail "ketra-send $handle printed: $answer"
read -r -t 30 line <&"$from_server" || fail "the server did not count the message within 30 s"
[ "$line" = "channel1 1" ] || fail "after one message the server wrote: $line"

kill -TERM "$server_pid"
# The end of its output is the sign that it has gone; a read that times out says it has not.
while true; do
  read -r -t 30 line <&"$from_server" && status=0 || status=$?
  [ "$status" -eq 0 ] || break
  echo "after SIGTERM the server wrote: $line" >&2
done
[ "$status" -le 128 ] || fail "the server had not ended 30 s after SIGTERM"
wait "$server_pid" && status=0 || status=$?
server_pid=""
[ "$status" -eq 0 ] || fail "the server ended with status $status after SIGTERM"
echo "the server counted one message and ended with status 0 on SIGTERM"
