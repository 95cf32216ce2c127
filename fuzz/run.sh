#!/usr/bin/env bash
# Runs the two libFuzzer targets (frame_fuzzer, connection_fuzzer) for SECONDS in all, half
# each, built with clang, AddressSanitizer and UndefinedBehaviorSanitizer in their own build
# folder, starting from the seeds in fuzz/corpus. What the fuzzer finds on the way goes to a
# scratch corpus in the build folder, so the repository's seeds change only by hand. A crash,
# a leak, a hang (no answer within 15 s) or a failed check fails the run; the input that did it
# is left in <build>/artifacts/ and can be replayed with `<build>/fuzz/<target> <file>`.
#
#   fuzz/run.sh [SECONDS]     default 60; KETRA_FUZZ_BUILD names the build folder (build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${KETRA_FUZZ_BUILD:-build/fuzz}

# clang and its libFuzzer runtime are needed here only, not by test.sh: installed on demand.
. scripts/deps.sh
ketra_packages+=(libgtest-dev clang libclang-rt-14-dev)
ketra_install_deps

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKETRA_BUILD_GUI=OFF -DKETRA_BUILD_BENCH=OFF -DKETRA_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_targets

mkdir -p "$build/artifacts"
per_target=$(( seconds / 2 > 1 ? seconds / 2 : 1 ))
for target in frame_fuzzer connection_fuzzer; do
  scratch="$build/corpus/$target"
  log="$build/$target.log"
  mkdir -p "$scratch"
  echo "=== $target: $per_target s ==="
  if ! "$build/fuzz/$target" -max_total_time="$per_target" -timeout=15 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$scratch" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$target FAILED: the input is in $build/artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$target: $runs executions in $per_target s, no crash, leak, hang or failed check"
done
