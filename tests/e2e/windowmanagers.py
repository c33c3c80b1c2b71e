# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""The window managers of Linux desktops on a session's display: how each is started, and
the wait until it manages windows."""

import os
import shutil

import sessionbus
import xlib
from processes import Error, wait_for

# kwin and mutter take seconds on a loaded machine.
WM_TIMEOUT = 30.0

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


def start(session, wm, proc=None):
    """Starts a window manager on the session's display and waits until it manages windows;
    given `proc`, one that the session has started in its own way (a compositor), only waits.

    The sign is the one every window manager gives, whatever it has installed beside it: it
    holds the root's SubstructureRedirect, and a window mapped after that is shown with the
    WM_STATE that ICCCM has it set on each window it manages, which only its handling of the
    map request does. What a window manager sets on the root comes earlier in its start-up
    (openbox names its check window before it reads its configuration), or never: fluxbox
    sets _NET_ACTIVE_WINDOW only once some window takes the focus."""
    if proc is None:
        proc = _spawn(session, wm)
    session.wm_process = proc

    def running(check):
        if proc.poll() is not None:
            raise Error(f"{wm} ended with {proc.returncode}")
        return check()
    wait_for(lambda: running(session.substructure_taken), WM_TIMEOUT, f"{wm} to take the root", interval=0.05)
    probe = xlib.Probe(session.display)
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


def _spawn(session, wm):
    """The window manager's process, with its bus and its files in the session's home."""
    bus = {}
    if wm in _NEEDS_BUS:
        _, address = sessionbus.start(session, "wm-bus")
        bus = {"DBUS_SESSION_BUS_ADDRESS": address}
    for source, target in _HOME_FILES.get(wm, {}).items():
        target = os.path.join(session.home, target)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(_E2E, "wm", source), target)
    return session.spawn(list(WINDOW_MANAGERS[wm]), extra_env=bus)
