#!/usr/bin/env bash
# Usage: man_page_covers_help.sh PROGRAM PAGE
#
# Fails when the manual page PAGE has fallen behind what PROGRAM --help prints: every option and
# positional argument must be described under OPTIONS, every exit code the help lists under EXIT
# STATUS, every environment variable under ENVIRONMENT. The page is read as groff renders it, so
# it must also render without a single warning.
set -euo pipefail

program=$1
page=$2
name=$(basename "$program")
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

help=$("$program" --help)

# Long lines and no hyphenation, so that no name is split across lines.
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
rendered=$(groff -t -man -Tascii -P-cbou -rLL=250n -rHY=0 -ww "$page" 2>"$warnings")
if [ -s "$warnings" ]; then
  fail "$page renders with warnings:"
  cat "$warnings" >&2
fi

# The text of one section of the rendered page: from its heading to the next heading.
section() {
  awk -v heading="$1" '/^[^ ]/ { inside = ($0 == heading); next } inside' <<<"$rendered"
}

# The lines of one block of the help, e.g. "Options:", up to the next empty line.
help_block() {
  awk -v title="$1" '$0 == title { inside = 1; next } /^$/ { inside = 0 } inside' <<<"$help"
}

# Does WORD stand in TEXT as a word of its own (not as part of --word-longer)?
has_word() {
  grep -qE "(^|[^-[:alnum:]_])$1([^-[:alnum:]_]|\$)" <<<"$2"
}

grep -qE "^ +$name - " <<<"$(section "NAME")" || fail "$page: NAME does not start with '$name - '"

options_text=$(section "OPTIONS")
[ -n "$options_text" ] || fail "$page has no OPTIONS section"
names=()
while read -r first _; do
  IFS=, read -ra spelled <<<"$first"  # "-h,--help" names one option twice
  names+=("${spelled[@]}")
done < <(help_block "Options:"; help_block "Positionals:")
[ ${#names[@]} -ge 2 ] || fail "'$name --help' listed no options; it printed:"$'\n'"$help"
for option in "${names[@]}"; do
  has_word "$option" "$options_text" || fail "$page: OPTIONS does not describe $option"
done

exit_text=$(section "EXIT STATUS")
codes=$(help_block "Exit codes:" | awk '{ print $1 }')
for code in $codes; do
  grep -qE "^ +$code( |\$)" <<<"$exit_text" || fail "$page: EXIT STATUS does not list code $code"
done

environment_text=$(section "ENVIRONMENT")
variables=$(help_block "Environment:" | awk '/^  [A-Z_]+ / { print $1 }')
for variable in $variables; do
  has_word "$variable" "$environment_text" || fail "$page: ENVIRONMENT does not describe $variable"
done

checked=$((${#names[@]} + $(wc -w <<<"$codes") + $(wc -w <<<"$variables")))
if [ "$failures" -ne 0 ]; then
  echo "$page: $failures of the $checked items '$name --help' prints are missing" >&2
  exit 1
fi
echo "$page describes all $checked items '$name --help' prints"
