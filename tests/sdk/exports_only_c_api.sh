#!/bin/sh
# libketra exports exactly the functions <ketra/ketra.h> declares: nothing of the runtime, the
# C++ standard library or the compiler leaks out, and no declared function is missing; its
# SONAME is libketra.so.2.
# Usage: exports_only_c_api.sh LIBRARY HEADER
set -eu
library=$1
header=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Version nodes (type A) are not symbols; "name@@KETRA_2" is the symbol "name".
nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort > "$work/exported"
grep -oE '\bketra_[a-z_]+\(' "$header" | tr -d '(' | sort -u > "$work/declared"
if ! cmp -s "$work/exported" "$work/declared"; then
  echo "exported but not declared in $header:"; comm -23 "$work/exported" "$work/declared"
  echo "declared but not exported:"; comm -13 "$work/exported" "$work/declared"
  exit 1
fi
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
if [ "$soname" != "libketra.so.2" ]; then
  echo "SONAME is '$soname', not libketra.so.2"
  exit 1
fi
echo "libketra exports the $(wc -l < "$work/exported") functions of ketra.h and nothing else; SONAME $soname"
