#!/usr/bin/env bash
# Soak: one `ketra-server --headless` and 8 concurrent clients, 4 per channel, each sending and
# posting WM_CLIENT_MSG in alternating batches of 1000 (one ketra-send run per batch), until
# SENDS messages have been sent in all and as many posted.
# Passes only if
#   - every batch of sends ends with exit code 0, and every batch of posts with 0, or 4 when
#     some of its posts were refused for a full queue and it said so (nothing else may fail),
#   - the server's final counts are exactly the messages sent plus the posts queued, per
#     channel (a refused post is not counted),
#   - the server's resident memory (VmRSS, sampled every second) ends within FLAT_KIB of what it
#     was once the clients were under way.
# Figures go to stdout; docs/reliability.md keeps those of the last recorded run.
#
#   bench/soak.sh [SENDS] [BUILD_DIR]      defaults: 1000000 (so 2000000 messages), build/release
#   FLAT_KIB=4096 bench/soak.sh ...        the allowed growth of resident memory
# Under ThreadSanitizer: bench/soak.sh 40000 build/h-tsan (a GUI-on tsan build; see
# docs/reliability.md); any report makes the server exit with 66 and fails the soak.
set -euo pipefail
cd "$(dirname "$0")/../.."
total=${1:-1000000}
build=${2:-build/release}
flat_kib=${FLAT_KIB:-4096}
batch=1000
server_bin="$build/src/app/ketra-server"
send_bin="$build/src/client/ketra-send"
for bin in "$server_bin" "$send_bin"; do
  [ -x "$bin" ] || { echo "soak: $bin is missing; build ketra-server and ketra-send in $build" >&2; exit 2; }
done

work=$(mktemp -d /tmp/ketra-soak-XXXXXX)
export KETRA_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$KETRA_RUNTIME_DIR"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 exitcode=66}"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$server_bin" --headless >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^handle ' "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err" >&2; exit 1; }
  sleep 0.1
done
handle=$(sed -n 's/^handle //p' "$work/server.out")
[ -n "$handle" ] || { echo "soak: the server gave no handle" >&2; exit 1; }

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"; }
rounds=$(( (total + 8 * batch - 1) / (8 * batch) ))
echo "soak: server $server_pid, handle $handle; 8 clients x $rounds rounds of $batch sends and $batch posts"

# One client: rounds of a batch of sends then a batch of posts, each batch one ketra-send run
# over one connection. Every run's exit code and summary line are kept.
client() {
  local channel=$1 name=$2 round code
  for ((round = 0; round < rounds; round++)); do
    for kind in send post; do
      code=0
      if [ "$kind" = send ]; then
        "$send_bin" "$handle" --wparam "$channel" --count "$batch" >>"$work/$name.out" 2>>"$work/$name.err" || code=$?
      else
        "$send_bin" "$handle" --wparam "$channel" --count "$batch" --post >>"$work/$name.out" 2>>"$work/$name.err" || code=$?
      fi
      echo "$kind $code" >>"$work/$name.codes"
      [ "$code" = 0 ] || { [ "$kind" = post ] && [ "$code" = 4 ]; } || return 0
    done
  done
}

start=$(date +%s.%N)
pids=()
channels=(1 2 1 2 1 2 1 2)
for n in "${!channels[@]}"; do
  client "${channels[$n]}" "client$n" &
  pids+=($!)
done
running() {
  local pid
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}

# Resident memory every second while the clients run; the first sample is taken after a second,
# once every client is connected and the queues are in use.
samples=()
while running; do
  sleep 1
  samples+=("$(rss)")
done

