#!/usr/bin/env bash
# Times the S-record import (bench/pellion-import-bench) beside
# `objcopy -I srec -O binary` on the same file: a random image just under
# 2 MiB (the largest round size that fits the store with its key, header and
# end marker) as about 6 MB of S3 text, 16 data bytes per record. Both run as
# whole processes, several times each, under hyperfine. Prints the ratio of the
# mean times and the import's heap use for a small and the large file.
#
# usage: scripts/bench-import.sh [BUILD_DIR]   (default: build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bench=$build/bench/pellion-import-bench
runs=${BENCH_RUNS:-20}

for tool in hyperfine objcopy; do
    command -v "$tool" > /dev/null || { echo "missing: $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" --target pellion-import-bench > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

image_bytes=$((2 * 1024 * 1024 - 1024))
head -c "$image_bytes" /dev/urandom > "$work/image.bin"
objcopy -I binary -O srec --srec-forceS3 --srec-len=16 "$work/image.bin" "$work/image.mot"
head -c 65536 "$work/image.bin" > "$work/small.bin"
objcopy -I binary -O srec --srec-forceS3 --srec-len=16 "$work/small.bin" "$work/small.mot"
echo "S-record file: $(stat -c %s "$work/image.mot") bytes of text for $image_bytes image bytes"

# The comparison is only fair if both read the same bytes back.
objcopy -I srec -O binary "$work/image.mot" "$work/objcopy.bin"
cmp -s "$work/image.bin" "$work/objcopy.bin" || { echo "objcopy did not round-trip" >&2; exit 1; }

echo "heap use, small file: $("$bench" "$work/small.mot" --report)"
echo "heap use, large file: $("$bench" "$work/image.mot" --report)"

hyperfine -N --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
    -n import "$bench '$work/image.mot'" \
    -n objcopy "objcopy -I srec -O binary '$work/image.mot' '$work/out.bin'"

# CSV columns: command,mean,stddev,median,user,system,min,max (seconds).
awk -F, '$1 == "import" { i = $2; iu = $5 + $6 } $1 == "objcopy" { o = $2; ou = $5 + $6 }
    END { printf "mean wall: import %.1f ms, objcopy %.1f ms: import is %.1fx faster\n", i * 1000, o * 1000, o / i
          printf "mean CPU (user + system): import %.1f ms, objcopy %.1f ms: %.1fx\n", iu * 1000, ou * 1000, ou / iu }' \
    "$work/times.csv"
