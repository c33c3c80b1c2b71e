#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT
# Runs a command of the project in a fresh root of another Debian release, made with
# mmdebstrap from this machine's apt sources (its mirrors, with that release's suites),
# with a copy of the work tree at /src. Needs root. Downloaded packages are kept between
# runs in $RELEASE_CACHE (apt checks each against the fresh root's signed indices); each
# root takes links to them and gives back what it fetched, so that roots side by side do
# not share apt's lock.
# Usage: scripts/in-release.sh CODENAME COMMAND [ARG...]   e.g. trixie scripts/test.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 CODENAME COMMAND [ARG...]" >&2; exit 2; }
release=$1
shift
[ "$(id -u)" -eq 0 ] || { echo "$0: making and entering a root needs root" >&2; exit 2; }

if ! command -v mmdebstrap >/dev/null; then
    echo "Installing: mmdebstrap"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=600 update -q
    apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends mmdebstrap </dev/null
fi

# This machine's sources, one "deb URI SUITE COMPONENTS" line each, with its own
# release's name in the suites changed to the wanted one.
sources() {
    local host
    host=$(. /etc/os-release && echo "$VERSION_CODENAME")
    python3 - "$host" "$release" <<'PY'
import glob, re, sys
host, wanted = sys.argv[1], sys.argv[2]
lines = []
def add(uri, suite, components):
    if suite == host or suite.startswith(host + "-"):
        lines.append(f"deb {uri} {wanted + suite[len(host):]} {' '.join(components)}")
for path in glob.glob("/etc/apt/sources.list.d/*.sources"):
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields = dict(re.findall(r"^(\S+):\s*(.*)$", stanza, re.M))
        if "deb" not in fields.get("Types", "").split() or fields.get("Enabled", "yes") == "no":
            continue
        for uri in fields.get("URIs", "").split():
            for suite in fields.get("Suites", "").split():
                add(uri, suite, fields.get("Components", "main").split())
for path in ["/etc/apt/sources.list"] + glob.glob("/etc/apt/sources.list.d/*.list"):
    try:
        text = open(path).read()
    except OSError:
        continue
    for line in text.splitlines():
        words = re.sub(r"\[[^]]*\]", "", line.split("#")[0]).split()
        if len(words) >= 3 and words[0] == "deb":
            add(words[1], words[2], words[3:] or ["main"])
if not lines:
    sys.exit(f"no apt source of {host} to take the mirrors from")
print("\n".join(dict.fromkeys(lines)))
PY
}

cache=${RELEASE_CACHE:-/var/cache/window-trio/$release}
mkdir -p "$cache"
root=$(mktemp -d "${TMPDIR:-/var/tmp}/window-trio-$release.XXXXXX")
# The root's mounts live in the namespace of the command below alone, so once that ends
# nothing is mounted inside it and it can go.
trap 'rm -rf --one-file-system "$root"' EXIT

sources | mmdebstrap --variant=minbase --include=git,ca-certificates,python3 "$release" "$root" -
# Tracked and new files as they are now, and the history, so that git sees the same tree.
(cd "$top" && git ls-files -z -co --exclude-standard | tar --null --ignore-failed-read -T - -cf - .git) \
    | tar -C "$root" --one-top-level=src -xf -

archives=$root/var/cache/apt/archives
mkdir -p "$archives"
find "$cache" -maxdepth 1 -name '*.deb' -exec cp -l -t "$archives" {} + 2>/dev/null \
    || find "$cache" -maxdepth 1 -name '*.deb' -exec cp -t "$archives" {} +
keep_downloads() {
    find "$archives" -maxdepth 1 -name '*.deb' -exec cp -n -t "$cache" {} + || true
}

# A private mount and process namespace: every process the command leaves is ended
# with it, and its mounts go with it.
status=0
unshare --mount --propagation private --pid --fork --kill-child bash -c '
    set -e
    root=$1
    shift
    # The root a mount of its own, as on a booted system: a namespace made inside
    # (the tests make some) can then change its propagation.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    cd "$root/src"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" ${CI:+CI=$CI} bash -c "cd /src && exec \"\$@\"" bash "$@"
' bash "$root" "$@" || status=$?
keep_downloads
exit "$status"
