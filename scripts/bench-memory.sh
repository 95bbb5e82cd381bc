#!/usr/bin/env bash
# Peak resident size of the console updater writing a full image store's worth
# of firmware (the largest image the 2 MiB store holds) into the simulated
# radio, measured with /usr/bin/time -v; then the same for a row of updates
# against one long-running simulated radio, to show that neither program grows.
#
#   scripts/bench-memory.sh [updates]      default 20 updates in the row
#
# Environment: PELLION_BIN, SIM_BIN (default: build/release's),
# MEMORY_LIMIT_KB (65536: the budget a single update must stay under).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
UPDATES=${1:-20}
PELLION_BIN=${PELLION_BIN:-$ROOT/build/release/src/app/pellion}
SIM_BIN=${SIM_BIN:-$ROOT/build/release/tools/radio-sim/pellion-radio-sim}
LIMIT_KB=${MEMORY_LIMIT_KB:-65536}
# The store's 2 MiB less its key, one header, the end marker and the block's
# padding chunk.
IMAGE_BYTES=$((2 * 1024 * 1024 - 512))
IMAGE_ADDRESS=$((0x000000))

for program in "$PELLION_BIN" "$SIM_BIN" /usr/bin/time; do
    [[ -x $program ]] || { echo "bench-memory: $program is missing" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellion-memory.XXXXXX")
SIM_PID=""
cleanup() {
    if [[ -n $SIM_PID ]]; then
        kill -TERM "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/ports" "$WORK/runtime"
chmod 700 "$WORK/runtime"

head -c "$IMAGE_BYTES" /dev/urandom >"$WORK/image.bin"
objcopy -I binary -O srec --srec-forceS3 --change-addresses "$IMAGE_ADDRESS" \
    "$WORK/image.bin" "$WORK/image.mot"

# One simulated radio for every update: it keeps its line open when an update
# closes the port, so the next update finds it under the same name.
"$SIM_BIN" --port-dir "$WORK/ports" --flash-out "$WORK/flash.bin" \
    >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
wait_ready() {
    for _ in $(seq 200); do
        grep -q '^ready' "$WORK/sim.out" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "bench-memory: the simulated radio did not become ready" >&2
    exit 1
}
sim_kb() {  # the simulator's peak resident size so far
    awk '/^VmHWM:/ { print $2 }' "/proc/$SIM_PID/status"
}

# Runs one update; prints its peak resident size in kB and its seconds.
update() {  # index
    local out=$WORK/out-$1.txt
    PELLION_PORT_DIR="$WORK/ports" XDG_RUNTIME_DIR="$WORK/runtime" \
        /usr/bin/time -v -o "$WORK/time-$1.txt" \
        "$PELLION_BIN" --console /s1 "/f$WORK/image.mot" </dev/null >"$out" 2>"$WORK/err-$1.txt" || true
    if ! grep -q 'Complete!!' "$out"; then
        echo "bench-memory: update $1 did not complete (see below)" >&2
        tail -5 "$out" >&2
        exit 1
    fi
    awk -F': ' '/Maximum resident set size/ { kb = $2 }
                /Elapsed \(wall clock\)/ { wall = $2 }
                END { print kb, wall }' "$WORK/time-$1.txt"
}

wait_ready
read -r first_kb first_wall < <(update 1)
# The flash file is written on SIGUSR1; compare the image's range once.
kill -USR1 "$SIM_PID"
for _ in $(seq 100); do grep -q '^flash-out' "$WORK/sim.out" && break; sleep 0.1; done
if ! cmp -s -n "$IMAGE_BYTES" -i "$IMAGE_ADDRESS:0" "$WORK/flash.bin" "$WORK/image.bin"; then
    echo "bench-memory: the flash does not hold the image after update 1" >&2
    exit 1
fi
sim_first_kb=$(sim_kb)
echo "single update of $IMAGE_BYTES bytes: peak RSS ${first_kb} kB (budget ${LIMIT_KB} kB), wall ${first_wall}"

peaks=("$first_kb")
for ((i = 2; i <= UPDATES; i++)); do
    read -r kb wall < <(update "$i")
    peaks+=("$kb")
    echo "update $i: peak RSS ${kb} kB, wall ${wall}, simulator peak $(sim_kb) kB"
done
sim_last_kb=$(sim_kb)

max_kb=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
last_kb=${peaks[-1]}
echo "---- memory summary ----"
echo "updater: first ${first_kb} kB, last ${last_kb} kB, largest ${max_kb} kB over ${UPDATES} updates"
echo "simulator (one process for all): ${sim_first_kb} kB after the first update, ${sim_last_kb} kB after the last"

status=0
if ((max_kb >= LIMIT_KB)); then
    echo "bench-memory: an update used ${max_kb} kB, over the ${LIMIT_KB} kB budget" >&2
    status=1
fi
# Growth: the last update may not need more than the first plus a small slack
# for allocator noise (1 MiB).
if ((last_kb > first_kb + 1024)); then
    echo "bench-memory: the updater grew from ${first_kb} to ${last_kb} kB" >&2
    status=1
fi
exit $status
