#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
"$top/scripts/deps.sh" test
"$top/scripts/build.sh" -DBUILD_TESTING=ON
cd "$build_dir"
# Each end-to-end test starts an X server of its own, so they run side by side.
ctest --output-on-failure --parallel "$(nproc)" "$@"
