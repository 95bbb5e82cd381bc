# shellcheck shell=bash
# The driver tests' rig, sourced by each test. It boots the guest that
# build_guest.sh made in QEMU (TCG) with two real serial devices whose far
# ends are pseudo-terminals on the host:
#   /dev/ttyS1    (COM2)   a 16550A UART, QEMU's isa-serial: the 8250 driver
#   /dev/ttyUSB0  (COM33)  an FTDI adapter, QEMU's usb-serial on xHCI: ftdi_sio
# and serves those ends with the simulated radio. /dev/ttyS0 is the guest's
# console. The guest runs the host's build of the program.
#
# A test is one script with both halves; the guest runs the same file:
#   source "$(dirname "${BASH_SOURCE[0]}")/rig.sh"
#   guest() { ...; }    # in the guest, as root, chrooted in the host's root
#   host() { ...; }     # on the host: images, rig_boot, radios, checks
#   rig_main "$@"
# Everything a run makes stays in <build>/drivers/runs/<test>/, which the
# guest sees at the same path: the images, the program's output (NAME.out),
# its log (NAME.log) and exit code (NAME.rc), each radio's log and flash, the
# guest's console (console.log) and QEMU's own messages (qemu.log).
#
# Environment: PELLION_BUILD_DIR, the build to test (default build/release
# of this checkout).

# --- the guest's half ----------------------------------------------------------

# A whole update: pellion --console with the image NAME.s3 and the given
# settings, once the host has said that radio NAME is listening.
guest_update() {
    local name=$1
    shift
    guest_await "$name.ready" || return 0
    "$PELLION" --console "$@" --firmware="$RIG_RUN/$name.s3" --log=1 \
        >"$RIG_RUN/$name.out" 2>"$RIG_RUN/$name.log" </dev/null
    echo "$?" >"$RIG_RUN/$name.rc"
    echo "guest: $name: pellion exit code $(cat "$RIG_RUN/$name.rc")"
}

# Waits for a sign from the host (a file it makes in the run folder).
guest_await() {
    local tenths=0
    while [ ! -e "$RIG_RUN/$1" ]; do
        if [ "$tenths" -ge 3000 ]; then
            echo "guest: gave up waiting for $1 from the host"
            return 1
        fi
        sleep 0.1
        tenths=$((tenths + 1))
    done
}

guest_wait_device() {
    local tenths=0
    while [ ! -c "$1" ] && [ "$tenths" -lt 300 ]; do
        sleep 0.1
        tenths=$((tenths + 1))
    done
    [ -c "$1" ] || echo "guest: $1 did not appear"
}

