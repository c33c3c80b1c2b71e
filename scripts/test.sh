#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
"$top/scripts/deps.sh" test
# In CI a warning fails the build, so that none comes back; elsewhere a newer compiler's
# new warning does not stop a user's build.
warnings_as_errors=()
[ -n "${CI:-}" ] && warnings_as_errors=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
"$top/scripts/build.sh" -DBUILD_TESTING=ON "${warnings_as_errors[@]}"
cd "$build_dir"
# Each end-to-end test starts an X server of its own, so they run side by side.
ctest --output-on-failure --parallel "$(nproc)" "$@"
