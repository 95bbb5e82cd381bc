#!/usr/bin/env bash
# The 16550 UART (the 8250 driver, /dev/ttyS1, COM2): a whole update of a
# 32 KiB image with RTS lowered, then a small one with RTS raised. While the
# program holds the port the driver shows DTR raised, RTS as the line
# settings say and the low-latency flag it asked for; after it closes the
# flag is as it was.
# shellcheck source=tests/drivers/rig.sh
source "$(dirname "${BASH_SOURCE[0]}")/rig.sh"

guest() {
    guest_line_state /dev/ttyS1 >"$RIG_RUN/before.state"
    guest_watch whole /dev/ttyS1
    guest_update whole /s0 --port=2 --line=9600:8:N:1:D
    guest_unwatch
    guest_line_state /dev/ttyS1 >"$RIG_RUN/after.state"
    guest_watch rts-raised /dev/ttyS1
    guest_update rts-raised /s0 --port=2 --line=9600:8:N:1:E
    guest_unwatch
}

host() {
    rig_image whole 32768
    rig_image rts-raised 1024
    rig_boot
    rig_radio whole "$RIG_UART"
    rig_await whole.rc
    rig_radio_stop whole
    rig_radio rts-raised "$RIG_UART"
    rig_wait_guest
    rig_radio_stop rts-raised

    check_completed whole "32 KiB through ttyS1 (COM2)"
    check_completed rts-raised "1 KiB through ttyS1 with RTS raised"
    check "the low-latency flag is off before the program runs" \
        rig_state_without_low_latency before.state
    check "the low-latency flag is on while the program holds ttyS1" rig_held_samples whole
    check "DTR raised and RTS low while it holds ttyS1 with RTS \"D\"" \
        rig_held_lines_are whole DTR '!RTS'
    check "DTR and RTS raised while it holds ttyS1 with RTS \"E\"" \
        rig_held_lines_are rts-raised DTR RTS
    check "the low-latency flag is off again after it closed ttyS1" \
        rig_state_without_low_latency after.state
}

rig_main "$@"
