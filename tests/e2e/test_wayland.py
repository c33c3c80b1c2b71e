# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""On a Wayland session the programs go through XWayland, where they may place their own
windows; a platform that the user chose wins."""

import os
import subprocess
import unittest

import harness
from programs import sizeprobe

# A Wayland session as Qt sees it; nothing listens on the socket.
WAYLAND_SESSION = {"WAYLAND_DISPLAY": "wayland-bogus", "XDG_SESSION_TYPE": "wayland"}


def session_env(session, **overrides):
    env = {k: v for k, v in session.env.items() if k != "QT_QPA_PLATFORM"}
    env.update(WAYLAND_SESSION)
    env.update(overrides)
    return env


class Platform(unittest.TestCase):
    def test_wayland_session_runs_on_x11(self):
        with harness.Session(wm="openbox") as session:
            log = os.path.join(session.tmp.name, "stderr")
            with open(log, "w") as stderr:
                proc = session.spawn([harness.program("sizeprobe")], cwd=session.tmp.name,
                                     env=session_env(session), stdout=subprocess.DEVNULL, stderr=stderr)
            window = session.wait_window(sizeprobe.CAPTION, pid=proc.pid)
            self.assertEqual(session.outer(window), sizeprobe.FRAME)
            session.end(proc)
            # Left to itself, Qt tries Wayland first and says so when that fails, before it
            # falls back to X11; the program goes to X11 straight away.
            with open(log, encoding="utf-8", errors="replace") as f:
                self.assertNotIn("wayland", f.read().lower())

    def test_platform_the_user_chose_wins(self):
        with harness.Session(wm="openbox") as session:
            # Qt cannot reach the bogus compositor, so a program that kept the user's
            # choice ends without a window instead of falling back to X11.
            proc = session.spawn([harness.program("sizeprobe")], cwd=session.tmp.name,
                                 env=session_env(session, QT_QPA_PLATFORM="wayland"),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertNotEqual(session.wait_exit(proc), 0)
            self.assertEqual(session.windows(sizeprobe.CAPTION, visible=False), [])


if __name__ == "__main__":
    unittest.main()
