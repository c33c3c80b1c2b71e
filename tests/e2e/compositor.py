# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""A Wayland compositor in place of Xvfb and a window manager: the programs meet it through
its XWayland, as on a Wayland desktop.

A compositor takes the lowest X display it finds free, and mutter cannot be told another;
so each runs in a mount and network namespace of its own, where /tmp/.X11-unix and the
abstract X sockets are its own, and everything that talks to its display runs in them too."""

import contextlib
import ctypes
import os
import pwd
import re
import shutil
import subprocess

import harness
import processes
import sessionbus
import windowmanagers
import xserver

WAYLAND_SOCKET = "wayland-0"
# How each compositor is started: headless, on one output of the session's screen size,
# with XWayland, without what a desktop session would add (lock screen, shortcuts).
COMPOSITORS = {
    "mutter_wayland": ["mutter", "--wayland", "--headless", "--virtual-monitor", "{width}x{height}",
                       "--wayland-display", WAYLAND_SOCKET],
    "kwin_wayland": ["kwin_wayland", "--virtual", "--xwayland", "--width", "{width}", "--height", "{height}",
                     "--socket", WAYLAND_SOCKET, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"],
}
# A tmpfs of the namespace's own over /tmp/.X11-unix; exec keeps the id the one started.
_NAMESPACES = ["unshare", "--mount", "--net", "--propagation", "private", "sh", "-c",
               'mkdir -p -m 1777 /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix '
               '&& exec "$@"', "sh"]
_CAPABILITY = "security.capability"
_CLONE_NEWNET = 0x40000000
# How much of what the compositor printed an error about its end shows.
_LOG_TAIL = 2000
_libc = ctypes.CDLL(None, use_errno=True)


def _setns(fd, path):
    if _libc.setns(fd, _CLONE_NEWNET) != 0:
        errno = ctypes.get_errno()
        raise OSError(errno, os.strerror(errno), path)


def _argv(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0")[:-1]]
    except OSError:
        return []


class Session(harness.Session):
    """wm: a name in COMPOSITORS."""

    def __init__(self, wm, screen=xserver.SCREEN, dpi=96):
        self._compositor = None
        self._bus = None
        self._log = None
        super().__init__(wm, screen, dpi)
        # The programs choose X11 themselves, as they do on a Wayland desktop.
        del self.env["QT_QPA_PLATFORM"]
        self.env.update(WAYLAND_DISPLAY=WAYLAND_SOCKET, XDG_SESSION_TYPE="wayland")

    def spawn(self, argv, cwd=None, **kwargs):
        """As harness.Session.spawn, in the compositor's namespaces once it runs."""
        if self._compositor is None:
            return super().spawn(argv, cwd=cwd, **kwargs)
        # Entering a mount namespace puts a process at the namespace's root: -r takes the
        # compositor's root instead (a chroot's, where the tests run in one), --wd the
        # working directory.
        inside = ["nsenter", "-t", str(self._compositor.pid), "-m", "-n", "-r", f"--wd={cwd or os.getcwd()}", "--"]
        return super().spawn(inside + list(argv), cwd=cwd, **kwargs)

    def close(self):
        # Found while the compositor runs: once it has gone, what it started is no child of it.
        started = []
        if self._compositor is not None:
            started = [processes.track(pid) for pid in processes.descendants({self._compositor.pid})]
        try:
            super().close()
        finally:
            for process in started:
                processes.end(process)

    def request_close(self, window):
        with self._inside():
            super().request_close(window)

    def log(self):
        """What the compositor has printed so far."""
        with open(self._log, "rb") as f:
            return f.read().decode(errors="replace")

    def run_kwin_script(self, path):
        """Loads a KWin script into kwin_wayland and starts it, over the compositor's bus;
        what it prints comes in log()."""
        for method, *args in (("loadScript", f"string:{path}"), ("start",)):
            self.run("dbus-send", f"--bus={self._bus}", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                     f"org.kde.kwin.Scripting.{method}", *args)

    @contextlib.contextmanager
    def _inside(self):
        """This thread in the compositor's network namespace, for the connections the harness
        opens itself: the X client library finds the display at its abstract socket there."""
        own_path, their_path = "/proc/thread-self/ns/net", f"/proc/{self._compositor.pid}/ns/net"
        own = os.open(own_path, os.O_RDONLY)
        try:
            theirs = os.open(their_path, os.O_RDONLY)
            try:
                _setns(theirs, their_path)
            finally:
                os.close(theirs)
            try:
                yield
            finally:
                _setns(own, own_path)
        finally:
            os.close(own)

    def _start_display_server(self, screen, dpi):
        """Starts the compositor, and returns the display of its XWayland."""
        width, height, _ = screen.split("x")
        env = {
            "PATH": self.env["PATH"],
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        _, self._bus = sessionbus.start(self, "compositor-bus", env=env)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._bus

        argv = [a.format(width=width, height=height) for a in COMPOSITORS[self.wm]]
        argv[0] = self._executable(argv[0])
        self._log = os.path.join(self.tmp.name, "compositor.log")
        with open(self._log, "wb") as log:
            proc = self.spawn(_NAMESPACES + argv, env=env, stdout=log, stderr=subprocess.STDOUT)

        def xwayland():
            """The compositor's Xwayland command line, once it runs."""
            return next((cmdline for cmdline in map(_argv, processes.children(proc.pid))
                         if cmdline and os.path.basename(cmdline[0]) == "Xwayland"), None)

        def display():
            """The X display: Xwayland's, or where the compositor starts Xwayland only for
            its first client (kwin 6), the lowest socket it listens on for it."""
            if proc.poll() is not None:
                raise processes.Error(f"{self.wm} ended with {proc.returncode}: {self.log()[-_LOG_TAIL:]}")
            server = xwayland()
            if server:
                return next(a for a in server[1:] if a.startswith(":"))
            # Until the namespace's shell has put its own /tmp/.X11-unix in place and become
            # the compositor, that folder is everybody's.
            running = _argv(proc.pid)
            if not running or os.path.basename(running[0]) != os.path.basename(argv[0]):
                return None
            try:
                sockets = os.listdir(f"/proc/{proc.pid}/root/tmp/.X11-unix")
            except OSError:
                return None
            numbers = sorted(int(name[1:]) for name in sockets if re.fullmatch(r"X\d+", name))
            return f":{numbers[0]}" if numbers else None
        shown = processes.wait_for(display, windowmanagers.WM_TIMEOUT, f"the X display of {self.wm}")
        self._compositor = proc

        # The harness's own connections carry no cookie: let this user's local clients in,
        # as a desktop session does, with the cookie that the compositor gave its Xwayland.
        user = pwd.getpwuid(os.getuid()).pw_name

        def let_in():
            access = {"PATH": env["PATH"], "DISPLAY": shown}
            server = xwayland()
            if server and "-auth" in server:
                access["XAUTHORITY"] = server[server.index("-auth") + 1]
            xhost = self.spawn(["xhost", f"+si:localuser:{user}"], env=access,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                return xhost.wait(windowmanagers.WM_TIMEOUT) == 0
            finally:
                self.end(xhost)
        processes.wait_for(let_in, windowmanagers.WM_TIMEOUT, f"the Xwayland of {self.wm} to let {user} in")
        return shown

    def _start_wm(self, wm):
        with self._inside():
            windowmanagers.start(self, wm, self._compositor)

    def _executable(self, program):
        """The program, or where it carries file capabilities, which exec refuses in a
        container, a copy without them."""
        path = shutil.which(program)
        if path is None:
            raise processes.Error(f"{program} is not installed")
        try:
            os.getxattr(path, _CAPABILITY)
        except OSError:
            return path
        # Where exec grants them, the program as it is: kwin 6 looks for its own plugins
        # beside its executable.
        try:
            self.run(path, "--version", check=False)
            return path
        except PermissionError:
            pass
        copy = os.path.join(self.tmp.name, program)
        shutil.copyfile(path, copy)
        os.chmod(copy, 0o755)
        return copy
