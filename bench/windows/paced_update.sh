#!/usr/bin/env bash
# A paced update under Wine beside the same on Linux: 64 KiB at 115200 baud
# against the simulated radio (which paces the line as a real radio's UART
# would), the write's time against its wire-time bound (every byte of the
# write both ways, 10 bits a byte), and the median chunk against a chunk's
# share of it. Turn about, Linux then Wine, for each round.
#
#   bench/windows/paced_update.sh [ROUNDS]      (default 3)
#
# Needs the release build (pellion, pellion-radio-sim) and the windows build
# (pellion.exe): `cmake --build --preset release` and `--preset windows`. It
# makes a Wine prefix of its own in build/windows/wine-bench.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/support/paced_figures.sh
source "$root/tests/support/paced_figures.sh"

readonly rounds=${1:-3}
readonly rate=115200     # bits per second, both ends
readonly bytes=65536     # the image
readonly com=43          # the Wine prefix's port for the radio
readonly linux_app=$root/build/release/src/app/pellion
readonly radio_sim=$root/build/release/tools/radio-sim/pellion-radio-sim
readonly windows_app=$root/build/windows/src/app/pellion.exe
readonly wine_dir=$root/tests/windows/wine
readonly harness=$root/build/windows/wine-bench

for program in "$linux_app" "$radio_sim" "$windows_app"; do
    [ -x "$program" ] || { echo "paced_update: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pellion-wine-bench.XXXXXX")
radio= device=
cleanup() {
    [ -n "$radio" ] && kill "$radio" 2>/dev/null && wait "$radio" 2>/dev/null
    "$wine_dir/wine_prefix.sh" down "$harness" >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$wine_dir/wine_prefix.sh" up "$harness" "$com" >/dev/null
head -c "$bytes" /dev/urandom >"$work/image.raw"
objcopy -I binary -O srec --srec-forceS3 "$work/image.raw" "$work/image.s3"

# RUN: starts the radio in RUN's folder; its line's device path in `device`.
start_radio() {
    local run=$1
    mkdir -p -m 700 "$run/ports" "$run/runtime"
    "$radio_sim" --port-dir "$run/ports" --com 200 --baud "$rate" --log "$run/radio.log" \
        --flash-out "$run/flash.bin" --flash-range >"$run/radio.out" 2>"$run/radio.err" &
    radio=$!
    local tenths=0
    until grep -q '^ready ' "$run/radio.out"; do
        [ "$tenths" -ge 100 ] && { echo "paced_update: the radio did not start" >&2; exit 1; }
        sleep 0.1
        tenths=$((tenths + 1))
    done
    device=$(sed -n 's/^ready //p' "$run/radio.out")
}

stop_radio() {
    kill "$radio"
    wait "$radio" || true
    radio=
}

# RUN WHAT: the figures of one run from its two logs.
figures() {
    local run=$1 what=$2 wire chunks seconds step
    grep -q 'Complete!!' "$run/output.txt" || { echo "paced_update: $what did not complete" >&2; exit 1; }
    cmp -s -n "$bytes" "$work/image.raw" "$run/flash.bin" ||
        { echo "paced_update: $what: the flash differs from the image" >&2; exit 1; }
    wire=$(write_wire_bytes "$run/radio.log")
    chunks=$(grep -c '^RX #CFLWR' "$run/radio.log")
    read -r seconds step < <(write_times "$(ls "$run"/Pellion*.txt)")
    awk -v what="$what" -v r="$rate" -v b="$wire" -v c="$chunks" -v s="$seconds" -v m="$step" 'BEGIN {
        bound = b * 10 / r
        printf "%-6s write %.2f s for %d chunks, bound %.2f s: ratio %.3f; median chunk %.2f ms against %.2f ms: ratio %.3f\n",
               what, s, c, bound, s / bound, m * 1000, bound / c * 1000, m / (bound / c)
    }'
}

echo "64 KiB at $rate baud, $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
    run=$work/linux-$round
    start_radio "$run"
    (cd "$run" && PELLION_PORT_DIR=$run/ports XDG_RUNTIME_DIR=$run/runtime "$linux_app" --console \
        /s0 --port=200 --firmware="$work/image.s3" --log=2 >output.txt 2>&1 </dev/null) || true
    stop_radio
    figures "$run" linux

    run=$work/wine-$round
    start_radio "$run"
    ln -sfn "$device" "$harness/ports/com$com"
    (cd "$run" && "$wine_dir/run_in_wine.sh" "$harness" "$windows_app" --console /s0 --port=$com \
        --firmware="Z:${work//\//\\}\\image.s3" --log=2 >output.txt 2>&1 </dev/null) || true
    stop_radio
    figures "$run" wine
done
