#!/usr/bin/env bash
# Builds the small guest the driver tests boot, from the distribution's own
# packages, fetched with `apt-get download` into a cache and unpacked (nothing
# is installed):
#   <dir>/guest/vmlinux            the kernel of linux-image-amd64, uncompressed
#   <dir>/guest/initramfs.cpio.gz  busybox, the modules for 9p, xHCI and the
#                                  FTDI adapter, and guest_init.sh as /init
#   <dir>/udev/                    the udev package, unpacked, for the tests
#                                  that want the ports named as a desktop names them
# Packages are kept in <dir>/debs; a guest that is already built from the same
# kernel package and the same scripts is left alone.
#
#   build_guest.sh <dir>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=${1:?usage: build_guest.sh <dir>}
mkdir -p "$dir/debs" "$dir/guest"
dir=$(cd "$dir" && pwd)
debs=$dir/debs

say() { echo "build_guest: $*"; }
fail() {
    echo "build_guest: $*" >&2
    exit 1
}

for tool in apt-get apt-cache dpkg-deb xz gzip busybox; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done
# The guest's shell and tools: busybox itself, so it must run without the
# host's libraries.
busybox=$(command -v busybox)
if ldd "$busybox" >/dev/null 2>&1; then
    fail "$busybox is not static (install busybox-static)"
fi

# The kernel the distribution currently ships: the package linux-image-amd64
# depends on.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -1
}
kpkg=$(kernel_package)
if [ -z "$kpkg" ] && [ "$(id -u)" -eq 0 ]; then
    say "the package lists do not name linux-image-amd64's kernel; apt-get update"
    apt-get update -qq
    kpkg=$(kernel_package)
fi
[ -n "$kpkg" ] || fail "cannot tell which kernel linux-image-amd64 depends on (run apt-get update)"

# Downloads a package into the cache unless a version of it is there; prints
# its file.
fetch() {
    local name=$1 file
    file=$(find "$debs" -maxdepth 1 -name "${name}_*.deb" | sort | tail -1)
    if [ -z "$file" ]; then
        # apt-get download writes into the current folder.
        if ! (cd "$debs" && apt-get download -q "$name") >"$debs/download.log" 2>&1; then
            cat "$debs/download.log" >&2
            fail "apt-get download $name failed"
        fi
        file=$(find "$debs" -maxdepth 1 -name "${name}_*.deb" | sort | tail -1)
        [ -n "$file" ] || fail "apt-get download $name left no package in $debs"
    fi
    echo "$file"
}

kdeb=$(fetch "$kpkg")
udeb=$(fetch udev)
stamp="$(basename "$kdeb") $(basename "$udeb") $(cat "$here/build_guest.sh" "$here/guest_init.sh" | cksum)"
if [ -s "$dir/guest/vmlinux" ] && [ -s "$dir/guest/initramfs.cpio.gz" ] &&
    [ "$(cat "$dir/guest/stamp" 2>/dev/null)" = "$stamp" ]; then
    say "guest up to date ($(basename "$kdeb"))"
    exit 0
fi
rm -f "$dir/guest/stamp"

work=$(mktemp -d "$dir/build.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Only the kernel image and the module folders the guest loads from: the
# whole package unpacks to some 400 MB.
say "unpacking $(basename "$kdeb")"
dpkg-deb --fsys-tarfile "$kdeb" |
    tar -x -C "$work" --wildcards './boot/vmlinuz-*' './lib/modules/*/modules.order' \
        './lib/modules/*/modules.builtin' './lib/modules/*/kernel/drivers/usb/*' \
        './lib/modules/*/kernel/drivers/virtio/*' './lib/modules/*/kernel/fs/9p/*' \
        './lib/modules/*/kernel/fs/netfs/*' './lib/modules/*/kernel/fs/fscache/*' \
        './lib/modules/*/kernel/net/9p/*'
kver=$(basename "$(find "$work/lib/modules" -mindepth 1 -maxdepth 1 -type d | head -1)")
[ -n "$kver" ] || fail "no modules in $(basename "$kdeb")"

# QEMU boots the uncompressed kernel through its PVH entry; decompressing the
# bzImage under TCG costs the boot a few seconds.
vmlinuz=$work/boot/vmlinuz-$kver
xz_at=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -1 | cut -d: -f1)
[ -n "$xz_at" ] || fail "no xz stream in $vmlinuz"
tail -c +$((xz_at + 1)) "$vmlinuz" >"$work/vmlinux.xz"
xz -dc --single-stream "$work/vmlinux.xz" >"$work/vmlinux" ||
    fail "cannot decompress the kernel in $vmlinuz"

# The modules the guest needs and everything they depend on, as the
# dependency list busybox's depmod writes names them.
busybox depmod -b "$work" "$kver"
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,host,lib/modules/"$kver"}
wanted="virtio_pci 9pnet_virtio 9p xhci-pci ftdi_sio"
for module in $wanted; do
    line=$(grep -E "/${module}\.ko:" "$work/lib/modules/$kver/modules.dep") ||
        fail "module $module is not in $(basename "$kdeb")"
    for path in ${line/:/}; do
        mkdir -p "$root/lib/modules/$kver/$(dirname "$path")"
        cp "$work/lib/modules/$kver/$path" "$root/lib/modules/$kver/$path"
    done
done
cp "$work/lib/modules/$kver/modules.builtin" "$root/lib/modules/$kver/"
busybox depmod -b "$root" "$kver"
echo "$wanted" >"$root/modules"

cp "$busybox" "$root/bin/busybox"
cp "$here/guest_init.sh" "$root/init"
chmod 755 "$root/init" "$root/bin/busybox"
(cd "$root" && find . | sort | busybox cpio -o -H newc 2>/dev/null) | gzip -6 >"$work/initramfs.cpio.gz"

say "unpacking $(basename "$udeb")"
rm -rf "$dir/udev"
dpkg-deb -x "$udeb" "$dir/udev"

mv "$work/vmlinux" "$dir/guest/vmlinux"
mv "$work/initramfs.cpio.gz" "$dir/guest/initramfs.cpio.gz"
echo "$stamp" >"$dir/guest/stamp"
say "kernel $kver, modules $wanted and what they need; $(du -h "$dir/guest/initramfs.cpio.gz" | cut -f1) initramfs"
