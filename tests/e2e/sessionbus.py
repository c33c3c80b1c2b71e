# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""A D-Bus session bus of a session's own, for what needs one: the desktop's accessibility
stack, the window managers and compositors that talk to a bus.

dbus-daemon itself, and not dbus-run-session: the daemon is a process of the session,
ended by its id with it, where the one that dbus-run-session starts outlives it when it
is ended by a signal."""

import os
import select
import subprocess

from processes import Error

START_TIMEOUT = 30.0


def start(session, name, env=None):
    """Starts a bus at `name` in the session's runtime folder, with the session's
    environment or `env`, and returns its process and its address once it listens."""
    path = os.path.join(session.runtime, name)
    daemon = session.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                            f"--address=unix:path={path}"], env=env, stdout=subprocess.PIPE)
    # It prints its address once it listens, and nothing where it fails.
    try:
        ready, _, _ = select.select([daemon.stdout], [], [], START_TIMEOUT)
        address = daemon.stdout.readline().decode().strip() if ready else ""
    finally:
        daemon.stdout.close()
    if not address:
        raise Error(f"the session bus at {path} did not start")
    return daemon, address
