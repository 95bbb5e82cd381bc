#!/usr/bin/env bash
# The Windows window under Wine on a virtual display, used as a user uses it
# (Version and Start clicked with the mouse through the window system, the
# boxes closed by a click on their OK), against the simulated radio of the
# Linux build on a pseudo-terminal mapped to COM41; and pictures of it: idle
# (the port chosen, before Version), the port list opened (each port's name
# beside its entry), writing, and the completion box. A check too: it fails
# unless the update completed with the radio's flash equal to the image and
# the program ended with exit code 0.
#   window_screenshots.sh WINDOWS_BUILD_DIR RELEASE_BUILD_DIR OUT_DIR [gate]
# Writes OUT_DIR/windows-idle.png, windows-ports.png, windows-writing.png and
# windows-complete.png.
# With "gate" the radio already has the update's version: after Version the
# box says so, and nothing is erased or written (no pictures).
# Wine draws the controls itself, so they are no X windows: each click goes
# to the centre of the control's screen rectangle as the Windows side reports
# it (control_place.exe, built with the Windows build); Wine without a virtual
# desktop keeps Windows' screen coordinates equal to the X root's. A click is
# made only once its button is enabled (Start is, after Ready) and must show
# on the line (the radio's log: the version request, the erase), so a missed
# click fails at once with its name.
# Needs Xvfb, openbox, xdotool, ImageMagick's import, socat and objcopy.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
windows_build=$(cd "$1" && pwd)
release_build=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
mode=${4:-update}
program=$windows_build/src/app/pellion.exe
control_place=$windows_build/tests/windows/control_place.exe
title="Firmware Update"  # how the window's title (and its boxes') begins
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
windows_shown() { xdotool search --onlyvisible --name "$title" 2>/dev/null | wc -l; }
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
# The whole title, as control_place.exe finds the window by.
window_title=$(xdotool getwindowname "$(xdotool search --onlyvisible --name "$title" | head -1)")
sleep 1

fail() {
  echo "window_screenshots: $*" >&2
  cat "$work/pellion.out" "$work/radio.out" >&2
  exit 1
}

# A left click at the centre of control ID of the window (or of its box, for
# IDOK), once it shows and is enabled; the pointer then leaves the window, so
# that no button shows as under it in the pictures.
click() {
  local id=$1 name=$2 place="" deadline=$((SECONDS + wait_seconds))
  until place=$(wine "$control_place" "$window_title" "$id" 2>/dev/null | tr -d '\r'); do
    [ "$SECONDS" -lt "$deadline" ] || fail "no enabled $name to click after ${wait_seconds} s"
    sleep 0.2
  done
  read -r x y <<<"$place"
  xdotool mousemove --sync "$x" "$y" click 1 mousemove --sync 0 0
}
# The radio's log shows a line matching PATTERN: the click took.
wait_for_radio() {
  local pattern=$1 what=$2
  for _ in $(seq $((wait_seconds * 10))); do
    grep -qE "$pattern" "$work/radio.log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$what: the radio heard nothing of it in ${wait_seconds} s"
}
wait_for_box_gone() {
  for _ in $(seq $((wait_seconds * 10))); do
    [ "$(windows_shown)" -le 1 ] && return 0
    sleep 0.1
  done
  fail "the box stayed after a click on its OK"
}
# Control ids: the dialog's (dialog_view.h), and IDOK, the box's only button.
version_id=1007
start_id=1002
port_id=1006
ok_id=1

if [ "$mode" = gate ]; then
  click "$version_id" Version
  wait_for_radio '^RX #CVRRQ' "the click on Version"
  wait_for_windows 2 || fail "no box after Version on a radio that needs no update"
  if grep -qE '^RX #(CFLER|CFLWR)' "$work/radio.log"; then
    fail "the radio was erased or written though it needs no update"
  fi
  click "$ok_id" "OK of the box"
  wait_for_box_gone
  echo "window_screenshots: a radio that needs no update: the box, nothing erased"
  exit 0
fi
shoot windows-idle.png
# The port list opened, then closed again by a second click, the port as chosen.
click "$port_id" "port list"
sleep 1
shoot windows-ports.png
click "$port_id" "port list"

# As a user with the mouse: Version, then, once Ready enables it, Start.
click "$version_id" Version
wait_for_radio '^RX #CVRRQ' "the click on Version"
click "$start_id" Start
wait_for_radio '^RX #CFLER' "the click on Start"
sleep 3  # the bar well under way, with its time left
shoot windows-writing.png

wait_for_windows 2
sleep 1
shoot windows-complete.png
click "$ok_id" "OK of the completion box"
for _ in $(seq $((wait_seconds * 10))); do [ -s "$work/pellion.status" ] && break; sleep 0.1; done
status=$(cat "$work/pellion.status" 2>/dev/null || echo '?')
echo "window_screenshots: pellion.exe ended with $status"
[ "$status" = 0 ] || fail "pellion.exe ended with $status"
kill "$radio"
wait "$radio" 2>/dev/null || true
cmp -s -n "$image_bytes" "$work/image.bin" "$work/flash.bin" ||
  fail "the radio's flash differs from the image"
echo "window_screenshots: complete, the flash equal to the image; pictures in $out"
