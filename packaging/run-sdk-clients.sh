#!/usr/bin/env bash
# Usage: run-sdk-clients.sh BIN_DIR CLIENT_C CLIENT_PY CLIENT_CPP
#
# Builds and runs clients of the installed (or unpacked) development package and Python module
# as a user would, against ketra-server --headless from BIN_DIR in a private runtime folder:
#   - CLIENT_C (packaging/sdk-client.c), compiled with cc $(pkg-config --cflags --libs ketra),
#     sends 3 messages to channel 1 and posts 2 to channel 2;
#   - CLIENT_CPP (packaging/sdk-client.cpp), compiled with c++ the same way on <ketra/ketra.hpp>,
#     sends 1 and posts 1, and sees the server's window answer its broadcast;
#   - CLIENT_PY (examples/client.py), run with python3 and the module ketra, sends 2 and posts 1.
# The server must then count exactly 6 and 4. Every wait is on the server's output, bounded by
# 30 s. pkg-config, cc, the loader and python3 find the packages' files where they are installed,
# or where PKG_CONFIG_PATH, LD_LIBRARY_PATH and PYTHONPATH point.
set -euo pipefail

bin=$1
client_c=$2
client_py=$3
client_cpp=$4
. "$(dirname "$0")/headless-server.sh"
export KETRA_RUNTIME_DIR=$run/windows
mkdir -m 700 "$KETRA_RUNTIME_DIR"

flags=$(pkg-config --cflags --libs ketra) || fail "pkg-config does not know ketra"
# shellcheck disable=SC2086  # the flags are words
cc -std=c99 -Wall -Werror -o "$run/sdk-client" "$client_c" $flags || fail "the C client did not build with: $flags"
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Werror -o "$run/sdk-client-cpp" "$client_cpp" $flags ||
  fail "the C++ client did not build with: $flags"

start_headless_server "$bin"

counts=(0 0)  # channel 1, channel 2
wait_for_counts() {  # until the server has counted exactly $1 and $2; a count beyond fails
  while [ "${counts[0]}" -ne "$1" ] || [ "${counts[1]}" -ne "$2" ]; do
    read -r -t 30 channel value <&"$from_server" || fail "counts ${counts[*]} after 30 s, not $1 $2"
    case $channel in
      channel1) counts[0]=$value ;;
      channel2) counts[1]=$value ;;
      *) fail "the server wrote: $channel $value" ;;
    esac
    [ "${counts[0]}" -le "$1" ] && [ "${counts[1]}" -le "$2" ] || fail "counted ${counts[*]}, more than $1 $2"
  done
}

"$run/sdk-client" "$handle" 3 2 || fail "the C client failed"
wait_for_counts 3 2
echo "the C client built against libketra-dev was counted: 3 sends, 2 posts"
"$run/sdk-client-cpp" "$handle" 1 1 || fail "the C++ client failed"
wait_for_counts 4 3
echo "the C++ client built against libketra-dev was counted: 1 send, 1 post"
python3 "$client_py" "$handle" 2 || fail "the Python client failed"
wait_for_counts 6 4
echo "the Python client on the module ketra was counted: 2 sends, 1 post"

kill -TERM "$server_pid"
wait "$server_pid" && status=0 || status=$?
server_pid=""
[ "$status" -eq 0 ] || fail "the server ended with status $status after SIGTERM"
