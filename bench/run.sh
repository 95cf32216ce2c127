#!/usr/bin/env bash
# The benchmark's entry point, where the docs name it: builds ketra-bench in build/bench, measures
# every figure, plots. See scripts/run.sh for what it leaves and its arguments.
exec "$(dirname "$0")/scripts/run.sh" "$@"
