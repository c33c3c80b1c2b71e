# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""A private X session for end-to-end tests: an X server on a display of its own, a window
manager, the program under test, and the tools a user's hands stand in for.

Every process started here is ended by its id when the session closes."""

import os
import shutil
import subprocess
import tempfile

import windowmanagers
import xserver
from input import Hands
from processes import END_TIMEOUT, Error, Group
from xquery import WINDOW_TIMEOUT, Queries

# How long a tool that the harness runs may take.
TOOL_TIMEOUT = 20


class Session(Queries, Hands):
    """wm: a name in windowmanagers.WINDOW_MANAGERS, or None for a bare X server. What the
    session reads on its display is in Queries, what a user does there in Hands."""

    def __init__(self, wm="openbox", screen=xserver.SCREEN, dpi=96):
        self.wm = wm
        # The window manager's process, once started.
        self.wm_process = None
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.tmp = tempfile.TemporaryDirectory(prefix="e2e-")
        self.home = os.path.join(self.tmp.name, "home")
        os.makedirs(self.home)
        self.runtime = os.path.join(self.tmp.name, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        # Every process of the session carries its runtime folder, which no other process has.
        self.processes = Group(f"XDG_RUNTIME_DIR={self.runtime}")
        try:
            self.display = self._start_display_server(screen, dpi)
            self.env = {
                "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "DISPLAY": self.display,
                "HOME": self.home,
                "XDG_RUNTIME_DIR": self.runtime,
                # The session's own bus, there only where a session starts one (a11y.py).
                # Without an address, D-Bus would launch a bus of its own for each program,
                # and that bus, and what it starts, would outlive the session.
                "DBUS_SESSION_BUS_ADDRESS": f"unix:path={os.path.join(self.runtime, 'bus')}",
                "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                "QT_QPA_PLATFORM": "xcb",
                "LANG": "C.UTF-8",
                "LC_ALL": "C.UTF-8",
            }
            # Two layouts, so that xdotool can type Cyrillic text.
            self.run("setxkbmap", "-layout", "us,ru")
            # When keys first come from another device, xdotool's XTEST one, the X server
            # tells every client of a new keyboard map; a window manager then grabs its keys
            # again, and a key that comes meanwhile (Alt+F4, say) passes it by. One key now,
            # before any window manager listens.
            self.run("xdotool", "key", "shift")
            if wm:
                self._start_wm(wm)
        except BaseException:
            self.close()
            raise

    # -- what the session runs on -------------------------------------------

    def _start_display_server(self, screen, dpi):
        """Starts the server of the session's display and returns the display's name."""
        return xserver.start_xvfb(self, screen, dpi)

    def _start_wm(self, wm):
        windowmanagers.start(self, wm)

    # -- life cycle ---------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.processes.close()
        finally:
            self.tmp.cleanup()

    # -- processes ----------------------------------------------------------

    def spawn(self, argv, cwd=None, env=None, extra_env=None, user=None, limits=None, stdin=subprocess.DEVNULL,
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs):
        """Starts a process in the session: the session's environment (or `env`) with
        `extra_env` over it; user=(uid, gid) runs it unprivileged; limits={RLIMIT_*: value}."""
        environment = dict(self.env if env is None else env)
        environment.update(extra_env or {})
        return self.processes.spawn(argv, environment, user=user, limits=limits, cwd=cwd, stdin=stdin,
                                    stdout=stdout, stderr=stderr, **kwargs)

    def start(self, program, cwd, **kwargs):
        """Starts a built program as a user would; see spawn() for the rest."""
        return self.spawn([program], cwd=cwd, **kwargs)

    def end(self, proc, timeout=END_TIMEOUT):
        """Ends one process that the session started, by its id."""
        self.processes.end(proc, timeout)

    def wait_exit(self, proc, timeout=WINDOW_TIMEOUT):
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Error(f"process {proc.pid} did not end")

    # -- tools --------------------------------------------------------------

    def run(self, *argv, check=True, input=None):
        proc = self.spawn(list(argv), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL)
        try:
            out, err = proc.communicate(input=input, timeout=TOOL_TIMEOUT)
        finally:
            self.end(proc)
        if check and proc.returncode != 0:
            raise Error(f"{argv} failed ({proc.returncode}): {err.decode(errors='replace')}")
        return out

    def output(self, *argv, check=True):
        return self.run(*argv, check=check).decode(errors="replace")

    def xdotool(self, *args):
        return self.output("xdotool", *[str(a) for a in args])


def program(name):
    """The built program: its path comes from CTest's environment."""
    path = os.environ.get(f"{name.upper()}_BIN")
    if not path or not shutil.which(path):
        raise Error(f"set {name.upper()}_BIN to the built {name}")
    return path
