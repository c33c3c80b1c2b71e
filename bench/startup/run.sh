#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

# Installs what is missing, builds, and runs the start-up benchmark.
# Usage: bench/startup/run.sh [--runs 9] [--wm openbox,fluxbox] [--json out.json]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
"$top/scripts/deps.sh" test
"$top/scripts/build.sh" >/dev/null
exec /usr/bin/python3 "$top/bench/startup/startup.py" "$@" "$build_dir/bench/startup/startup.json"
