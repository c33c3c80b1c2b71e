#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT
# Installs the Debian packages that a step needs and the machine lacks.
# Usage: scripts/deps.sh build|test
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    libbenchmark-dev
    fonts-liberation2 libqt6svg6 qt6-translations-l10n
    # Draws the window icons at their fixed sizes from the scalable one.
    librsvg2-bin
    dpkg-dev file
)
# Wanted where the release has them: since qt6-svg 6.7.2-5 (Debian 13) the SVG plugins
# that draw the windows' icons are a package of their own, no longer in libqt6svg6.
build_packages_if_available=(qt6-svg-plugins)
test_packages=(
    xvfb openbox fluxbox x11-utils x11-xkb-utils xdotool xclip wmctrl imagemagick
    strace util-linux ntfs-3g python3 desktop-file-utils
    acl attr e2fsprogs mount
    # The file systems the file stream and the directory query are checked on: case-
    # insensitive ones through FUSE, and xfs for its project ids.
    exfat-fuse exfatprogs fusefat dosfstools xfsprogs
    dbus-daemon dbus-bin at-spi2-core gir1.2-atspi-2.0 python3-gi
    lintian devscripts appstream reuse man-db locales valgrind
    # Checks that the code keeps the layout of .clang-format.
    clang-format
    # The window managers the outer frame is checked under; kwin draws no frame without
    # a decoration. stress-ng loads the machine beside one of those checks.
    awesome twm kwin-x11 kwin-style-breeze xfwm4 mutter i3-wm fvwm stress-ng
    wmaker pekwm lwm blackbox sawfish xmonad bspwm
    # Enlightenment, and eet to write the profile that leaves out its first-run wizard.
    enlightenment libeet-bin
    # Wayland compositors, the programs on their XWayland.
    kwin-wayland xwayland
    # Two monitors, each a screen of its own: Xorg with its dummy driver, and xrandr.
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
    # A real X session manager, xsm; it keeps its ICE authority with x11-xserver-utils' iceauth.
    x11-session-utils
)
# A Russian session for the tests of the toolkit's translated texts.
test_locales=(ru_RU.UTF-8)

case "${1:-}" in
    build|test) optional=("${build_packages_if_available[@]}") ;;&
    build) wanted=("${build_packages[@]}"); locales=() ;;
    test) wanted=("${build_packages[@]}" "${test_packages[@]}"); locales=("${test_locales[@]}") ;;
    *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# Generated through /etc/locale.gen, so that a later locale-gen keeps them.
ensure_locales() {
    local wanted_locale generate=0
    for wanted_locale in "${locales[@]}"; do
        # locale -a spells ru_RU.UTF-8 as ru_RU.utf8.
        if ! locale -a | grep -qx "${wanted_locale/UTF-8/utf8}"; then
            echo "Generating locale $wanted_locale"
            "${sudo[@]}" sed -i "s/^# *\($wanted_locale UTF-8\)/\1/" /etc/locale.gen
            grep -qx "$wanted_locale UTF-8" /etc/locale.gen \
                || echo "$wanted_locale UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
            generate=1
        fi
    done
    if [ "$generate" -eq 1 ]; then
        "${sudo[@]}" locale-gen
    fi
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

export DEBIAN_FRONTEND=noninteractive
updated=0
update_lists() {
    if [ "$updated" -eq 0 ]; then
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
        updated=1
    fi
}

# Lists that apt has fetched: package files beside dpkg's status. A fresh machine has none.
# grep reads to the end, so that apt-cache never writes into a closed pipe (pipefail).
have_lists() {
    LC_ALL=C apt-cache policy | grep -E '^ *[0-9]+ .* Packages$' >/dev/null
}

# Whether apt has a version of the package to install, by its own policy.
available() {
    LC_ALL=C apt-cache policy "$1" | grep -E '^  Candidate: [^(]' >/dev/null
}

missing=()
for package in "${wanted[@]}"; do
    installed "$package" || missing+=("$package")
done
# Fresh lists, when something is to be installed anyway, answer for the rest too.
if [ ${#missing[@]} -gt 0 ]; then
    update_lists
fi
for package in "${optional[@]}"; do
    installed "$package" && continue
    have_lists || update_lists
    if available "$package"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    update_lists
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
ensure_locales
