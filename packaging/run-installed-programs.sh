#!/usr/bin/env bash
# Usage: run-installed-programs.sh BIN_DIR
#
# Runs the programs of an installed (or unpacked) package as a user would: ketra-send --help,
# then ketra-server --headless in a private runtime folder of its own. It waits for the server's
# "handle N" line, sends that window one message with ketra-send, waits for "channel1 1", then
# has ketra-monitor show one message to that window, then sends SIGTERM and wants exit status 0.
# Every wait is on the server's output or the monitor's end, bounded by 30 s.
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

version=$("$bin/ketra-monitor" --version) || fail "ketra-monitor --version failed"
grep -q '^ketra-monitor ' <<<"$version" || fail "ketra-monitor --version printed: $version"
help=$("$bin/ketra-monitor" --help) || fail "ketra-monitor --help failed"
grep -q '^Usage: ketra-monitor' <<<"$help" || fail "ketra-monitor --help printed: $help"
# The monitor shows the first 0x0401 after it has attached; one is sent until it has (a message
# sent before is not shown), each time waiting a moment for the monitor's end.
"$bin/ketra-monitor" "$handle" --message 0x0401 --count 1 >"$run/monitor.out" 2>&1 &
monitor_pid=$!
for _ in $(seq 300); do
  "$bin/ketra-send" --timeout 30000 "$handle" --msg 0x0401 >/dev/null || fail "ketra-send 0x0401 failed"
  timeout 0.1 tail --pid="$monitor_pid" -f /dev/null && break
done
wait "$monitor_pid" || fail "ketra-monitor ended with status $?: $(cat "$run/monitor.out")"
grep -q " $handle sent .* 0x0401 " "$run/monitor.out" || fail "ketra-monitor printed: $(cat "$run/monitor.out")"
echo "ketra-monitor showed the message: $(cat "$run/monitor.out")"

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
