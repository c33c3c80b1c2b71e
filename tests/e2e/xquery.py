# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""What the X server shows of the windows on a session's display, read with xdotool,
xwininfo, xprop and ImageMagick's import, as a user's tools read it."""

import re

from processes import wait_for

WINDOW_TIMEOUT = 10.0
# How long a window manager may take to put a frame where it stays.
SETTLE_TIMEOUT = 5.0


class Queries:
    """A part of harness.Session: its run(), output() and xdotool() run the tools on its
    display."""

    # -- windows ------------------------------------------------------------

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

    def focused(self):
        return int(self.xdotool("getwindowfocus", "-f").strip())

    def title(self, window):
        return self.xdotool("getwindowname", window).rstrip("\n")

    # -- the tree and the frame ---------------------------------------------

    def info(self, window):
        return self.output("xwininfo", "-id", str(window))

    def parent(self, window):
        out = self.output("xwininfo", "-children", "-id", str(window))
        match = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        return int(match.group(1), 16)

    def root(self):
        out = self.output("xwininfo", "-root")
        return int(re.search(r"Window id: (0x[0-9a-f]+)", out).group(1), 16)

    def substructure_taken(self):
        return "SubstructureRedirect" in self.output("xwininfo", "-root", "-events", check=False)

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

    # -- properties ---------------------------------------------------------

    def icccm_state(self, window):
        """The state in the WM_STATE that a window manager keeps on each window it manages
        (ICCCM 4.1.3.1): "Normal", "Iconic" or "Withdrawn"; None where it keeps none."""
        out = self.output("xprop", "-id", str(window), "WM_STATE", check=False)
        match = re.search(r"window state: (\w+)", out)
        return match.group(1) if match else None

    def client_leader(self, window):
        """The window's WM_CLIENT_LEADER (ICCCM 5.1), or None."""
        out = self.output("xprop", "-id", str(window), "WM_CLIENT_LEADER", check=False)
        match = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(match.group(1), 16) if match else None

    def wm_state(self, window):
        return self.output("xprop", "-id", str(window), "_NET_WM_STATE", check=False)

    def net_states(self, window):
        """The window's _NET_WM_STATE, each name without its prefix, in lower case as
        wmctrl takes them: {"maximized_vert", "shaded"}."""
        return {name.lower() for name in re.findall(r"_NET_WM_STATE_(\w+)", self.wm_state(window))}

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

    # -- pixels -------------------------------------------------------------

    def screenshot(self, path, window=None):
        """The screen, or the outer frame of `window`, as an image file."""
        args = ["import", "-display", self.display, "-window", "root"]
        if window is not None:
            x, y, w, h = self.outer(window)
            args += ["-crop", f"{w}x{h}+{x}+{y}"]
        self.run(*args, path)