failed=0
sent=(0 0 0) queued=(0 0 0) refused=(0 0 0) posted=0 runs=0
for n in "${!channels[@]}"; do
  wait "${pids[$n]}"
  c=${channels[$n]}
  while read -r kind code; do
    runs=$((runs + 1))
    if [ "$code" != 0 ] && ! { [ "$kind" = post ] && [ "$code" = 4 ]; }; then
      failed=1; echo "soak: client $n: a batch of ${kind}s ended with $code" >&2
    fi
  done <"$work/client$n.codes"
  if [ "$(wc -l <"$work/client$n.codes")" != $(( 2 * rounds )) ]; then
    failed=1; echo "soak: client $n stopped early:" >&2; tail -n 3 "$work/client$n.err" >&2
  fi
  sends=$(grep -c '^sent ' "$work/client$n.out" || true)
  sent[$c]=$(( sent[c] + sends * batch ))
  with_refusals=0
  while read -r q r; do
    queued[$c]=$(( queued[c] + q ))
    refused[$c]=$(( refused[c] + r ))
    posted=$(( posted + batch ))
    [ "$r" = 0 ] || with_refusals=$((with_refusals + 1))
  done < <(sed -n 's/.*queued \([0-9]*\), refused \([0-9]*\).*/\1 \2/p' "$work/client$n.out")
  reported=$(grep -c 'posts were refused' "$work/client$n.err" || true)
  if [ "$reported" != "$with_refusals" ]; then
    failed=1; echo "soak: client $n: $with_refusals batches had refusals, $reported reported them" >&2
  fi
done
clients_end=$(date +%s.%N)

# The worker may still be taking queued posts: wait (at most 120 s) for the counts to settle.
expect1=$(( sent[1] + queued[1] ))
expect2=$(( sent[2] + queued[2] ))
last() { awk -v name="channel$1" '$1 == name { v = $2 } END { print v + 0 }' "$work/server.out"; }
for _ in $(seq 240); do
  [ "$(last 1)" -ge "$expect1" ] && [ "$(last 2)" -ge "$expect2" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.5
done
got1=$(last 1)
got2=$(last 2)
final_rss=$(rss || echo 0)
end=$(date +%s.%N)

first_rss=${samples[0]:-$final_rss}
max_rss=$first_rss
for s in "${samples[@]}"; do [ "$s" -gt "$max_rss" ] && max_rss=$s; done
growth=$(( final_rss - first_rss ))

all_sent=$(( sent[1] + sent[2] + posted ))
received=$(( got1 + got2 ))
printf 'soak: messages sent %d in %d client runs (sends %d, posts %d: queued %d, refused for a full queue %d)\n' \
  "$all_sent" "$runs" $(( sent[1] + sent[2] )) "$posted" $(( queued[1] + queued[2])) $(( refused[1] + refused[2] ))
printf 'soak: counted by the server: channel1 %d of %d, channel2 %d of %d; %d received in all\n' \
  "$got1" "$expect1" "$got2" "$expect2" "$received"
printf 'soak: clients done in %.1f s, counts settled at %.1f s: %.0f messages/s received\n' \
  "$(echo "$clients_end - $start" | bc)" "$(echo "$end - $start" | bc)" "$(echo "$received / ($end - $start)" | bc -l)"
printf 'soak: resident memory %d KiB after 1 s, %d KiB at most, %d KiB at the end (%+d KiB); %d samples\n' \
  "$first_rss" "$max_rss" "$final_rss" "$growth" "${#samples[@]}"

[ "$got1" = "$expect1" ] && [ "$got2" = "$expect2" ] || { echo "soak: FAILED: counts differ (lost or doubled messages)" >&2; failed=1; }
[ "$growth" -le "$flat_kib" ] || { echo "soak: FAILED: resident memory grew by $growth KiB (allowed $flat_kib)" >&2; failed=1; }
if ! kill -0 "$server_pid" 2>/dev/null; then
  code=0; wait "$server_pid" || code=$?; server_pid=""
  echo "soak: FAILED: the server ended during the soak (exit code $code)" >&2; failed=1
fi
if [ -s "$work/server.err" ] && grep -q "ThreadSanitizer\|AddressSanitizer\|runtime error" "$work/server.err"; then
  echo "soak: FAILED: sanitizer reports from the server:" >&2; cat "$work/server.err" >&2; failed=1
fi
if [ -n "$server_pid" ]; then
  kill -TERM "$server_pid"
  code=0; wait "$server_pid" || code=$?; server_pid=""
  [ "$code" = 0 ] || { echo "soak: FAILED: the server ended with $code on SIGTERM" >&2; cat "$work/server.err" >&2; failed=1; }
fi
[ "$failed" = 0 ] && echo "soak: PASSED" || exit 1
