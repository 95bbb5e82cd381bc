#!/bin/busybox sh
# /init of the driver tests' guest. Loads the modules, mounts the host's root
# read-only (9p tag "hostroot") at /host with the guest's own /dev, /proc,
# /sys and empty /run and /tmp over it, mounts the writable share (tag
# "rigout") at the path given by rig.out= on the kernel's command line, the
# same path as on the host, then runs the script rig.run= names with the
# host's /bin/sh, chrooted in the host's root, so the host's build runs
# unchanged against its own libraries. Then it powers the guest off. Its
# output goes to the console, ttyS0.
/bin/busybox mkdir -p /proc /sys /dev /bin
/bin/busybox mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys

uptime() { cut -d' ' -f1 /proc/uptime; }
stop() {
    sync
    poweroff -f
}
fail() {
    echo "rig: guest setup failed: $*"
    stop
}

# shellcheck disable=SC2046 # one module name a word
modprobe -a $(cat /modules) || fail "cannot load the modules $(cat /modules)"

run=
out=
for arg in $(cat /proc/cmdline); do
    case $arg in
        rig.run=*) run=${arg#rig.run=} ;;
        rig.out=*) out=${arg#rig.out=} ;;
    esac
done
if [ -z "$run" ] || [ -z "$out" ]; then
    fail "rig.run= and rig.out= are needed"
fi

share=trans=virtio,version=9p2000.L,msize=512000
# The host's root does not change while the guest runs, so the guest may
# cache it; the output share is read back by the host while the guest runs.
mount -t 9p -o "$share,ro,cache=loose" hostroot /host || fail "cannot mount the host's root"
mount -t devtmpfs devtmpfs /host/dev || fail "cannot mount /dev"
mkdir -p /host/dev/pts /host/dev/shm
mount -t devpts devpts /host/dev/pts
mount -t tmpfs tmpfs /host/dev/shm
mount -t proc proc /host/proc || fail "cannot mount /proc"
mount -t sysfs sysfs /host/sys || fail "cannot mount /sys"
mount -t tmpfs -o mode=755 tmpfs /host/run || fail "cannot mount /run"
mount -t tmpfs -o mode=1777 tmpfs /host/tmp || fail "cannot mount /tmp"
mount -t 9p -o "$share" rigout "/host$out" || fail "cannot mount the output share at $out"
echo "rig: guest ready at uptime $(uptime) s"

chroot /host /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/run \
    /bin/sh "$run"
echo "rig: guest script ended with exit code $? at uptime $(uptime) s"
umount "/host$out"
stop
