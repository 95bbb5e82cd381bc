#!/usr/bin/env bash
# What `make demo` builds, found without building: make's dry run gives the
# build tool's targets, ninja's own dry run (-t commands: every step from
# nothing, whatever is built already) what they need. The demo runs the
# program and the simulated radio, so it must build both, and nothing of the
# tests, benchmarks, fuzz targets or package.
#   demo_targets_test.sh <make> <ninja> <source dir> <build dir>
set -uo pipefail
make=$1
ninja=$2
source=$3
build=$4
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

recipe=$("$make" -s -n -C "$source" demo JOBS=2 2>&1) || {
    echo "FAIL: make -n demo: $recipe"
    exit 1
}
builds=$(grep -E '^cmake --build' <<<"$recipe")
[ -n "$builds" ] || fail "make demo runs no build: $recipe"
targets=()
while IFS= read -r line; do
    if [[ $line != *" --target "* ]]; then
        echo "FAIL: make demo builds every target: $line"
        exit 1
    fi
    read -r -a words <<<"${line#* --target }"
    targets+=("${words[@]}")
done <<<"$builds"

commands=$("$ninja" -C "$build" -t commands "${targets[@]}" 2>&1) || {
    echo "FAIL: ninja -t commands ${targets[*]}: $commands"
    exit 1
}
# The two programs scripts/demo.sh runs, by their place in the build tree.
for program in src/app/pellion tools/radio-sim/pellion-radio-sim; do
    grep -qE -- "-o $program( |$)" <<<"$commands" || fail "$program is not built"
done
# Paths relative to the build tree, or under the source tree.
strays=$(grep -E "(^| |$source/)(tests|bench|fuzz)/|help2man|cpack" <<<"$commands")
if [ -n "$strays" ]; then
    # Each by what it makes, where the step names it.
    made=$(sed -nE 's/.* -o ([^ ]+).*/\1/p; t; s/^(.{0,160}).*/\1/p' <<<"$strays" | head -10)
    fail "make demo builds more than the demo runs ($(wc -l <<<"$strays") steps), such as:
$made"
fi

steps=$(wc -l <<<"$commands")
all=$("$ninja" -C "$build" -t commands | wc -l)
echo "make demo: ${targets[*]}: $steps build steps of the $all that build everything"
[ "$failures" -eq 0 ]
