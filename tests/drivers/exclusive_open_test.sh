#!/usr/bin/env bash
# The exclusive open, as a user who is not root (root may open a port held
# exclusively): on each driver, while the program updates through the port,
# another program's open is refused; once it has closed, the port opens again,
# and a second update through it completes.
# shellcheck source=tests/drivers/rig.sh
source "$(dirname "${BASH_SOURCE[0]}")/rig.sh"

readonly user_id=65534  # nobody
readonly user_home=/run/user/$user_id

as_user() {
    setpriv --reuid="$user_id" --regid="$user_id" --groups="$dialout" \
        env HOME="$user_home" XDG_RUNTIME_DIR="$user_home" "$@"
}

# Opens the port as the user without taking it (stty only reads its
# settings); its message and exit code into NAME.
open_as_user() {
    as_user stty -F "$1" >"$RIG_RUN/$2" 2>&1
    echo "exit $?" >>"$RIG_RUN/$2"
}

# NAME DEVICE COM: an update as the user, another open while it runs, one
# after it ended, then a second update.
exclusive_on() {
    local name=$1 device=$2 com=$3 pid
    # Given to the group a desktop gives serial ports to.
    chgrp "$dialout" "$device"
    chmod 660 "$device"
    # The user may not reach the build tree; the program and its images are
    # copied where it can.
    cp "$RIG_RUN/$name.s3" "$RIG_RUN/$name-again.s3" "$user_home/"
    guest_await "$name.ready" || return
    as_user "$user_home/pellion" --console /s0 --port="$com" --firmware="$user_home/$name.s3" \
        --log=1 >"$RIG_RUN/$name.out" 2>"$RIG_RUN/$name.log" </dev/null &
    pid=$!
    # The radio has a chunk: the program holds the port.
    until grep -q '^RX #CFLWR' "$RIG_RUN/$name.radio.log" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
    done
    open_as_user "$device" "$name.open-held"
    kill -0 "$pid" 2>/dev/null && echo "still updating" >>"$RIG_RUN/$name.open-held"
    wait "$pid"
    echo "$?" >"$RIG_RUN/$name.rc"
    open_as_user "$device" "$name.open-after"

    guest_await "$name-again.ready" || return
    as_user "$user_home/pellion" --console /s0 --port="$com" \
        --firmware="$user_home/$name-again.s3" --log=1 \
        >"$RIG_RUN/$name-again.out" 2>"$RIG_RUN/$name-again.log" </dev/null
    echo "$?" >"$RIG_RUN/$name-again.rc"
}

guest() {
    dialout=$(getent group dialout | cut -d: -f3)
    dialout=${dialout:-20}  # Debian's number for it
    mkdir -m 700 "$user_home"
    cp "$PELLION" "$user_home/pellion"
    chown -R "$user_id:$user_id" "$user_home"
    as_user id -u >"$RIG_RUN/user-id"
    exclusive_on uart /dev/ttyS1 2
    exclusive_on usb /dev/ttyUSB0 33
}

# NAME LINE: the two updates' radios, one after the other. The first paces
# its line, so that the update lasts a few seconds however fast the machine:
# long enough for the other open to come while it runs.
serve() {
    rig_radio "$1" "$2" --baud 115200
    rig_await "$1.rc"
    rig_radio_stop "$1"
    rig_radio "$1-again" "$2"
    rig_await "$1-again.rc"
    rig_radio_stop "$1-again"
}

host() {
    local name
    for name in uart usb; do
        rig_image "$name" 16384
        rig_image "$name-again" 1024
    done
    rig_boot
    serve uart "$RIG_UART"
    serve usb "$RIG_USB"
    rig_wait_guest

    check "the runs below are a user's who is not root (uid $(cat "$RIG_RUN/user-id"))" \
        grep -qx "$user_id" "$RIG_RUN/user-id"
    for name in uart usb; do
        check "$name: another open as the user is refused while the program updates" \
            grep -qz 'Device or resource busy.*exit 1.*still updating' "$RIG_RUN/$name.open-held"
        check_completed "$name" "$name: the update as the user"
        check "$name: the port opens again as the user once the program closed it" \
            grep -qx 'exit 0' "$RIG_RUN/$name.open-after"
        check_completed "$name-again" "$name: a second update as the user"
    done
}

rig_main "$@"
