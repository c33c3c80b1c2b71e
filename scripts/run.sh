#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

# Installs what is missing, builds, and starts one program.
# Usage: scripts/run.sh sizeprobe|huepicker|placekeeper
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-}
case "$program" in
    sizeprobe|huepicker|placekeeper) ;;
    *) echo "usage: $0 sizeprobe|huepicker|placekeeper" >&2; exit 2 ;;
esac
"$top/scripts/deps.sh" build
"$top/scripts/build.sh" -DBUILD_TESTING=OFF >/dev/null
exec "${BUILD_DIR:-$top/build}/$program/$program"
