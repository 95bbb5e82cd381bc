#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, one after another, then prints the
# executions and findings per target. Exit status 1 when anything was found.
#
#   scripts/fuzz.sh [seconds-per-target]     default 60, or $FUZZ_SECONDS
#   FUZZ_SECONDS=10 scripts/fuzz.sh          the short CI run
#   FUZZ_TARGETS="srecord_import port_list" scripts/fuzz.sh 600
#
# Each target starts from its seed corpus in fuzz/corpus/<target>/ (the
# regression cases live there too) with its dictionary fuzz/<target>.dict if
# there is one, and keeps what it learns in the build directory, so later runs
# go on from there. A finding is saved as
# <build>/artifacts/<target>/crash-... (or leak-, timeout-, oom-); replay it
# with: <build>/fuzz/fuzz_<target> <file>
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-${FUZZ_SECONDS:-60}}
BUILD=$(realpath -m "${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}")
JOBS=${JOBS:-2}
ALL_TARGETS="srecord_import image_chain frame_dispatch line_settings command_line protect_version port_list"
TARGETS=${FUZZ_TARGETS:-$ALL_TARGETS}

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is needed (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

if [[ ! -f $BUILD/build.ninja ]]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLION_FUZZ=ON \
        -DPELLION_BUILD_TESTS=OFF -DPELLION_BUILD_BENCH=OFF -DPELLION_BUILD_GUI=OFF \
        "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
        >/dev/null
fi
build_targets=()
for t in $TARGETS; do build_targets+=("fuzz_$t"); done
cmake --build "$BUILD" --target "${build_targets[@]}" -j "$JOBS" >/dev/null

# Boxes, logs and stray files of the code under test land in a scratch directory.
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

total_findings=0
summary=()
for t in $TARGETS; do
    corpus=$BUILD/corpus/$t
    artifacts=$BUILD/artifacts/$t
    mkdir -p "$corpus" "$artifacts"
    before=$(find "$artifacts" -type f | wc -l)
    log=$BUILD/fuzz-$t.log
    echo "== $t: ${SECONDS_EACH}s" >&2
    dict=()
    [[ -f $ROOT/fuzz/$t.dict ]] && dict=(-dict="$ROOT/fuzz/$t.dict")
    status=0
    (cd "$SCRATCH" && "$BUILD/fuzz/fuzz_$t" "$corpus" "$ROOT/fuzz/corpus/$t" "${dict[@]}" \
        -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1) || status=$?
    execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    findings=$(( $(find "$artifacts" -type f | wc -l) - before ))
    if [[ $status -ne 0 && $findings -eq 0 ]]; then findings=1; fi
    total_findings=$((total_findings + findings))
    summary+=("$(printf '%-16s %12s executions  %d findings%s' "$t" "${execs:-?}" "$findings" \
        "$([[ $findings -gt 0 ]] && echo "  (see $log)")")")
done

echo "---- fuzz summary (${SECONDS_EACH}s per target) ----"
printf '%s\n' "${summary[@]}"
[[ $total_findings -eq 0 ]]
