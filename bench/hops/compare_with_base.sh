#!/bin/sh
# The update's wake-ups, CPU and pace beside those of an earlier commit, both
# measured on this machine in one run, turn about:
#
#   bench/hops/compare_with_base.sh [BASE_COMMIT] [ROUNDS]
#
# BASE_COMMIT (25a7724 by default) is unpacked under build/hop-base/ and its
# program and update benchmark are built there (the release preset, ccache
# when it is set up); this tree's must be built already (cmake --preset
# release && cmake --build --preset release). Each round runs, for the base
# and then for this tree:
#   - pellion-hop-bench: an unpaced 2 MiB console update, and one of 64 KiB
#     paced at 115200 baud (wake-ups per chunk per thread, CPU per chunk, the
#     user-interface thread's wakes per second during the write);
#   - the tree's own pellion-update-bench: 256 KiB paced at 115200 (whole run
#     and median chunk against the wire-time bound);
#   - pellion-station-bench: 32 radios at 115200, 64 KiB each, against one.
# The same simulated radio (this tree's) answers both programs, and this
# tree's hop and station benchmarks drive both, so only the updater differs.
# The machine's load is printed before each run: measure on a quiet machine.
set -eu

base=${1:-25a7724}
rounds=${2:-2}
root=$(cd "$(dirname "$0")/../.." && pwd)
new="$root/build/release"
old_src="$root/build/hop-base/src"
old="$old_src/build/release"

for tool in src/app/pellion tools/radio-sim/pellion-radio-sim bench/hops/pellion-hop-bench \
    bench/update/pellion-update-bench bench/station/pellion-station-bench; do
    if [ ! -x "$new/$tool" ]; then
        echo "missing $new/$tool: build the release preset first" >&2
        exit 2
    fi
done

if [ ! -x "$old/bench/update/pellion-update-bench" ] || [ ! -x "$old/src/app/pellion" ]; then
    rm -rf "$old_src"
    mkdir -p "$old_src"
    git -C "$root" archive "$base" | tar -x -C "$old_src"
    (cd "$old_src" && cmake --preset release >/dev/null &&
        cmake --build --preset release -j2 --target pellion pellion-update-bench >/dev/null)
fi

sim="$new/tools/radio-sim/pellion-radio-sim"
hop="$new/bench/hops/pellion-hop-bench"
station="$new/bench/station/pellion-station-bench"

run() {
    label=$1
    shift
    echo "== $label (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    "$@" || echo "   (exit $?)"
}

round=1
while [ "$round" -le "$rounds" ]; do
    echo "######## round $round of $rounds, base $base"
    for side in base new; do
        if [ "$side" = base ]; then dir=$old; else dir=$new; fi
        app="$dir/src/app/pellion"
        run "$side: console, unpaced, 2 MiB" "$hop" --app "$app" --sim "$sim"
        run "$side: console, 64 KiB at 115200" "$hop" --app "$app" --sim "$sim" \
            --size 65536 --baud 115200
        run "$side: update bench, 256 KiB at 115200" "$dir/bench/update/pellion-update-bench" \
            --sim "$sim" --size 262144 --baud 115200
        run "$side: station, 32 radios at 115200, 64 KiB" "$station" --app "$app" --sim "$sim" \
            --radios 32 --size 65536 --baud 115200 --log 0
    done
    round=$((round + 1))
done
