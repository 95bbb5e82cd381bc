#!/usr/bin/env bash
# The manual page made from pellion --help, as man shows it: the positions of
# the mode flags are a list under /s<flags>, not entries of their own, and no
# paragraph ends in a comma cut off from the rest of its sentence.
#   man_page_test.sh <pellion.1>
set -uo pipefail
page=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Plain text at 80 columns: no bold or underline sequences.
text=$(groff -man -Tutf8 -rLL=80n -P-cbou "$page" 2>&1) || {
    echo "FAIL: groff cannot set $page: $text"
    exit 1
}

indent() { sed -E 's/^( *).*/\1/' <<<"$1" | tr -d '\n' | wc -c; }

option=$(grep -E '^ +/s<flags>' <<<"$text" | head -1)
[ -n "$option" ] || fail "no /s<flags> entry"
# The entry's own lines, to the blank line after it (the exit codes are such
# a list too).
entry=$(awk '/^ +\/s<flags>/ { inside = 1; next } inside && /^$/ { exit } inside' <<<"$text")
positions=$(grep -E '^ +(0|1-2|[3-7]) {2,}[a-z0-9]' <<<"$entry")
[ "$(wc -l <<<"$positions")" -eq 7 ] || fail "not the 7 positions 0, 1-2, 3..7 of /s: $positions"
while IFS= read -r line; do
    [ "$(indent "$line")" -gt "$(indent "$option")" ] || fail "a top-level entry: '$line'"
done <<<"$positions"

# A line that ends in a comma goes on with the next line of its sentence.
cut=$(grep -Pzo '.*,\n\s*\n.*' <<<"$text" | tr '\0' '\n')
[ -z "$cut" ] || fail "a paragraph ends in a comma: $cut"

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s); the page as shown:"
    echo "$text"
    exit 1
fi
echo "manual page: /s positions under their option, no stray comma"