# One line of what the driver shows of a port, read without opening it
# (an open raises RTS and DTR itself): for a UART its line of
# /proc/tty/driver/serial (the modem lines it drives) between two reads of
# its flags (ASYNC_LOW_LATENCY is 0x2000), for a USB adapter its latency
# timer.
guest_line_state() {
    local tty=${1#/dev/} flags line
    if [ -e "/sys/class/tty/$tty/flags" ]; then
        flags=$(cat "/sys/class/tty/$tty/flags")
        line=$(grep "^${tty#ttyS}: " /proc/tty/driver/serial)
        echo "serial=[$line] flags=$flags/$(cat "/sys/class/tty/$tty/flags")"
    else
        echo "latency_timer=$(cat "/sys/bus/usb-serial/devices/$tty/latency_timer" 2>/dev/null)"
    fi
}

# Samples the line state into NAME.watch every 0.2 s until guest_unwatch.
guest_watch() {
    local name=$1 device=$2
    while :; do
        guest_line_state "$device"
        sleep 0.2
    done >"$RIG_RUN/$name.watch" &
    rig_watcher=$!
}

guest_unwatch() {
    kill "$rig_watcher" 2>/dev/null
    wait "$rig_watcher" 2>/dev/null
}

# udevd from the distribution's package (unpacked by build_guest.sh) with the
# rules that name serial ports, so that the port list reads the adapter's USB
# product name from udev's database, as on a desktop.
guest_start_udev() {
    mkdir -p /run/udev/rules.d /run/udev-bin
    cp "$RIG_UDEV/lib/udev/rules.d/50-udev-default.rules" \
        "$RIG_UDEV/lib/udev/rules.d/60-serial.rules" /run/udev/rules.d/
    # udevadm is udevd when it is called by that name.
    ln -sf "$RIG_UDEV/bin/udevadm" /run/udev-bin/systemd-udevd
    # Without this it refuses to run in a chroot.
    export SYSTEMD_IGNORE_CHROOT=1
    /run/udev-bin/systemd-udevd --daemon
    "$RIG_UDEV/bin/udevadm" trigger --action=add --subsystem-match=usb --subsystem-match=tty
    "$RIG_UDEV/bin/udevadm" settle --timeout=120
}

# --- the host's half -----------------------------------------------------------

readonly rig_step_limit_s=300  # for any one wait: a step that takes longer hangs
rig_failures=0
rig_qemu=
rig_sockets=
declare -A rig_radios=()
declare -A rig_line_served=()

check() {  # DESCRIPTION COMMAND...: one verdict
    local what=$1
    shift
    if "$@" >/dev/null; then
        echo "PASS: $what"
    else
        echo "FAIL: $what"
        rig_failures=$((rig_failures + 1))
    fi
}

rig_not() { ! "$@"; }

rig_fail() {  # stops the test: a step it needs did not happen
    echo "FAIL: $*"
    rig_failures=$((rig_failures + 1))
    exit 1
}

rig_cleanup() {
    local status=$?
    local name
    for name in "${!rig_radios[@]}"; do rig_radio_stop "$name"; done
    if [ -n "$rig_qemu" ] && kill -0 "$rig_qemu" 2>/dev/null; then
        kill -TERM "$rig_qemu" 2>/dev/null
        wait "$rig_qemu" 2>/dev/null
    fi
    [ -n "$rig_sockets" ] && rm -rf "$rig_sockets"
    if [ "$status" -ne 0 ] || [ "$rig_failures" -ne 0 ]; then
        echo "--- the guest's console (last lines; all of it in $RIG_RUN/console.log):"
        tail -n 30 "$RIG_RUN/console.log" 2>/dev/null | tr -d '\r'
        echo "--- $rig_name failed; its run is kept in $RIG_RUN: console.log (the guest's"
        echo "    console), NAME.out, NAME.log and NAME.rc (each program run), NAME.radio.log"
        echo "    and NAME.flash (its radio), qemu.log and qmp.log (QEMU)"
        exit 1
    fi
}

# A firmware image of random bytes from address 0: NAME.s3 for the program,
# NAME.bin to compare the radio's flash with.
rig_image() {
    local name=$1 bytes=$2
    head -c "$bytes" /dev/urandom >"$RIG_RUN/$name.raw"
    objcopy -I binary -O srec --srec-forceS3 "$RIG_RUN/$name.raw" "$RIG_RUN/$name.s3"
    objcopy -I srec -O binary "$RIG_RUN/$name.s3" "$RIG_RUN/$name.bin"
    rm -f "$RIG_RUN/$name.raw"
}

# Boots the guest; it runs this script's guest(). Sets RIG_UART and RIG_USB
# to the host ends of ttyS1 and ttyUSB0.
rig_boot() {
    local ptys=$RIG_RUN/qemu.log kernel_args
    cat >"$RIG_RUN/guest.sh" <<EOF
export RIG_RUN='$RIG_RUN' RIG_UDEV='$RIG_DIR/udev' PELLION='$PELLION' XDG_RUNTIME_DIR=/run/user/0
: >'$RIG_RUN/guest.started'
mkdir -p -m 700 /run/user/0
bash '$RIG_SCRIPT' --guest
EOF
    # no_timer_check: on a busy host the emulated CPU can miss the kernel's
    # early check of the timer interrupt, which then panics.
    kernel_args="console=ttyS0 panic=-1 quiet no_timer_check rig.run=$RIG_RUN/guest.sh rig.out=$RIG_RUN"
    # A socket's path must be short; the build tree's may not be.
    rig_sockets=$(mktemp -d "${TMPDIR:-/tmp}/pellion-rig.XXXXXX")
    : >"$ptys"
    qemu-system-x86_64 -M pc -m 1024 -smp 1 -nodefaults -display none -no-reboot \
        -kernel "$RIG_DIR/guest/vmlinux" -initrd "$RIG_DIR/guest/initramfs.cpio.gz" \
        -append "$kernel_args" \
        -chardev "file,id=console,path=$RIG_RUN/console.log" -serial chardev:console \
        -chardev pty,id=uart-line -serial chardev:uart-line \
        -device qemu-xhci,id=usb -chardev pty,id=ftdi-line \
        -device usb-serial,id=ftdi,bus=usb.0,chardev=ftdi-line,always-plugged=on \
        -qmp "unix:$rig_sockets/qmp,server=on,wait=off" \
        -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
        -virtfs "local,path=$RIG_RUN,mount_tag=rigout,security_model=none" \
        </dev/null >"$ptys" 2>&1 &
    rig_qemu=$!
    rig_booted_at=$(date +%s.%N)
    # QEMU names each pseudo-terminal it makes as it starts.
    local tenths=0
    while [ "$(grep -c 'char device redirected to' "$ptys")" -lt 2 ]; do
        kill -0 "$rig_qemu" 2>/dev/null || {
            cat "$ptys"
            rig_fail "QEMU did not start"
        }
        [ "$tenths" -ge 300 ] && rig_fail "QEMU named no pseudo-terminals within 30 s"
        sleep 0.1
        tenths=$((tenths + 1))
    done
    RIG_UART=$(sed -n 's|^char device redirected to \(/dev/pts/[0-9]*\) (label uart-line)$|\1|p' "$ptys")
    RIG_USB=$(sed -n 's|^char device redirected to \(/dev/pts/[0-9]*\) (label ftdi-line)$|\1|p' "$ptys")
    if [ -z "$RIG_UART" ] || [ -z "$RIG_USB" ]; then
        rig_fail "no pseudo-terminals in $ptys"
    fi
}

# Starts the simulated radio NAME on a line's host end (PTY) with more
# options, and tells the guest it listens (NAME.ready).
rig_radio() {
    local name=$1 pty=$2
    shift 2
    : >"$RIG_RUN/$name.radio.out"
    "$RADIO_SIM" --device "$pty" --flash-out "$RIG_RUN/$name.flash" --flash-range \
        --log "$RIG_RUN/$name.radio.log" "$@" >"$RIG_RUN/$name.radio.out" 2>&1 &
    rig_radios[$name]=$!
    local tenths=0
    until grep -q '^ready ' "$RIG_RUN/$name.radio.out"; do
        kill -0 "${rig_radios[$name]}" 2>/dev/null || rig_fail "radio $name did not start: $(cat "$RIG_RUN/$name.radio.out")"
        [ "$tenths" -ge 100 ] && rig_fail "radio $name did not start within 10 s"
        sleep 0.1
        tenths=$((tenths + 1))
    done
    # QEMU notices a pseudo-terminal's far end opened again only at its next
    # look, once a second; until then what the guest sends is dropped.
    [ -n "${rig_line_served[$pty]:-}" ] && sleep 1.5
    rig_line_served[$pty]=1
    : >"$RIG_RUN/$name.ready"
}

# Stops radio NAME, which writes its flash (NAME.flash) as it ends.
rig_radio_stop() {
    local pid=${rig_radios[$1]:-}
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    unset "rig_radios[$1]"
}

# A command to QEMU through its machine protocol, QMP (device_del,
# device_add, ...): "command" or "command" '{"arg": value}'. Its answers and
# events go to qmp.log; an error answer fails the test.
rig_qmp() {
    local request="{\"execute\": \"$1\"${2:+, \"arguments\": $2}}" reply
    reply=$(printf '{"execute": "qmp_capabilities"}\n%s\n' "$request" |
        socat -t 5 - "UNIX-CONNECT:$rig_sockets/qmp")
    printf '%s\n%s\n' "$request" "$reply" >>"$RIG_RUN/qmp.log"
    grep -q '"error"' <<<"$reply" && rig_fail "QEMU refused $request: $reply"
    return 0
}

rig_guest_runs() { kill -0 "$rig_qemu" 2>/dev/null; }

# Waits for a file the guest makes, while the guest runs.
rig_await() {
    local file=$1 tenths=0
    until [ -e "$RIG_RUN/$file" ]; do
        rig_guest_runs || rig_fail "the guest ended before $file appeared"
        [ "$tenths" -ge $((rig_step_limit_s * 10)) ] && rig_fail "no $file within $rig_step_limit_s s"
        sleep 0.1
        tenths=$((tenths + 1))
    done
}

# Waits for the guest to power off.
rig_wait_guest() {
    local tenths=0
    while rig_guest_runs; do
        [ "$tenths" -ge $((rig_step_limit_s * 10)) ] && rig_fail "the guest still ran after $rig_step_limit_s s"
        sleep 0.1
        tenths=$((tenths + 1))
    done
    wait "$rig_qemu" 2>/dev/null || true
    rig_qemu=
    [ -e "$RIG_RUN/guest.rc" ] || rig_fail "the guest's script did not finish (see console.log)"
    # The share stamps the guest's first file with the host's clock.
    awk -v start="$rig_booted_at" -v ready="$(stat -c %.3Y "$RIG_RUN/guest.started")" \
        -v end="$(date +%s.%N)" 'BEGIN {
            printf "figure: the guest booted in %.1f s; it ran for %.1f s in all\n", ready - start, end - start }'
}

