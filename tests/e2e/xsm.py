# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""xsm, the X Consortium's session manager, on a session's display, with twm as the
window manager among its clients, as xsm's own default session has it; driven through
its own buttons, its verbose log and the session file it writes into the home.

twm, and not openbox: openbox asks for a second save phase and, when another client
cancels the logout, neither gets it (xsm drops it) nor answers the cancel as XSMP wants,
so that xsm waits on openbox for ever. twm answers it."""

import os
import re
import subprocess
import time

import processes
import windowmanagers
import xquery

SESSION_NAME = "e2e"
# Where the first login's start-up file leaves the address of the session manager.
ADDRESS_FILE = ".e2e-session-manager"
# twm's own settings place a window only where the user then clicks, and name fonts that
# a bare X server lacks; these place each where it asks, else anywhere, in the server's own.
TWMRC = "".join(f'{font} "fixed"\n' for font in ("TitleFont", "ResizeFont", "MenuFont", "IconFont",
                                                  "IconManagerFont")) + 'RandomPlacement\nUsePPosition "on"\n'
MENU_TIMEOUT = 5.0
# What xsm logs once it has asked every client for a save.
SAVE_SENT = "Sent SAVE YOURSELF to all clients"
LOGOUT_TIMEOUT = 30.0


class Xsm:
    """One login to a session named SESSION_NAME in the session's home: xsm started on
    it, twm started by it (from ~/.xsmstartup the first time, from the saved session after)."""

    def __init__(self, session):
        self.session = session
        self.log_path = os.path.join(session.tmp.name, f"xsm-{time.monotonic_ns()}.log")
        home = session.home
        with open(os.path.join(home, ".twmrc"), "w") as f:
            f.write(TWMRC)
        with open(os.path.join(home, ".xsmstartup"), "w") as f:
            f.write("twm\n")
            f.write(f"sh -c 'printf %s \"$SESSION_MANAGER\" > \"$HOME/{ADDRESS_FILE}\"'\n")
        self._log = open(self.log_path, "wb")
        # Line by line, so that the log tells what xsm has done by now.
        self.proc = session.spawn(["stdbuf", "-oL", "xsm", "-verbose", "-session", SESSION_NAME],
                                  stdout=self._log, stderr=subprocess.STDOUT)
        windowmanagers.start(session, "twm", proc=self.proc)
        self.main_window = processes.wait_for(lambda: self._visible_class("xsm"), windowmanagers.WM_TIMEOUT,
                                              "xsm's window")[0]

    def close(self):
        self.session.end(self.proc)
        self._log.close()

    # -- what xsm says --------------------------------------------------------

    def address(self):
        """The SESSION_MANAGER that xsm gave the clients it started."""
        path = os.path.join(self.session.home, ADDRESS_FILE)

        def written():
            try:
                with open(path) as f:
                    return f.read().strip()
            except FileNotFoundError:
                return ""
        return processes.wait_for(written, windowmanagers.WM_TIMEOUT, "the session manager's address")

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def wait_log(self, pattern, timeout=LOGOUT_TIMEOUT):
        return processes.wait_for(lambda: re.search(pattern, self.log()), timeout, f"xsm to log {pattern!r}")

    def saved_clients(self):
        """The clients of the session file xsm wrote, each {property: [values]}."""
        return parse_session_file(os.path.join(self.session.home, f".XSM-{SESSION_NAME}"))

    # -- xsm's buttons ---------------------------------------------------------

    def _visible_class(self, name):
        out = self.session.run("xdotool", "search", "--onlyvisible", "--classname", f"^{name}$", check=False)
        return [int(w) for w in out.decode().split()]

    def widgets(self, shell):
        """The widgets of one of xsm's windows, in reading order: the children of the form
        that its shell holds and shows."""
        form = self._children(shell)[0]
        # A button that a dialog leaves out keeps its window, unmapped.
        found = [Widget(child, self.session.geometry(child)) for child in self._children(form)
                 if self.session.viewable(child)]
        return sorted(found, key=lambda w: (w.geometry[1], w.geometry[0]))

    def _children(self, window):
        out = self.session.output("xwininfo", "-children", "-id", str(window))
        # Listed after the parent's line, each indented under "N child(ren):".
        listed = out.split("Parent window id:", 1)[1].split("\n", 1)[1]
        return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+) ", listed, re.M)]

    def click(self, widget):
        x, y, width, height = widget.geometry
        self.session.xdotool("mousemove", "--sync", x + width // 2, y + height // 2)
        self.session.xdotool("click", 1)

    def popup(self, name, timeout=xquery.WINDOW_TIMEOUT):
        """One of xsm's dialogs by its class (savePopup, badSavePopup), once it is shown."""
        return processes.wait_for(lambda: self._visible_class(name), timeout, f"xsm's {name}")[0]

    def wait_popup_gone(self, name, timeout=xquery.WINDOW_TIMEOUT):
        processes.wait_for(lambda: not self._visible_class(name), timeout, f"xsm's {name} to go")

    # The main window's buttons, in reading order.
    CHECKPOINT, SHUTDOWN = 2, 3
    # The save dialog's widgets in reading order: the name, the save types, the interaction
    # styles, and the buttons.
    NAME_FIELD, INTERACT_NONE, SAVE_OK = 1, 7, 10

    def checkpoint(self):
        """Checkpoint, then the dialog's Checkpoint with xsm's defaults: save type Both,
        interaction Any."""
        self.click(self.widgets(self.main_window)[self.CHECKPOINT])
        self._save()

    def logout(self, save=True, interact=True):
        """Shutdown → With Checkpoint, then the dialog's Shutdown with xsm's defaults (save
        type Both, interaction Any, or None where `interact` is false); or without a save,
        Shutdown → Immediately."""
        button = self.widgets(self.main_window)[self.SHUTDOWN]
        x, y, width, height = button.geometry
        # The menu opens under the button while it is held, an entry about as high as the
        # button, and takes the entry the pointer is released over.
        entry = (x + width // 2, y + height + height // 2 + (0 if save else height))
        before = self._window_under(entry)
        self.session.xdotool("mousemove", "--sync", x + width // 2, y + height // 2)
        self.session.xdotool("mousedown", 1)
        try:
            self.session.xdotool("mousemove", "--sync", *entry)
            processes.wait_for(lambda: self._window_under(entry) != before, MENU_TIMEOUT, "xsm's shutdown menu")
            # A motion inside the menu, so that it takes the entry as the one chosen.
            self.session.xdotool("mousemove_relative", "--sync", 1, 0)
        finally:
            self.session.xdotool("mouseup", 1)
        if save:
            self._save(interact)

    def _window_under(self, point):
        self.session.xdotool("mousemove", "--sync", *point)
        out = self.session.xdotool("getmouselocation", "--shell")
        return dict(line.split("=", 1) for line in out.split())["WINDOW"]

    def _save(self, interact=True):
        dialog = self.popup("savePopup")
        widgets = self.widgets(dialog)
        if not interact:
            self.click(widgets[self.INTERACT_NONE])
        # The first login names the session; after that the field holds its name.
        # Typed into the field itself: twm gives no focus to a dialog that takes none.
        field = widgets[self.NAME_FIELD].window
        self.session.xdotool("key", "--window", field, "ctrl+a", "ctrl+k")
        self.session.xdotool("type", "--window", field, SESSION_NAME)
        sent = self.log().count(SAVE_SENT)
        self.click(widgets[self.SAVE_OK])
        # The dialog stays up, its buttons dimmed, until the save is over.
        processes.wait_for(lambda: self.log().count(SAVE_SENT) > sent, LOGOUT_TIMEOUT, "xsm to ask for the save")

    def accept_failed_save(self):
        """The Save Failure dialog's OK: the session goes on where the logout was cancelled,
        and ends where it was not."""
        dialog = self.popup("badSavePopup")
        # Its label, the list of the clients that failed, then OK.
        self.click(self.widgets(dialog)[2])
        self.wait_popup_gone("badSavePopup")


class Widget:
    def __init__(self, window, geometry):
        self.window = window
        # (x, y, width, height) in root coordinates.
        self.geometry = geometry


def parse_session_file(path):
    """xsm's session file (its WriteSave): a version, its id, a count of clients, then for
    each its id, its host, and its properties as name, type, and the values each on a line
    of its own after a tab, a blank line after the client."""
    with open(path, errors="surrogateescape") as f:
        lines = f.read().split("\n")
    clients = []
    index = 3
    while index < len(lines) and lines[index] and not lines[index].isdigit():
        client = {"id": lines[index]}
        index += 2
        while index < len(lines) and lines[index]:
            name = lines[index]
            index += 2
            values = []
            while index < len(lines) and lines[index].startswith("\t"):
                values.append(lines[index][1:])
                index += 1
            client[name] = values
        clients.append(client)
        index += 1
    return clients
