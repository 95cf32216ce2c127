#!/usr/bin/env bash
# ARCHITECTURE.md stays true of the tree: every path it names in backticks (a word with a slash,
# or a file name with an extension, outside the placeholders in angle brackets) must exist.
# Usage: architecture_paths.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: architecture_paths.sh SOURCE_DIR}
page="$root/ARCHITECTURE.md"
[ -f "$page" ] || { echo "no ARCHITECTURE.md in $root"; exit 1; }

missing=0
checked=0
while IFS= read -r name; do
  # Placeholders (<folder>/<handle>), environment variables, options and calls are not paths.
  case "$name" in
    *'<'* | '$'* | -* | *' '* | *'('* | *'::'*) continue ;;
  esac
  case "$name" in
    */* | *.md | *.sh | *.h | *.cpp | *.hpp | *.txt) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  if [ ! -e "$root/$name" ]; then
    echo "ARCHITECTURE.md names $name, which is not in the tree"
    missing=$((missing + 1))
  fi
done < <(grep -o '`[^`]*`' "$page" | tr -d '`' | sort -u)

if [ "$checked" -eq 0 ]; then
  echo "found no path in ARCHITECTURE.md: the check itself is broken"
  exit 1
fi
echo "$checked paths named, $missing missing"
[ "$missing" -eq 0 ]