rig_seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

# --- verdicts on a run NAME -------------------------------------------------------

rig_rc_is() { [ "$(cat "$RIG_RUN/$1.rc" 2>/dev/null)" = "$2" ]; }
rig_said() { grep -q -- "$2" "$RIG_RUN/$1.out" 2>/dev/null; }

# The radio's programmed range is the image and then at most the erased rest
# of its last chunk.
rig_flash_is_image() {
    local image=$RIG_RUN/$1.bin flash=$RIG_RUN/$1.flash size
    size=$(stat -c %s "$image")
    [ -f "$flash" ] && cmp -s -n "$size" "$image" "$flash" &&
        [ "$(tail -c +$((size + 1)) "$flash" | tr -d '\377' | wc -c)" -eq 0 ]
}

check_completed() {  # NAME WHAT: exit 0, "Complete!!", the flash equal to the image
    check "$2: exit code 0" rig_rc_is "$1" 0
    check "$2: \"Complete!!\"" rig_said "$1" 'Complete!!'
    check "$2: the radio's flash equals the image ($(stat -c %s "$RIG_RUN/$1.bin") bytes)" \
        rig_flash_is_image "$1"
}

# A UART's line state (guest_line_state) with ASYNC_LOW_LATENCY in both
# reads of its flags; with "none", in neither.
rig_low_latency_in() {
    local flags=${1##*flags=} in=0
    [[ $flags == 0x*/0x* ]] || return 1
    (((${flags%/*} & 0x2000) != 0)) && in=$((in + 1))
    (((${flags#*/} & 0x2000) != 0)) && in=$((in + 1))
    if [ "${2:-}" = none ]; then [ "$in" -eq 0 ]; else [ "$in" -eq 2 ]; fi
}

rig_state_without_low_latency() { rig_low_latency_in "$(cat "$RIG_RUN/$1")" none; }

# The samples of NAME.watch taken while the program held the UART: those with
# the low-latency flag it sets once the port is open, after the modem lines,
# and clears before the close. The flag in both reads around the modem lines
# puts them inside that span. False when there is none.
rig_held_samples() {
    local line found=1
    while read -r line; do
        if rig_low_latency_in "$line"; then
            echo "$line"
            found=0
        fi
    done <"$RIG_RUN/$1.watch"
    return "$found"
}

# Every held sample of NAME shows the modem lines named (DTR, RTS) raised and
# those named with a '!' (!RTS) low.
rig_held_lines_are() {
    local name=$1 samples line lines want
    shift
    samples=$(rig_held_samples "$name") || return 1
    while read -r line; do
        lines=${line%%]*}
        lines="|${lines##* }|"
        for want in "$@"; do
            case $want in
                '!'*) [[ $lines != *"|${want#!}|"* ]] || return 1 ;;
                *) [[ $lines == *"|$want|"* ]] || return 1 ;;
            esac
        done
    done <<<"$samples"
}

