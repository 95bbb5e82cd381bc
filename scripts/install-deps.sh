#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and demo Pellion.
# Idempotent: packages already present are not touched, and nothing is fetched
# when everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  libgl-dev fonts-liberation
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  socat srecord binutils hyperfine xvfb xauth openbox
  clang-format time zlib1g-dev
  qt6-svg-dev
  dpkg-dev file help2man lintian desktop-file-utils appstream
  libxkbcommon-dev
  g++-mingw-w64-x86-64-posix wine wine64 zip unzip xdotool x11-utils imagemagick
  qemu-system-x86 busybox-static cpio xz-utils
  ccache tmux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: missing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=sudo
  else
    echo "install-deps: not root. Run this once, then try again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: done"
