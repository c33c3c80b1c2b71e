# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

# Enlightenment for the tests, run by sh. Its packaged first-run profile starts the
# wizard, whose every page takes the focus; the same profile with the wizard left out
# is a desktop with the default theme and no shelf.
set -eu
profile="$HOME/.e/e/config/e2e"
packaged=/usr/share/enlightenment/data/config/default
mkdir -p "$profile"
eet -d "$packaged/e.cfg" config | sed '/"name" string: "wizard"/{n;s/uchar: 1/uchar: 0/}' >"$profile/e.src"
grep -A1 '"name" string: "wizard"' "$profile/e.src" | grep -q 'uchar: 0' \
    || { echo "no wizard to leave out in $packaged/e.cfg" >&2; exit 1; }
eet -e "$profile/e.cfg" config "$profile/e.src" 1
cp "$packaged/e_bindings.cfg" "$profile/"
# Without /var/run/acpid.socket on a machine with /proc/acpi, Enlightenment says so in a
# dialog that takes the focus. An acpid.socket that nobody serves, in a /run of its own,
# leaves it without ACPI events as quietly as a running acpid would give them.
exec unshare --mount --propagation private sh -c \
    'mount -t tmpfs -o size=64k e2e /run && : >/run/acpid.socket && exec enlightenment_start -profile e2e'
