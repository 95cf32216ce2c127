#!/usr/bin/env bash
# Builds ketra-bench in a build folder of its own (build/bench), runs every figure once and
# prints the table and the "name value unit" lines. Also leaves, in build/bench:
#   results.md    the table as printed
#   results.txt   the "name value unit" lines
#   latency.png   end-to-end latency against the floors (gnuplot; installed with apt-get if missing)
# With --update-docs the table and the plot also go to docs/performance.md and docs/.
# Other arguments go to ketra-bench (e.g. --reps 7).
set -euo pipefail
cd "$(dirname "$0")/../.."

update_docs=0
args=()
for a in "$@"; do
  if [ "$a" = "--update-docs" ]; then update_docs=1; else args+=("$a"); fi
done

. scripts/deps.sh
ketra_packages+=(libgtest-dev xvfb)  # the configure takes in the tests too; the shown window runs on Xvfb
ketra_install_deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target ketra-bench ketra-bench-data

if ! command -v gnuplot >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing gnuplot-nox for the plot" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends gnuplot-nox >&2
fi

"$build/bench/ketra-bench" "${args[@]}" | tee "$build/results.md"
grep -E '^[a-z0-9_]+ [-0-9.]+ [^ |]+$' "$build/results.md" > "$build/results.txt"
# Data messages of 1 MiB between processes against a Unix-socket copy: at least half its rate.
KETRA_RUNTIME_DIR="$(mktemp -d)" "$build/bench/data/ketra-bench-data" --mib 1 | tee "$build/data.txt"

# One bar pair per chain, from the lines just printed.
awk '
  { v[$1] = $2 }
  END {
    split("socket_pingpong|ping-pong|runtime_send|runtime send|runtime_send_wide|runtime send, 64-bit|bare_seqpacket_chain|SEQPACKET ref.|floor_futex_chain|futex floor|floor_condvar_chain|condvar floor|floor_qt_blocking|Qt floor", f, "|")
    for (i = 1; i < 14; i += 2) printf "\"%s\" %s %s\n", f[i + 1], v[f[i] "_us"], v[f[i] "_p99_us"]
    printf "\"e2e, hidden\" %s %s\n", v["e2e_send_p50_us"], v["e2e_send_p99_us"]
    printf "\"e2e, shown\" %s %s\n", v["e2e_shown_send_p50_us"], v["e2e_shown_send_p99_us"]
    printf "\"e2e, monitored\" %s %s\n", v["monitored_send_p50_us"], v["monitored_send_p99_us"]
  }' "$build/results.txt" > "$build/latency.dat"
gnuplot -e "data='$build/latency.dat'; png='$build/latency.png'" bench/scripts/latency.gp
echo "plot: $build/latency.png" >&2

if [ "$update_docs" = 1 ]; then
  cp "$build/latency.png" docs/performance-latency.png
  # Replace what lies between the two markers with this run's table.
  awk -v table="$build/results.md" '
    /<!-- results begin -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
    /<!-- results end -->/ { skip = 0 }
    !skip' docs/performance.md > "$build/performance.md"
  mv "$build/performance.md" docs/performance.md
  echo "updated docs/performance.md and docs/performance-latency.png" >&2
fi
