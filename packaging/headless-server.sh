# Sourced by the package checks that run clients against a real server: a private runtime
# folder (mode 0700, removed at exit with the server, if it still runs), fail, and
# start_headless_server BIN_DIR, which starts BIN_DIR/ketra-server --headless and reads its
# handle. Afterwards $server_pid is the server, $from_server its output and $handle its window.
# Every wait is on the server's output, bounded by 30 s.
run=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -KILL "$server_pid" 2>/dev/null || true; fi
  rm -rf "$run"
}
trap cleanup EXIT
fail() {
  echo "$*" >&2
  exit 1
}

start_headless_server() {
  coproc server { exec "$1/ketra-server" --headless; }
  server_pid=$server_PID
  # A copy of the read end: bash closes the coprocess's own once it has reaped it.
  exec {from_server}<&"${server[0]}"
  read -r -t 30 word handle <&"$from_server" || fail "the server wrote no line within 30 s"
  [ "$word" = handle ] && [[ $handle =~ ^[0-9]+$ ]] || fail "the server's first line: $word $handle"
}
