#!/usr/bin/env bash
# Installs the Debian packages that a step needs and the machine lacks.
# Usage: scripts/deps.sh build|test
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    libbenchmark-dev
    fonts-liberation2
    dpkg-dev file
)
test_packages=(
    xvfb openbox fluxbox x11-utils x11-xkb-utils xdotool xclip wmctrl imagemagick
    strace util-linux ntfs-3g python3 desktop-file-utils
    acl attr e2fsprogs mount
    dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi
    # The window managers the outer frame is checked under; kwin draws no frame without
    # a decoration. stress-ng loads the machine beside one of those checks.
    awesome twm kwin-x11 kwin-style-breeze xfwm4 mutter i3-wm fvwm stress-ng
)

case "${1:-}" in
    build) wanted=("${build_packages[@]}") ;;
    test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" </dev/null
