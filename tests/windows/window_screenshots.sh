#!/usr/bin/env bash
# The Windows window under Wine on a virtual display, used as a user uses it
# (Version and Start pressed through the window system, by their keys), against
# the simulated radio of the Linux build on a pseudo-terminal mapped to COM41;
# and pictures of it: idle (the port chosen, before Version), writing, and the
# completion box. A check too: it fails unless the update completed with the
# radio's flash equal to the image and the program ended with exit code 0.
#   window_screenshots.sh WINDOWS_BUILD_DIR RELEASE_BUILD_DIR OUT_DIR [gate]
# Writes OUT_DIR/windows-idle.png, windows-writing.png, windows-complete.png.
# With "gate" the radio already has the update's version: after Version the
# box says so, and nothing is erased or written (no pictures).
# Needs Xvfb, openbox, xdotool, ImageMagick's import, socat and objcopy.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
windows_build=$(cd "$1" && pwd)
release_build=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
mode=${4:-update}
program=$windows_build/src/app/pellion.exe
radio_sim=$release_build/tools/radio-sim/pellion-radio-sim
image_bytes=16384  # at the paced rate below, a write of about 20 s
rate=57600         # bits per second the radio takes the line at
com=41
wait_seconds=60    # for any one step under a loaded Wine

# The screen cut to what shows on it (the window, and a box over it).
shoot() { import -window root png:- | convert png:- -trim +repage "$out/$1"; }

work=$(mktemp -d)
harness=$work/harness
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$here/wine/wine_prefix.sh" down "$harness" >/dev/null 2>&1 || true
  "$here/wine/wine_display.sh" down "$harness" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$here/wine/wine_display.sh" up "$harness" >/dev/null
"$here/wine/wine_prefix.sh" up "$harness" "$com" >/dev/null
display=$(cat "$harness/display")

head -c "$image_bytes" /dev/urandom >"$work/image.bin"
objcopy -I binary -O srec --srec-forceS3 "$work/image.bin" "$work/image.s3"

# The line: one end where the prefix's COM41 points, the radio on the other.
socat "pty,raw,echo=0,link=$harness/ports/com$com" "pty,raw,echo=0,link=$work/radio" \
  </dev/null >"$work/socat.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/radio" ] && break; sleep 0.1; done
radio_version=()
[ "$mode" = gate ] && radio_version=(--version-text 3.01.00)
"$radio_sim" --device "$work/radio" --baud "$rate" --flash-out "$work/flash.bin" --flash-range \
  --log "$work/radio.log" "${radio_version[@]}" </dev/null >"$work/radio.out" 2>&1 &
radio=$!
pids+=($!)

source "$here/wine/wine_env.sh" "$harness"
export DISPLAY=$display
(cd "$work" && wine "$program" /s0 "--port=$com" "/fZ:$work/image.s3" \
  </dev/null >"$work/pellion.out" 2>&1; echo $? >"$work/pellion.status") &
pids+=($!)

# Visible windows titled as the program's: the window, then also its box.
windows_shown() { xdotool search --onlyvisible --name "Firmware Update" 2>/dev/null | wc -l; }
wait_for_windows() {
  for _ in $(seq $((wait_seconds * 10))); do
    [ "$(windows_shown)" -ge "$1" ] && return 0
    sleep 0.1
  done
  echo "window_screenshots: no $1 window(s) after ${wait_seconds} s" >&2
  cat "$work/pellion.out" >&2
  return 1
}
wait_for_windows 1
window=$(xdotool search --onlyvisible --name "Firmware Update" | head -1)
sleep 1

fail() {
  echo "window_screenshots: $*" >&2
  cat "$work/pellion.out" "$work/radio.out" >&2
  exit 1
}

if [ "$mode" = gate ]; then
  xdotool windowactivate --sync "$window" key alt+v
  wait_for_windows 2 || fail "no box after Version on a radio that needs no update"
  if grep -qE '^RX #(CFLER|CFLWR)' "$work/radio.log"; then
    fail "the radio was erased or written though it needs no update"
  fi
  box=$(xdotool search --onlyvisible --name "Firmware Update" | tail -1)
  xdotool windowactivate --sync "$box" key Return
  echo "window_screenshots: a radio that needs no update: the box, nothing erased"
  exit 0
fi
shoot windows-idle.png

# As a user at the keyboard: Alt+V (Version), then, once Ready, Alt+S (Start).
xdotool windowactivate --sync "$window" key alt+v
sleep 5  # the version exchange and the 2 s to Ready
xdotool windowactivate --sync "$window" key alt+s
sleep 6  # the bar well under way, with its time left
shoot windows-writing.png

wait_for_windows 2
sleep 1
shoot windows-complete.png
box=$(xdotool search --onlyvisible --name "Firmware Update" | tail -1)
xdotool windowactivate --sync "$box" key Return
for _ in $(seq $((wait_seconds * 10))); do [ -s "$work/pellion.status" ] && break; sleep 0.1; done
status=$(cat "$work/pellion.status" 2>/dev/null || echo '?')
echo "window_screenshots: pellion.exe ended with $status"
[ "$status" = 0 ] || fail "pellion.exe ended with $status"
kill "$radio"
wait "$radio" 2>/dev/null || true
cmp -s -n "$image_bytes" "$work/image.bin" "$work/flash.bin" ||
  fail "the radio's flash differs from the image"
echo "window_screenshots: complete, the flash equal to the image; pictures in $out"
