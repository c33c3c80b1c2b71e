# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""A user's hands on a session's display: the keyboard and the mouse through xdotool's
XTEST devices, the clipboard through xclip, and what a window manager's buttons or a
pager ask of a window."""

import subprocess
import time

import xlib
from processes import Error, wait_for
from xquery import WINDOW_TIMEOUT


class Hands:
    """A part of harness.Session, beside xquery.Queries: its spawn(), end(), run() and
    xdotool() run the tools on its display, `wm` says whether a window manager runs."""

    _clip = None

    # -- keyboard and mouse -------------------------------------------------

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

    # -- the clipboard ------------------------------------------------------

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

    # -- what the window manager's controls ask -----------------------------

    def request_close(self, window):
        """Asks a window to close as a window manager's close button does."""
        xlib.send_delete_window(self.display, window)

    def change_states(self, window, action, *states):
        """Asks the window manager to "add" or "remove" `states` (at most two) of the
        window, as a pager or the window's menu does."""
        self.run("wmctrl", "-i", "-r", hex(window), "-b", ",".join((action,) + states))
