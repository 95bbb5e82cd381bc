#!/usr/bin/env bash
# Updates at the radio's pace: QEMU's UART and FTDI adapter hand bytes on at
# once, so the simulated radio paces each line (--baud) as a real one would.
#  - 32 KiB at 115200 baud through ttyS1 and through ttyUSB0: "Complete!!",
#    the flash equal to the image, and the write's time against the
#    wire-time bound (every byte of the write both ways, 10 bits a byte),
#    printed;
#  - 1200 baud through ttyS1 with every answer to the chunk dropped: three
#    sends, each given its time to cross, then a failure, never "Complete!!".
# shellcheck source=tests/drivers/rig.sh
source "$(dirname "${BASH_SOURCE[0]}")/rig.sh"
# shellcheck source=tests/support/paced_figures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/paced_figures.sh"

readonly rate=115200  # bits per second

guest() {
    guest_update uart-paced /s0 --port=2 --line=$rate:8:N:1:D
    guest_update usb-paced /s0 --port=33 --line=$rate:8:N:1:D
    guest_update dropped /s0 --port=2 --line=1200:8:N:1:D
}

# The shortest time between two sends of a chunk in the program's log.
shortest_resend_gap() {
    stamps ' TX:\(278\)\[#CFLWR' "$1" |
        awk 'NR > 1 && (NR == 2 || $1 - last < gap) { gap = $1 - last } { last = $1 }
             END { printf "%.3f\n", gap }'
}

# NAME WHAT: the write's time against its wire-time bound, printed (and
# kept in figures.txt); false when it was shorter than the line allows.
check_paced() {
    local bytes chunks seconds step
    bytes=$(write_wire_bytes "$RIG_RUN/$1.radio.log")
    chunks=$(grep -c '^RX #CFLWR' "$RIG_RUN/$1.radio.log")
    read -r seconds step < <(write_times "$RIG_RUN/$1.log")
    awk -v what="$2" -v r="$rate" -v b="$bytes" -v c="$chunks" -v s="$seconds" -v m="$step" 'BEGIN {
        bound = b * 10 / r
        printf "figure: %s at %d baud: write %.2f s for %d chunks, wire-time bound %.2f s (%d bytes both ways), ratio %.3f\n", what, r, s, c, bound, b, s / bound
        printf "figure: %s: median chunk %.1f ms against %.1f ms of wire time, ratio %.3f\n", what, m * 1000, bound / c * 1000, m / (bound / c)
    }' | tee -a "$RIG_RUN/figures.txt"
    check "$2: the write took at least its wire time (the radio paced the line)" \
        awk -v b="$bytes" -v s="$seconds" -v r="$rate" 'BEGIN { exit !(b > 0 && s >= 0.98 * b * 10 / r) }'
}

host() {
    rig_image uart-paced 32768
    rig_image usb-paced 32768
    rig_image dropped 128
    rig_boot
    rig_radio uart-paced "$RIG_UART" --baud $rate
    rig_radio usb-paced "$RIG_USB" --baud $rate
    rig_await uart-paced.rc
    rig_radio_stop uart-paced
    rig_radio dropped "$RIG_UART" --baud 1200 --drop CFLWR:1:always
    rig_wait_guest
    rig_radio_stop usb-paced
    rig_radio_stop dropped

    check_completed uart-paced "32 KiB at $rate baud through ttyS1"
    check_paced uart-paced "ttyS1 (8250)"
    check_completed usb-paced "32 KiB at $rate baud through ttyUSB0"
    check_paced usb-paced "ttyUSB0 (ftdi_sio)"

    check "1200 baud, the answers dropped: exit code 1" rig_rc_is dropped 1
    check "1200 baud, the answers dropped: no \"Complete!!\"" rig_not rig_said dropped 'Complete!!'
    check "1200 baud, the answers dropped: the chunk was sent three times" \
        [ "$(grep -c '^RX #CFLWR' "$RIG_RUN/dropped.radio.log")" -eq 3 ]
    # A send's answer time-out counts from when its last byte has crossed the
    # line: a chunk's 278 bytes take 2.3 s at 1200 baud, its time-out is 8 s.
    local gap
    gap=$(shortest_resend_gap "$RIG_RUN/dropped.log")
    check "1200 baud: each resend came after the chunk's wire time and its time-out ($gap s)" \
        awk -v g="$gap" 'BEGIN { exit !(g >= 278 * 10 / 1200 + 8 - 0.05) }'
}

rig_main "$@"
