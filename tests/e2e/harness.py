# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""A private X session for end-to-end tests: Xvfb on a display of its own, a window
manager, the program under test, and the tools a user's hands stand in for.

Every process started here is ended by its id when the session closes."""

import ctypes
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import tempfile
import time

SCREEN = "1600x1000x24"
WINDOW_TIMEOUT = 10.0
# What Qt and Xlib print when the X server refused something the program sent.
X_ERROR_MARKERS = ("X Error", "BadValue", "xcb error", "QXcbConnection: XCB error")
# kwin and mutter take seconds on a loaded machine.
WM_TIMEOUT = 30.0
# How long a window manager may take to put a frame where it stays.
SETTLE_TIMEOUT = 5.0
# How many times a closing session looks for processes that its own left running, and ends
# them, before it reports those that keep coming.
STRAY_ROUNDS = 10


class Error(Exception):
    pass


_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
END_TIMEOUT = 5.0


def _child_setup(limits):
    """Runs in the child before exec, after Popen changed its user: the limits, then the
    tie to this process (a change of user would clear it)."""
    def setup():
        for resource_id, value in (limits or {}).items():
            if resource_id == resource.RLIMIT_FSIZE:
                # A write past the limit then fails with EFBIG instead of ending the program.
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource_id, (value, value))
        # A test that dies before it can clean up takes what it started with it.
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    return setup


class Tracked:
    """A process that another one started (a bus's service, say), held by a pidfd from
    the moment it is found, so that its id cannot come to name another process."""

    def __init__(self, pid):
        self.pid = pid
        self.fd = os.pidfd_open(pid)


def track(pid):
    try:
        return Tracked(pid)
    except ProcessLookupError:
        return None


def end(target, timeout=END_TIMEOUT):
    """Ends one process by its id: SIGTERM, then SIGKILL once `timeout` has passed.
    `target` is a Popen or a Tracked process."""
    if target is None:
        return
    popen = isinstance(target, subprocess.Popen)
    if popen:
        if target.poll() is not None:
            return
        try:
            fd = os.pidfd_open(target.pid)
        except ProcessLookupError:
            return
    else:
        fd = target.fd
    try:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                signal.pidfd_send_signal(fd, sig)
            except ProcessLookupError:
                break
            if select.select([fd], [], [], timeout)[0]:
                break
        if popen:
            target.wait()
        else:
            try:
                os.waitpid(target.pid, os.WNOHANG)
            except ChildProcessError:
                pass
    finally:
        os.close(fd)


def children(pid):
    """The ids of a process's children."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except FileNotFoundError:
        return []


def wait_for(predicate, timeout, what, interval=0.02):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Error(f"timed out waiting for {what}")
        time.sleep(interval)


class Session:
    """wm: a name in WINDOW_MANAGERS, or None for a bare X server."""

    def __init__(self, wm="openbox", screen=SCREEN, dpi=96):
        self.wm = wm
        # The window manager's process, once started.
        self.wm_process = None
        self.processes = []
        # Copies of built programs for unprivileged users, made when first wanted.
        self._bin = None
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self._clip = None
        self.tmp = tempfile.TemporaryDirectory(prefix="e2e-")
        self.home = os.path.join(self.tmp.name, "home")
        os.makedirs(self.home)
        runtime = os.path.join(self.tmp.name, "runtime")
        os.makedirs(runtime, mode=0o700)
        self._runtime = runtime
        try:
            self.display = self._start_xvfb(screen, dpi)
            self.env = {
                "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "DISPLAY": self.display,
                "HOME": self.home,
                "XDG_RUNTIME_DIR": runtime,
                # The session's own bus, there only where a session starts one (a11y.py).
                # Without an address, D-Bus would launch a bus of its own for each program,
                # and that bus, and what it starts, would outlive the session.
                "DBUS_SESSION_BUS_ADDRESS": f"unix:path={os.path.join(runtime, 'bus')}",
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

    # -- life cycle ---------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def spawn(self, argv, cwd=None, env=None, extra_env=None, user=None, limits=None, stdin=subprocess.DEVNULL,
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs):
        """Starts a process in the session: the session's environment (or `env`) with
        `extra_env` over it; user=(uid, gid) runs it unprivileged; limits={RLIMIT_*: value}."""
        environment = dict(self.env if env is None else env)
        environment.update(extra_env or {})
        if user is not None:
            kwargs.update(user=user[0], group=user[1], extra_groups=[])
            argv = [self._reachable(argv[0])] + list(argv[1:])
        proc = subprocess.Popen(argv, cwd=cwd, env=environment, stdin=stdin, stdout=stdout, stderr=stderr,
                                preexec_fn=_child_setup(limits), **kwargs)
        self.processes.append(proc)
        return proc

    def _reachable(self, program):
        """A copy of a built program that any user may run: the tree it was built in may sit
        in a directory only its owner can enter. Programs found on the PATH run as they are."""
        if os.sep not in program:
            return program
        if self._bin is None:
            self._bin = tempfile.mkdtemp(prefix="e2e-bin-")
            os.chmod(self._bin, 0o755)
        copy = os.path.join(self._bin, os.path.basename(program))
        if not os.path.exists(copy):
            shutil.copy2(program, copy)
            os.chmod(copy, 0o755)
        return copy

    def end(self, proc, timeout=END_TIMEOUT):
        """Ends one process that the session started, by its id."""
        end(proc, timeout)
        if proc in self.processes:
            self.processes.remove(proc)

    def close(self):
        for proc in reversed(list(self.processes)):
            self.end(proc)
        try:
            self._end_strays()
        finally:
            self.tmp.cleanup()
            if self._bin is not None:
                shutil.rmtree(self._bin, ignore_errors=True)

    def _end_strays(self):
        """Ends, by its id, every process that the session's own started and that runs on
        without them: a bus starts its services in a double fork, and xfconfd, say, writes
        its settings into the session's home as its bus goes. They all carry the session's
        runtime folder in their environment, which no other process has."""
        marker = f"XDG_RUNTIME_DIR={self._runtime}".encode()
        for _ in range(STRAY_ROUNDS):
            strays = [t for t in (_tracked_with(pid, marker) for pid in _pids_with(marker)) if t is not None]
            if not strays:
                return
            for stray in strays:
                end(stray)
        raise Error(f"processes of the session at {self._runtime} keep starting: {[t.pid for t in strays]}")

    def _start_xvfb(self, screen, dpi):
        return self._start_server(["Xvfb", "-screen", "0", screen, "-dpi", str(dpi), "-nolisten", "tcp", "-noreset"])

    def _start_server(self, argv, why_not=lambda: ""):
        """Starts an X server on a free display, which it tells on -displayfd, and returns
        the display's name; `why_not` says what went wrong where it does not start."""
        read_end, write_end = os.pipe()
        try:
            self.spawn([argv[0], "-displayfd", str(write_end)] + list(argv[1:]),
                       env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise Error(f"{argv[0]} did not start {why_not()}".rstrip())
                number += chunk
            return ":" + number.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_wm(self, wm):
        start_wm(self, wm)

    def substructure_taken(self):
        return "SubstructureRedirect" in self.output("xwininfo", "-root", "-events", check=False)

    def icccm_state(self, window):
        """The state in the WM_STATE that a window manager keeps on each window it manages
        (ICCCM 4.1.3.1): "Normal", "Iconic" or "Withdrawn"; None where it keeps none."""
        out = self.output("xprop", "-id", str(window), "WM_STATE", check=False)
        match = re.search(r"window state: (\w+)", out)
        return match.group(1) if match else None

    # -- tools --------------------------------------------------------------

    def run(self, *argv, check=True, input=None):
        proc = self.spawn(list(argv), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL)
        try:
            out, err = proc.communicate(input=input, timeout=20)
        finally:
            self.end(proc)
        if check and proc.returncode != 0:
            raise Error(f"{argv} failed ({proc.returncode}): {err.decode(errors='replace')}")
        return out

    def output(self, *argv, check=True):
        return self.run(*argv, check=check).decode(errors="replace")

    def xdotool(self, *args):
        return self.output("xdotool", *[str(a) for a in args])

    # -- programs and windows -----------------------------------------------

    def start(self, program, cwd, **kwargs):
        """Starts a built program as a user would; see spawn() for the rest."""
        return self.spawn([program], cwd=cwd, **kwargs)

    def windows(self, name=None, pid=None, visible=True):
        # Without --all, xdotool lists windows that meet any one of the conditions.
        args = ["search", "--all"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", pid]
        args += ["--name", f"^{re.escape(name)}$" if name is not None else ""]
        out = self.run("xdotool", *[str(a) for a in args], check=False).decode()
        return [int(w) for w in out.split()]

    def wait_window(self, name, pid=None, timeout=WINDOW_TIMEOUT):
        found = wait_for(lambda: self.windows(name, pid), timeout, f"window {name!r}")
        return found[0]

    def wait_gone(self, window, timeout=WINDOW_TIMEOUT):
        wait_for(lambda: not self.viewable(window), timeout, f"window {window} to go")

    def viewable(self, window):
        """Whether the window and all its ancestors are mapped."""
        return "Map State: IsViewable" in self.run("xwininfo", "-id", str(window), check=False).decode()

    def wait_exit(self, proc, timeout=WINDOW_TIMEOUT):
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Error(f"process {proc.pid} did not end")

    def info(self, window):
        return self.output("xwininfo", "-id", str(window))

    def parent(self, window):
        out = self.output("xwininfo", "-children", "-id", str(window))
        match = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        return int(match.group(1), 16)

    def root(self):
        out = self.output("xwininfo", "-root")
        return int(re.search(r"Window id: (0x[0-9a-f]+)", out).group(1), 16)

    def geometry(self, window):
        """(x, y, width, height) of a window, in root coordinates."""
        out = self.info(window)

        def field(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"))

    def frame_window(self, window):
        """The root's child that holds the client: the frame under a reparenting window
        manager, the client itself without one."""
        root = self.root()
        current = window
        while True:
            up = self.parent(current)
            if up == root:
                return current
            current = up

    def extents(self, window):
        """The window manager's _NET_FRAME_EXTENTS (left, right, top, bottom), or None."""
        out = self.output("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        match = re.search(r"= (\d+), (\d+), (\d+), (\d+)", out)
        return tuple(int(v) for v in match.groups()) if match else None

    def frame_outer(self, window):
        """The frame window's outer rectangle, its border included (ICCCM): the root's
        child that holds the client."""
        frame = self.frame_window(window)
        x, y, w, h = self.geometry(frame)
        border = int(re.search(r"Border width:\s+(\d+)", self.info(frame)).group(1))
        return (x, y, w + 2 * border, h + 2 * border)

    def outer(self, window):
        """The outer rectangle a user sees: the client grown by the window manager's
        frame extents, or where it sets none, the frame window."""
        extents = self.extents(window)
        if extents is None:
            return self.frame_outer(window)
        x, y, w, h = self.geometry(window)
        left, right, top, bottom = extents
        return (x - left, y - top, w + left + right, h + top + bottom)

    def settled_outer(self, window, timeout=SETTLE_TIMEOUT):
        """The outer rectangle once it stops changing."""
        last = [None]

        def steady():
            now = self.outer(window)
            same = now == last[0]
            last[0] = now
            return same
        wait_for(steady, timeout, "the frame to settle", interval=0.15)
        return last[0]

    def client_leader(self, window):
        """The window's WM_CLIENT_LEADER (ICCCM 5.1), or None."""
        out = self.output("xprop", "-id", str(window), "WM_CLIENT_LEADER", check=False)
        match = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(match.group(1), 16) if match else None

    def title(self, window):
        return self.xdotool("getwindowname", window).rstrip("\n")

    def wm_state(self, window):
        return self.output("xprop", "-id", str(window), "_NET_WM_STATE", check=False)

    def net_states(self, window):
        """The window's _NET_WM_STATE, each name without its prefix, in lower case as
        wmctrl takes them: {"maximized_vert", "shaded"}."""
        return {name.lower() for name in re.findall(r"_NET_WM_STATE_(\w+)", self.wm_state(window))}

    def change_states(self, window, action, *states):
        """Asks the window manager to "add" or "remove" `states` (at most two) of the
        window, as a pager or the window's menu does."""
        self.run("wmctrl", "-i", "-r", hex(window), "-b", ",".join((action,) + states))

    def window_icons(self, window):
        """{size: [(a, r, g, b)]} from the window's _NET_WM_ICON, or {} while it has none."""
        out = self.output("xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+",
                          "_NET_WM_ICON", check=False)
        match = re.search(r"_NET_WM_ICON=([\d, ]+)", out)
        if not match:
            return {}
        values = [int(v) for v in match.group(1).split(",")]
        icons = {}
        while len(values) >= 2:
            width, height = values[0], values[1]
            pixels = values[2:2 + width * height]
            icons[(width, height)] = [((p >> 24) & 255, (p >> 16) & 255, (p >> 8) & 255, p & 255) for p in pixels]
            values = values[2 + width * height:]
        return icons

    def focused(self):
        return int(self.xdotool("getwindowfocus", "-f").strip())

    def request_close(self, window):
        """Asks a window to close as a window manager's close button does: the
        WM_DELETE_WINDOW message of ICCCM, which needs no window manager to deliver it."""
        x11 = _x11()
        display = _open_display(x11, self.display)
        try:
            event = _ClientMessage(type=_CLIENT_MESSAGE, window=window, format=32,
                                   message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", False))
            event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
            if not x11.XSendEvent(display, window, False, 0, ctypes.byref(event)):
                raise Error(f"cannot send WM_DELETE_WINDOW to {window}")
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    # -- hands --------------------------------------------------------------

    def click(self, window, x, y, button=1):
        """Clicks at (x, y) of the window's client area."""
        wx, wy, _, _ = self.geometry(window)
        target = (wx + x, wy + y)
        # --sync waits for the pointer to move, which never happens when it is there already.
        if self.pointer() != target:
            self.xdotool("mousemove", "--sync", *target)
        self.xdotool("click", button)

    def pointer(self):
        out = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split())
        return (int(values["X"]), int(values["Y"]))

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 15, "--", text)

    def activate(self, window):
        if self.wm:
            self.xdotool("windowactivate", "--sync", window)
        else:
            # Nobody answers _NET_ACTIVE_WINDOW; give the window the input focus directly.
            self.xdotool("windowfocus", "--sync", window)
        # Keys go where the focus is, which a busy window manager may hand over a little
        # after it calls the window active.
        wait_for(lambda: self.focused() == window, WINDOW_TIMEOUT, f"window {window} to have the focus")

    def clipboard(self):
        return self.run("xclip", "-o", "-selection", "clipboard", check=False).decode("utf-8")

    def read_field(self, window, x, y):
        """A field's text as a user copies it: click into it, select all, copy. Copying
        an empty field leaves the clipboard alone, so a marker that stays means empty."""
        marker = f"<before copy {time.monotonic_ns()}>"
        self.set_clipboard(marker)
        self.click(window, x, y)
        self.key("ctrl+a")
        self.key("ctrl+c")
        try:
            return wait_for(lambda: (lambda text: text if text != marker else None)(self.clipboard()),
                            1.0, "the copied text")
        except Error:
            return ""

    def set_clipboard(self, text):
        # xclip serves the selection from a process of its own until another owner takes it;
        # -quiet keeps it in the foreground, so that the session knows its id and ends it.
        if self._clip is not None:
            self.end(self._clip)
        proc = self.spawn(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE)
        proc.stdin.write(text.encode("utf-8"))
        proc.stdin.close()
        self._clip = proc
        wait_for(lambda: self.clipboard() == text, 2.0, "xclip to own the clipboard")

    def screenshot(self, path, window=None):
        target = ["-window", "root"]
        args = ["import", "-display", self.display] + target
        if window is not None:
            x, y, w, h = self.outer(window)
            args += ["-crop", f"{w}x{h}+{x}+{y}"]
        self.run(*args, path)


_CLIENT_MESSAGE = 33
_XA_WM_NORMAL_HINTS = 40
_XA_WM_SIZE_HINTS = 41
_PROP_MODE_REPLACE = 0
# WM_NORMAL_HINTS (ICCCM 4.1.2.3): 18 values, the flags first; USPosition | USSize, so
# that no window manager asks a user where to put the window.
_SIZE_HINTS_LENGTH = 18
_US_POSITION_AND_SIZE = 0x3
_PROBE_SIZE = 16


def _x11():
    """libX11, with the prototypes of the calls the harness makes."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    display, window, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
    x11.XOpenDisplay.restype = display
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [display]
    x11.XFlush.argtypes = [display]
    x11.XInternAtom.restype = atom
    x11.XInternAtom.argtypes = [display, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [display, window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XDefaultScreen.argtypes = [display]
    x11.XDefaultRootWindow.restype = window
    x11.XDefaultRootWindow.argtypes = [display]
    x11.XCreateSimpleWindow.restype = window
    x11.XCreateSimpleWindow.argtypes = [display, window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XStoreName.argtypes = [display, window, ctypes.c_char_p]
    x11.XChangeProperty.argtypes = [display, window, atom, atom, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                    ctypes.c_int]
    x11.XMapWindow.argtypes = [display, window]
    x11.XWithdrawWindow.argtypes = [display, window, ctypes.c_int]
    x11.XDestroyWindow.argtypes = [display, window]
    return x11


def _open_display(x11, name):
    display = x11.XOpenDisplay(name.encode())
    if not display:
        raise Error(f"cannot open {name}")
    return display


class _Probe:
    """A plain top-level window of the harness's own, to see a window manager manage one.
    Unmapped until asked; gone with close()."""

    def __init__(self, display_name):
        self._x11 = _x11()
        self._display = _open_display(self._x11, display_name)
        x11, display = self._x11, self._display
        self.window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, _PROBE_SIZE,
                                              _PROBE_SIZE, 0, 0, 0)
        x11.XStoreName(display, self.window, b"e2e probe")
        hints = (ctypes.c_long * _SIZE_HINTS_LENGTH)(_US_POSITION_AND_SIZE, 0, 0, _PROBE_SIZE, _PROBE_SIZE)
        x11.XChangeProperty(display, self.window, _XA_WM_NORMAL_HINTS, _XA_WM_SIZE_HINTS, 32, _PROP_MODE_REPLACE,
                            hints, _SIZE_HINTS_LENGTH)
        x11.XFlush(display)

    def map(self):
        self._x11.XMapWindow(self._display, self.window)
        self._x11.XFlush(self._display)

    def withdraw(self):
        """Unmaps the window and tells the window manager so (ICCCM 4.1.4)."""
        self._x11.XWithdrawWindow(self._display, self.window, self._x11.XDefaultScreen(self._display))
        self._x11.XFlush(self._display)

    def close(self):
        self._x11.XDestroyWindow(self._display, self.window)
        self._x11.XCloseDisplay(self._display)


def _pids_with(marker):
    """The ids of the processes whose environment holds the entry `marker`, this one aside."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid() and _has_entry(int(entry), marker):
            found.append(int(entry))
    return found


def _has_entry(pid, marker):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return marker in f.read().split(b"\0")
    except OSError:
        return False


def _tracked_with(pid, marker):
    """The process held by its pidfd, if the one the id names now still holds `marker`."""
    tracked = track(pid)
    if tracked is not None and not _has_entry(pid, marker):
        os.close(tracked.fd)
        return None
    return tracked


class _ClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


# How each window manager is started: quiet, without a session manager, its own
# configuration where the packaged one would ask questions or start a desktop.
_E2E = os.path.dirname(os.path.abspath(__file__))
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "fluxbox": ["fluxbox", "-no-slit", "-no-toolbar"],
    "awesome": ["awesome"],
    "twm": ["twm"],
    "kwin_x11": ["kwin_x11", "--replace"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
    "fvwm": ["fvwm", "-f", os.path.join(_E2E, "wm", "fvwm.config")],
    "i3": ["i3", "-c", os.path.join(_E2E, "wm", "i3.config")],
    "wmaker": ["wmaker", "--no-dock", "--no-clip"],
    "pekwm": ["pekwm"],
    "lwm": ["lwm"],
    "blackbox": ["blackbox"],
    "sawfish": ["sawfish"],
    "xmonad": ["xmonad"],
    "bspwm": ["bspwm"],
    "enlightenment": ["sh", os.path.join(_E2E, "wm", "enlightenment.sh")],
}
# Those that talk to a session bus of their own.
_NEEDS_BUS = {"kwin_x11", "mutter", "xfwm4", "enlightenment"}
# Files from wm/ put into the session's home before a window manager starts, where the
# packaged set-up would open windows of its own: fluxbox's style sets a wallpaper, and
# where that fails, fbsetbg says so in a window that takes the focus whenever it comes;
# blackbox has no option to leave out its toolbar.
_HOME_FILES = {"fluxbox": {"fluxbox.overlay": ".fluxbox/overlay"},
               "blackbox": {"blackbox.rc": ".blackboxrc"}}


def start_wm(session, wm, proc=None):
    """Starts a window manager on the session's display and waits until it manages windows;
    given `proc`, one that the session has started in its own way (a compositor), only waits.

    The sign is the one every window manager gives, whatever it has installed beside it: it
    holds the root's SubstructureRedirect, and a window mapped after that is shown with the
    WM_STATE that ICCCM has it set on each window it manages, which only its handling of the
    map request does. What a window manager sets on the root comes earlier in its start-up
    (openbox names its check window before it reads its configuration), or never: fluxbox
    sets _NET_ACTIVE_WINDOW only once some window takes the focus."""
    if proc is None:
        bus = {}
        if wm in _NEEDS_BUS:
            # A bus of the session's own, so that it ends by its id with the session; the one
            # that dbus-run-session starts outlives it when it is ended by a signal.
            path = os.path.join(session.env["XDG_RUNTIME_DIR"], "wm-bus")
            session.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={path}"])
            wait_for(lambda: os.path.exists(path), WM_TIMEOUT, f"the bus of {wm}")
            bus = {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={path}"}
        for source, target in _HOME_FILES.get(wm, {}).items():
            target = os.path.join(session.home, target)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(_E2E, "wm", source), target)
        proc = session.spawn(list(WINDOW_MANAGERS[wm]), extra_env=bus)
    session.wm_process = proc

    def running(check):
        if proc.poll() is not None:
            raise Error(f"{wm} ended with {proc.returncode}")
        return check()
    wait_for(lambda: running(session.substructure_taken), WM_TIMEOUT, f"{wm} to take the root", interval=0.05)
    probe = _Probe(session.display)
    try:
        def managed():
            # Asked again until it is managed: openbox keeps a map request that reached it
            # while it was starting in a queue of its own until the next event wakes it.
            probe.map()
            return session.icccm_state(probe.window) == "Normal" and session.viewable(probe.window)

        def let_go():
            # Mapped by now, so that the unmap is a real one, and told again until it takes:
            # a busy mutter sets WM_STATE before it maps the window, and lets a withdrawal
            # that comes in between pass.
            probe.withdraw()
            return session.icccm_state(probe.window) in (None, "Withdrawn")
        wait_for(lambda: running(managed), WM_TIMEOUT, f"{wm} to manage a window", interval=0.1)
        # Let go before the tests' windows come, so that none is placed or focused beside it.
        wait_for(lambda: running(let_go), WM_TIMEOUT, f"{wm} to let its first window go", interval=0.1)
    finally:
        probe.close()


def program(name):
    """The built program: its path comes from CTest's environment."""
    path = os.environ.get(f"{name.upper()}_BIN")
    if not path or not shutil.which(path):
        raise Error(f"set {name.upper()}_BIN to the built {name}")
    return path
