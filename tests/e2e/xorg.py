# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""A private X session on Xorg's dummy driver, with monitors that are RandR outputs of
their own (xserver.start_xorg)."""

import harness
import xserver


class Session(harness.Session):
    """A harness session whose server is Xorg with the dummy driver; `monitors` as in
    xserver.MONITORS. The server is checked to show them before the window manager starts."""

    def __init__(self, wm="openbox", monitors=xserver.MONITORS, dpi=96):
        self.monitors = tuple(tuple(m) for m in monitors)
        super().__init__(wm, dpi=dpi)

    def _start_display_server(self, screen, dpi):
        return xserver.start_xorg(self, self.monitors, dpi)
