#!/usr/bin/env bash
# The load and soak test's entry point, where the docs name it. See scripts/soak.sh.
exec "$(dirname "$0")/scripts/soak.sh" "$@"
