#!/usr/bin/env bash
# The FTDI adapter pulled out mid-write (QEMU's device_del, a real USB
# disconnect for ftdi_sio): the program says the port "was lost" within 2 s,
# ends with exit code 1 and never says "Complete!!". Plugged back in
# (device_add), the adapter is ttyUSB0 again and a new run completes.
# shellcheck source=tests/drivers/rig.sh
source "$(dirname "${BASH_SOURCE[0]}")/rig.sh"

readonly pulled_after_chunks=4
readonly lost_within_s=2  # how soon the user must be told

guest() {
    guest_update pulled /s0 --port=33
    guest_await replugged.ready && guest_wait_device /dev/ttyUSB0
    guest_update replugged /s0 --port=33
}

# Waits until the radio's log holds N chunk writes.
await_chunks() {
    local log=$RIG_RUN/$1.radio.log n=$2 tenths=0
    until [ "$(grep -c '^RX #CFLWR' "$log" 2>/dev/null)" -ge "$n" ]; do
        rig_guest_runs || rig_fail "the guest ended before chunk $n reached the radio"
        [ "$tenths" -ge 3000 ] && rig_fail "chunk $n did not reach the radio within 300 s"
        sleep 0.05
        tenths=$((tenths + 1))
    done
}

# Seconds until the program's output says the port was lost (at most 30).
seconds_until_lost() {
    local since=$1 tenths=0
    until grep -q 'was lost' "$RIG_RUN/pulled.out" 2>/dev/null; do
        [ "$tenths" -ge 600 ] && break
        sleep 0.05
        tenths=$((tenths + 1))
    done
    rig_seconds_since "$since"
}

host() {
    rig_image pulled 32768
    rig_image replugged 4096
    rig_boot
    rig_radio pulled "$RIG_USB"
    await_chunks pulled "$pulled_after_chunks"
    local pulled_at lost_after
    pulled_at=$(date +%s.%N)
    rig_qmp device_del '{"id": "ftdi"}'
    lost_after=$(seconds_until_lost "$pulled_at")
    echo "figure: \"was lost\" shown $lost_after s after the adapter was pulled (chunk $pulled_after_chunks)" |
        tee "$RIG_RUN/figures.txt"
    rig_await pulled.rc
    rig_radio_stop pulled
    rig_qmp device_add '{"driver": "usb-serial", "id": "ftdi", "bus": "usb.0", "chardev": "ftdi-line", "always-plugged": true}'
    rig_radio replugged "$RIG_USB"
    rig_wait_guest
    rig_radio_stop replugged

    check "pulled: \"was lost\" within $lost_within_s s" \
        awk -v s="$lost_after" -v limit="$lost_within_s" 'BEGIN { exit !(s <= limit) }'
    check "pulled: the text names COM33" rig_said pulled 'COM33 was lost'
    check "pulled: exit code 1" rig_rc_is pulled 1
    check "pulled: no \"Complete!!\"" rig_not rig_said pulled 'Complete!!'
    check_completed replugged "plugged back in: 4 KiB through ttyUSB0"
}

rig_main "$@"
