#!/usr/bin/env bash
# A whole firmware update against the simulated radio, from a fresh build:
# starts the simulator on its pseudo-terminal in a private port directory,
# makes a sample S-record firmware, runs the updater to "Complete!!", and
# checks that the radio's flash now holds exactly the image.
#
#   scripts/demo.sh            on the console (no display needed)
#   scripts/demo.sh --window   in the window (needs a display)
#
# Environment: PELLION_BUILD_DIR (default build/release), DEMO_IMAGE
# (an S-record file to use instead of a generated one), DEMO_IMAGE_BYTES
# (size of the generated image, default 262144), DEMO_BAUD (pace the
# simulated line to this rate; unpaced by default).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PELLION_BUILD_DIR:-$root/build/release}
pellion=$build/src/app/pellion
sim=$build/tools/radio-sim/pellion-radio-sim

front=(--console)
case "${1:-}" in
  --window) front=() ;;
  "") ;;
  *) echo "usage: $0 [--window]" >&2; exit 2 ;;
esac

for program in "$pellion" "$sim"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; build first (make demo-build)" >&2
    exit 1
  fi
done
for tool in objcopy cmp; do
  command -v "$tool" >/dev/null || { echo "demo: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pellion-demo.XXXXXX")
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The updater lists every link in the port directory as a port; a private one
# shows it the simulated radio and nothing else of the kind.
export PELLION_PORT_DIR=$work/ports
mkdir -p "$PELLION_PORT_DIR"

# The firmware: the given S-record file, or random bytes from address 0.
if [ -n "${DEMO_IMAGE:-}" ]; then
  image=$DEMO_IMAGE
else
  image=$work/firmware.s3
  head -c "${DEMO_IMAGE_BYTES:-262144}" /dev/urandom >"$work/firmware.src.bin"
  objcopy -I binary -O srec --srec-forceS3 "$work/firmware.src.bin" "$image"
fi
objcopy -I srec -O binary "$image" "$work/firmware.bin"
image_bytes=$(stat -c %s "$work/firmware.bin")
echo "demo: firmware $image ($image_bytes bytes)"

sim_args=(--port-dir "$PELLION_PORT_DIR" --flash-out "$work/flash.bin" --flash-range
          --log "$work/radio.log")
[ -n "${DEMO_BAUD:-}" ] && sim_args+=(--baud "$DEMO_BAUD")
"$sim" "${sim_args[@]}" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^ready ' "$work/sim.out" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^ready ' "$work/sim.out"; then
  echo "demo: the simulated radio did not start:" >&2
  cat "$work/sim.out" >&2
  exit 1
fi
echo "demo: simulated radio $(grep '^ready ' "$work/sim.out" | head -1 | cut -d' ' -f2-)" \
     "as \"$(ls "$PELLION_PORT_DIR")\""

# USB mode ('1' in position 0, the default) preselects the port whose name
# holds the driver pattern "TRB-42K": the simulated radio.
echo "demo: pellion ${front[*]} /s1 /f$image"
set +e
"$pellion" "${front[@]}" /s1 "/f$image"
status=$?
set -e

kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=
echo "demo: radio $(grep '^summary' "$work/sim.out" || echo 'summary missing')"

if [ "$status" -ne 0 ]; then
  echo "demo: pellion ended with exit code $status" >&2
  [ "$status" -eq 1 ] && echo "demo: (a copy of pellion that is already running makes a second one end at once)" >&2
  exit 1
fi
# The flash file holds the programmed range from the image's first address:
# the image itself, then at most the erased (0xFF) rest of the last chunk.
if ! cmp -n "$image_bytes" "$work/firmware.bin" "$work/flash.bin"; then
  echo "demo: FAILED: the radio's flash differs from the image" >&2
  exit 1
fi
if [ "$(tail -c +$((image_bytes + 1)) "$work/flash.bin" | tr -d '\377' | wc -c)" -ne 0 ]; then
  echo "demo: FAILED: the radio's flash holds more than the image" >&2
  exit 1
fi
echo "demo: OK: the radio's flash equals the image ($image_bytes bytes)"