# --- the test's entry -----------------------------------------------------------

rig_main() {
    if [ "${1:-}" = --guest ]; then
        set -u
        guest
        local status=$?
        dmesg >"$RIG_RUN/dmesg.txt"
        echo "$status" >"$RIG_RUN/guest.rc"
        return 0
    fi
    set -euo pipefail
    rig_name=$(basename "$0" .sh)
    rig_name=${rig_name%_test}
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    local build=${PELLION_BUILD_DIR:-$root/build/release}
    build=$(cd "$build" && pwd)
    RIG_SCRIPT=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
    RIG_DIR=$build/drivers
    RIG_RUN=$RIG_DIR/runs/$rig_name
    PELLION=$build/src/app/pellion
    RADIO_SIM=$build/tools/radio-sim/pellion-radio-sim
    for program in "$PELLION" "$RADIO_SIM"; do
        [ -x "$program" ] || rig_fail "$program is missing; build first"
    done
    for tool in qemu-system-x86_64 socat objcopy; do
        command -v "$tool" >/dev/null || rig_fail "$tool is missing (scripts/install-deps.sh)"
    done
    [ -s "$RIG_DIR/guest/vmlinux" ] ||
        rig_fail "no guest in $RIG_DIR/guest: tests/drivers/build_guest.sh $RIG_DIR"
    # The paths reach the guest on the kernel's command line, split at blanks.
    case "$RIG_RUN$RIG_SCRIPT" in *[[:space:]]*) rig_fail "a path holds a blank: $RIG_RUN" ;; esac
    rm -rf "$RIG_RUN"
    mkdir -p "$RIG_RUN"
    trap rig_cleanup EXIT
    # Interrupted or stopped, it still stops QEMU and the radios.
    trap 'exit 1' INT TERM
    host
    [ "$rig_failures" -eq 0 ] || exit 1
    echo "$rig_name: all checks passed"
}
