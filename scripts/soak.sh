#!/usr/bin/env bash
# Fault-injection soak: N firmware updates in a row, each against a fresh
# simulated radio that misbehaves in a way drawn from a seeded random choice
# (error and unknown-command answers, dropped and corrupted answers, busy and
# error statuses, delays, hang-ups), each run as `pellion --console /s1 /f<image>`
# (/s1XX01 where the fault is a write status the updater must read).
#
#   scripts/soak.sh [N] [seed]        default N=20, seed from the clock (printed)
#
# Environment:
#   PELLION_BIN, SIM_BIN   the programs (default: build/release's)
#   SOAK_BOUND             seconds a run may take before it counts as a hang (180)
#   SOAK_KEEP=1            keep the run directories even when all is well
#   SOAK_WORK              where the run directories go (default: a new temp dir)
#
# After every run it checks:
#   - the updater ended by itself within SOAK_BOUND (no hang), without a signal
#     and without a sanitizer report;
#   - its exit code matches its output: 0 exactly when it printed "Complete!!";
#   - "Complete!!" only when the radio's flash holds the image and nothing else;
#   - after a failure, the radio saw no program frame ("#CFLWR") other than
#     resends of the last one that was answered badly (or none at all when the
#     failure came before the writing);
#   - the outcome is the one the fault leads to (a fault the exchange recovers
#     from must not fail the update; an error the radio reports must fail it).
# Exit status 0 when every run kept every invariant. Replay any run with the
# same N and seed; a run's directory (logs, image, flash) is kept when it broke
# an invariant.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-20}
SEED=${2:-$(date +%s)}
PELLION_BIN=${PELLION_BIN:-$ROOT/build/release/src/app/pellion}
SIM_BIN=${SIM_BIN:-$ROOT/build/release/tools/radio-sim/pellion-radio-sim}
BOUND=${SOAK_BOUND:-180}
WORK=${SOAK_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/pellion-soak.XXXXXX")}
mkdir -p "$WORK"

for program in "$PELLION_BIN" "$SIM_BIN"; do
    if [[ ! -x $program ]]; then
        echo "soak: $program is missing (build it first)" >&2
        exit 2
    fi
done

echo "soak: runs=$RUNS seed=$SEED work=$WORK"
echo "soak: replay with: scripts/soak.sh $RUNS $SEED"
RANDOM=$SEED

FLASH_BASE_MAX=$((0xF00000))  # image segments start below this

# ---- the image of one run --------------------------------------------------

# Bytes 1..254 only: no 0xFF, so the radio's erased state never hides a byte
# that was not written, and the count of programmed bytes is the image's size.
make_bytes() {  # count seed file
    LC_ALL=C awk -v n="$1" -v seed="$2" \
        'BEGIN { srand(seed); for (i = 0; i < n; i++) printf "%c", 1 + int(rand() * 254) }' >"$3"
}

# One to three segments far apart (so each is a block of its own), written
# as S3 records with their addresses. Sets SEGMENTS ("addr:size ...") and CHUNKS.
make_image() {  # dir
    local dir=$1 count=$((RANDOM % 3 + 1)) addr=$(((RANDOM % 64) * 0x1000)) i size
    SEGMENTS="" CHUNKS=0
    : >"$dir/image.mot"
    for ((i = 0; i < count; i++)); do
        size=$(((RANDOM % 24 + 1) * 128 + RANDOM % 128))
        make_bytes "$size" "$(((SEED % 1000000) * 1000 + run * 4 + i))" "$dir/seg$i.bin"
        objcopy -I binary -O srec --srec-forceS3 --change-addresses "$addr" \
            "$dir/seg$i.bin" "$dir/seg$i.mot"
        cat "$dir/seg$i.mot" >>"$dir/image.mot"
        SEGMENTS+="$addr:$size "
        CHUNKS=$((CHUNKS + size / 128 + 1))  # the last chunk is padded
        addr=$(((addr + size + 0x1000 + (RANDOM % 16) * 0x1000) & ~0x7F))
        ((addr < FLASH_BASE_MAX)) || break
    done
}

# ---- the fault of one run --------------------------------------------------

pick() {  # word...
    local words=("$@")
    echo "${words[RANDOM % ${#words[@]}]}"
}

# Sets FAULT (simulator options), EXPECT (success | failure), KIND and MODE
# (the updater's mode flags: USB connection, and for some kinds the status
# read after every chunk).
choose_fault() {
    local roll=$((RANDOM % 100)) chunk=$((RANDOM % CHUNKS + 1))
    local early
    early=$(pick CVRRQ CMDSY CMDNR CFLID CFLMC:1 CFLER CFLCB CFLSR)
    MODE=/s1
    if ((roll < 10)); then
        KIND=none FAULT=() EXPECT=success
    elif ((roll < 16)); then
        KIND=status-after-chunk MODE=/s1XX01
        FAULT=(--status-after-chunk "$chunk:$(pick 04 08 20)") EXPECT=failure
    elif ((roll < 24)); then
        KIND=delay FAULT=(--delay $((RANDOM % 5 + 1))) EXPECT=success
    elif ((roll < 31)); then
        KIND=delay-on FAULT=(--delay-on "CFLWR:$chunk=$((RANDOM % 400 + 50))") EXPECT=success
    elif ((roll < 37)); then
        KIND=busy FAULT=(--busy "$((RANDOM % 2 + 1)):$((RANDOM % 3 + 1))") EXPECT=success
    elif ((roll < 47)); then
        KIND=cmder-chunk FAULT=(--cmder "CFLWR:$chunk") EXPECT=failure
    elif ((roll < 54)); then
        KIND=cmder-early FAULT=(--cmder "$early") EXPECT=failure
    elif ((roll < 61)); then
        KIND=cmdun FAULT=(--cmdun "$(pick "$early" "CFLWR:$chunk")") EXPECT=failure
    elif ((roll < 66)); then
        # Only the unsupported-transceiver bit (0x10) of the ID confirm's status
        # stops the update; other bits there are logged and the update goes on.
        KIND=status-after-id FAULT=(--status-after-id "$(pick 10 14 30)") EXPECT=failure
    elif ((roll < 71)); then
        KIND=status-error FAULT=(--status-on "CFLSR=$(pick 04 10 20 40)") EXPECT=failure
    elif ((roll < 76)); then
        KIND=hangup-chunk FAULT=(--hangup "CFLWR:$chunk") EXPECT=failure
    elif ((roll < 80)); then
        KIND=hangup-early FAULT=(--hangup "$early") EXPECT=failure
    elif ((roll < 90)); then
        KIND=corrupt FAULT=(--corrupt "$(pick "CFLWR:$chunk" "${early%%:*}:1")") EXPECT=success
        # The version exchange ends by its first-slot rule once the first
        # acknowledgement came: a lost version reply reads as no version
        # ("------"), which stops the update with the latest-version box.
        [[ $early == CVRRQ ]] && [[ ${FAULT[1]} == CVRRQ:1 ]] && EXPECT=failure
    elif ((roll < 96)); then
        KIND=drop-once FAULT=(--drop "$(pick "CFLWR:$chunk" CFLSR:1 CFLCB:1)") EXPECT=success
    else
        KIND=drop-always FAULT=(--drop "CFLWR:$chunk:always") EXPECT=failure
    fi
}

# ---- the checks ------------------------------------------------------------

# The flash holds every segment at its address and no other programmed byte.
flash_matches_image() {  # dir
    local dir=$1 seg addr size i=0 total=0
    [[ -s $dir/flash.bin ]] || return 1
    for seg in $SEGMENTS; do
        addr=${seg%%:*} size=${seg##*:}
        cmp -s -n "$size" -i "$addr:0" "$dir/flash.bin" "$dir/seg$i.bin" || return 1
        total=$((total + size)) i=$((i + 1))
    done
    [[ $(LC_ALL=C tr -d '\377' <"$dir/flash.bin" | wc -c) -eq $total ]]
}

# After a failure: the radio's log shows no "#CFLWR" after the last frame it
# answered badly, except resends of that very frame. A bad answer is an error
# or unknown-command reply, a withheld answer, a hang-up, a corrupted reply or
# a status other than 00.
no_write_after_failure() {  # dir
    awk '
        /^RX / { frame = substr($0, 4); rx[++n] = frame; next }
        /^DROP / || /^NOTE / || /^TX #CMDER/ || /^TX #CMDUN/ { bad = n; next }
        /^TX #CFLSD/ { if ($0 !~ /^TX #CFLSD\\t00\\t/) bad = n; next }
        END {
            failing = bad ? rx[bad] : ""
            for (i = bad + 1; i <= n; i++) {
                if (rx[i] ~ /^#CFLWR/ && rx[i] != failing) {
                    print "program frame after the failing one: " rx[i]
                    exit 1
                }
            }
        }' "$1/sim.log"
}

sanitizer_report() {  # file...
    grep -l -E 'ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$@" 2>/dev/null
}

# ---- one run -----------------------------------------------------------------

SIM_PID=""
stop_sim() {
    [[ -n $SIM_PID ]] || return 0
    kill -TERM "$SIM_PID" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$SIM_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
    SIM_PID=""
}
trap stop_sim EXIT

declare -A COUNT=()
VIOLATIONS=0
START=$(date +%s)

for ((run = 1; run <= RUNS; run++)); do
    dir=$WORK/run-$run
    mkdir -p "$dir/ports" "$dir/runtime"
    chmod 700 "$dir/runtime"
    make_image "$dir"
    choose_fault

    "$SIM_BIN" --port-dir "$dir/ports" --flash-out "$dir/flash.bin" --log "$dir/sim.log" \
        "${FAULT[@]}" >"$dir/sim.out" 2>"$dir/sim.err" &
    SIM_PID=$!
    for _ in $(seq 100); do grep -q '^ready' "$dir/sim.out" 2>/dev/null && break; sleep 0.05; done

    began=$(date +%s.%N)
    (cd "$dir" && PELLION_PORT_DIR="$dir/ports" XDG_RUNTIME_DIR="$dir/runtime" \
        timeout -k 5 "$BOUND" "$PELLION_BIN" --console "$MODE" "/f$dir/image.mot" \
        </dev/null >"$dir/out.txt" 2>"$dir/err.txt")
    rc=$?
    took=$(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    stop_sim

    problems=()
    completed=0
    grep -q 'Complete!!' "$dir/out.txt" && completed=1
    if ((rc == 124 || rc == 137)); then
        problems+=("hang: no end within ${BOUND}s")
        COUNT[hang]=$((${COUNT[hang]:-0} + 1))
    elif ((rc >= 128)); then
        problems+=("crash: ended by signal $((rc - 128))")
        COUNT[crash]=$((${COUNT[crash]:-0} + 1))
    fi
    if report=$(sanitizer_report "$dir/err.txt" "$dir/sim.err"); then
        problems+=("sanitizer report in $report")
        COUNT[crash]=$((${COUNT[crash]:-0} + 1))
    fi
    if ((completed == 1 && rc != 0)) || ((completed == 0 && rc == 0)); then
        problems+=("exit code $rc does not match the output (Complete!! printed: $completed)")
    fi
    if ((completed == 1)); then
        if ! flash_matches_image "$dir"; then
            problems+=("wrong Complete!!: the flash does not hold the image")
            COUNT[wrong-complete]=$((${COUNT[wrong-complete]:-0} + 1))
        fi
        outcome=success
    else
        if ! why=$(no_write_after_failure "$dir"); then problems+=("$why"); fi
        outcome=failure
    fi
    if [[ $outcome != "$EXPECT" ]]; then
        problems+=("outcome $outcome, expected $EXPECT")
        COUNT[unexpected]=$((${COUNT[unexpected]:-0} + 1))
    fi

    if [[ $outcome == success ]]; then
        COUNT[succeeded]=$((${COUNT[succeeded]:-0} + 1))
    else
        COUNT[failed]=$((${COUNT[failed]:-0} + 1))
    fi
    printf 'run %3d  %-16s %-40s %-8s rc=%-3d %5.1fs  %s\n' "$run" "$KIND" "${FAULT[*]:-}" \
        "$outcome" "$rc" "$took" "${problems[*]:-ok}"
    if ((${#problems[@]} > 0)); then
        VIOLATIONS=$((VIOLATIONS + 1))
        echo "  kept: $dir" >&2
    elif [[ ${SOAK_KEEP:-0} != 1 ]]; then
        rm -rf "$dir"
    fi
done

elapsed=$(($(date +%s) - START))
echo "---- soak summary: seed=$SEED runs=$RUNS time=${elapsed}s ----"
echo "succeeded=${COUNT[succeeded]:-0} failed=${COUNT[failed]:-0}" \
    "unexpected-outcome=${COUNT[unexpected]:-0} wrong-complete=${COUNT[wrong-complete]:-0}" \
    "hangs=${COUNT[hang]:-0} crashes=${COUNT[crash]:-0} runs-with-violations=$VIOLATIONS"
((VIOLATIONS == 0)) && [[ ${SOAK_KEEP:-0} != 1 ]] && rm -rf "$WORK"
((VIOLATIONS == 0))
