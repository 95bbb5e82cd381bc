#!/usr/bin/env bash
# The FTDI USB adapter (ftdi_sio, /dev/ttyUSB0, COM33): a whole update of a
# 32 KiB image in serial mode; the driver's latency timer is 1 ms while the
# program holds the port (the low-latency flag it asks for) and as before once
# it closed. Then, with udev naming the port as a desktop does, USB mode finds
# the adapter by its USB product name and updates through it.
# shellcheck source=tests/drivers/rig.sh
source "$(dirname "${BASH_SOURCE[0]}")/rig.sh"

readonly product="QEMU USB SERIAL"  # what QEMU's adapter calls itself

guest() {
    guest_line_state /dev/ttyUSB0 >"$RIG_RUN/before.state"
    guest_watch whole /dev/ttyUSB0
    guest_update whole /s0 --port=33
    guest_unwatch
    guest_line_state /dev/ttyUSB0 >"$RIG_RUN/after.state"

    guest_start_udev
    "$PELLION" --list-ports /s1 --driver="$product" >"$RIG_RUN/by-name.list" 2>&1
    guest_update by-name /s1 --driver="$product"
}

host() {
    rig_image whole 32768
    rig_image by-name 4096
    rig_boot
    rig_radio whole "$RIG_USB"
    rig_await whole.rc
    rig_radio_stop whole
    rig_radio by-name "$RIG_USB"
    rig_wait_guest
    rig_radio_stop by-name

    check_completed whole "32 KiB through ttyUSB0 (COM33)"
    local before after
    before=$(cat "$RIG_RUN/before.state")
    after=$(cat "$RIG_RUN/after.state")
    check "the latency timer is not 1 ms before the program runs ($before)" \
        [ "${before#latency_timer=}" -ne 1 ]
    check "the latency timer is 1 ms while the program holds ttyUSB0" \
        grep -qx latency_timer=1 "$RIG_RUN/whole.watch"
    check "the latency timer is as before after it closed ttyUSB0 ($after)" \
        test "$after" = "$before"

    check "the port list names ttyUSB0 \"$product\"" \
        grep -q "^COM33 .*$product \[/dev/ttyUSB0\] (COM33)" "$RIG_RUN/by-name.list"
    check "the port list says USB mode selects COM33" \
        grep -q "^USB mode selects COM33," "$RIG_RUN/by-name.list"
    check "USB mode connects to COM33 by the name \"$product\"" \
        rig_said by-name "USB port COM33 : $product \[/dev/ttyUSB0\] (COM33), chosen because"
    check_completed by-name "4 KiB through ttyUSB0 in USB mode"
}

rig_main "$@"
