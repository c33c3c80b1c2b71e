# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""A desktop session with the Linux accessibility stack, for end-to-end tests: a private
D-Bus session bus, the AT-SPI bus launcher with its bus and registry, accessibility
switched on before any program starts, and this process as the screen reader that
reads the programs' accessible trees.

The stack starts as a desktop starts it: the session bus, then the launcher as its
autostart entry runs it, then org.a11y.Status.IsEnabled set the way a screen reader
sets it. Programs started afterwards find accessibility on, with no variable of their
own. Every process of the stack, those that the buses start included, is ended by its
id when the session closes.

libatspi binds a process to one accessibility bus for its lifetime, so a process holds
one such session: one test class per process, as CTest runs them."""

import os
import subprocess
import unittest
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

import harness  # noqa: E402
import processes  # noqa: E402
import sessionbus  # noqa: E402

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "org.a11y.atspi.Registry"
DBUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
A11Y_BUS = ("org.a11y.Bus", "/org/a11y/bus")
CALL_TIMEOUT_MS = 5000
START_TIMEOUT = 10.0
# How long a state the tests ask for (the focus, say) may take to show.
FOCUS_TIMEOUT = 5.0

# The accessibility bus this process reads, once it reads one.
_bound_to = None


class Session(harness.Session):
    def __init__(self, wm="openbox", **kwargs):
        global _bound_to
        if _bound_to is not None:
            raise processes.Error("this process already reads another accessibility bus; "
                                  "run each test class in a process of its own")
        processes.become_subreaper()
        self._stack = []
        self._registry = None
        self._a11y_daemon = None
        self.a11y_address = None
        self._session_bus = None
        self._a11y_bus = None
        super().__init__(wm=wm, **kwargs)
        try:
            self._start_stack()
        except BaseException:
            self.close()
            raise
        _bound_to = self.a11y_address
        # This process is the screen reader: it reads the session's accessibility bus and
        # never a bus of the desktop it runs on.
        os.environ["AT_SPI_BUS_ADDRESS"] = self.a11y_address
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]

    def _start_stack(self):
        # At the address that the session's environment names from the start.
        daemon, address = sessionbus.start(self, "bus")
        self._stack.append(daemon)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self._session_bus = _connect(address)

        # The memory backend keeps the launcher's settings in the session, and starts
        # no settings service on the bus.
        launcher = self.spawn([BUS_LAUNCHER, "--launch-immediately"],
                              env=dict(self.env, GSETTINGS_BACKEND="memory"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._stack.append(launcher)

        def launched():
            if launcher.poll() is not None:
                raise processes.Error(f"{BUS_LAUNCHER} ended with {launcher.returncode}")
            return _call(self._session_bus, *DBUS, "NameHasOwner", ("s", A11Y_BUS[0]), "(b)")[0]
        processes.wait_for(launched, START_TIMEOUT, "the accessibility bus launcher")
        self.a11y_address = _call(self._session_bus, *A11Y_BUS, "org.a11y.Bus", "GetAddress", None, "(s)")[0]
        self._a11y_bus = _connect(self.a11y_address)
        self._a11y_daemon = processes.track(self._peer_pid(self._a11y_bus, DBUS[0]))

        self.set_enabled(True)
        # The registry, as the accessibility bus starts it for the first screen reader.
        _call(self._a11y_bus, *DBUS, "StartServiceByName", ("su", REGISTRY, 0), "(u)")
        self._registry = processes.track(self._peer_pid(self._a11y_bus, REGISTRY))

    # -- the desktop's switch -----------------------------------------------

    def set_enabled(self, enabled):
        _call(self._session_bus, *A11Y_BUS, "org.freedesktop.DBus.Properties", "Set",
              ("ssv", "org.a11y.Status", "IsEnabled", GLib.Variant("b", enabled)), None)

    def enabled(self):
        value = _call(self._session_bus, *A11Y_BUS, "org.freedesktop.DBus.Properties", "Get",
                      ("ss", "org.a11y.Status", "IsEnabled"), "(v)")[0]
        return bool(value)

    # -- the programs as a screen reader sees them --------------------------

    def application(self, proc, timeout=START_TIMEOUT):
        """The program's application object, once its first window is in the tree."""
        def found():
            pump()
            if proc.poll() is not None:
                raise processes.Error(f"process {proc.pid} ended with {proc.returncode}")
            desktop = Atspi.get_desktop(0)
            for app in children(desktop):
                try:
                    if app.get_process_id() == proc.pid and app.get_child_count() > 0:
                        # Read what the program says now, not what was said earlier.
                        app.set_cache_mask(Atspi.Cache.NONE)
                        return app
                except GLib.Error:
                    continue
            return None
        return processes.wait_for(found, timeout, f"process {proc.pid} in the accessible tree", interval=0.05)

    # -- life cycle ---------------------------------------------------------

    def close(self):
        try:
            self._end_clients()
        finally:
            try:
                # The registry; the accessibility bus, whose end ends the launcher; the
                # launcher and the session bus.
                for tracked in (self._registry, self._a11y_daemon):
                    processes.end(tracked)
                self._registry = self._a11y_daemon = None
                for proc in reversed(self._stack):
                    self.end(proc)
                self._stack = []
            finally:
                # The X server and the window manager last, as ever.
                super().close()

    def _end_clients(self):
        """Ends what started after the stack, the programs first, then whatever the buses
        or our processes started besides, and closes this process's connections."""
        ours = {p.pid for p in self.processes.started}
        strays = [processes.track(pid) for pid in self._strays(ours)]
        later = self.processes.started[self.processes.started.index(self._stack[0]):] if self._stack else []
        for proc in reversed(later):
            if proc not in self._stack:
                self.end(proc)
        for tracked in strays:
            processes.end(tracked)
        if _bound_to is not None and _bound_to == self.a11y_address:
            Atspi.exit()
        for bus in (self._a11y_bus, self._session_bus):
            if bus is not None and not bus.is_closed():
                bus.close_sync(None)
        self._a11y_bus = self._session_bus = None

    def _peer_pid(self, bus, name):
        return _call(bus, *DBUS, "GetConnectionUnixProcessID", ("s", name), "(u)")[0]

    def _strays(self, ours):
        """Processes that the buses or our processes started and that nothing else ends:
        every other peer on the two buses, and every descendant of what we started."""
        pids = set()
        for bus in (self._session_bus, self._a11y_bus):
            if bus is None or bus.is_closed():
                continue
            try:
                names = _call(bus, *DBUS, "ListNames", None, "(as)")[0]
            except GLib.Error:
                continue
            for name in names:
                if name.startswith(":"):
                    try:
                        pids.add(self._peer_pid(bus, name))
                    except GLib.Error:
                        pass
        pids |= processes.descendants(ours)
        known = ours | {t.pid for t in (self._registry, self._a11y_daemon) if t} | {os.getpid()}
        return sorted(pids - known)


# -- reading the tree ---------------------------------------------------------

class ProgramTest(unittest.TestCase):
    """One program started in an accessible desktop session for the whole class.

    A subclass names the program and its window's caption, may add to the program's
    environment, and may override working_directory() to lay out what the program starts
    in, and read_start() to take what the tree shows before any test touches it (kept as
    `at_start`)."""

    program = None
    caption = None
    environment = {}

    @classmethod
    def working_directory(cls):
        return cls.session.home

    @classmethod
    def read_start(cls):
        return None

    @classmethod
    def setUpClass(cls):
        cls.session = Session(wm="openbox")
        try:
            cls.cwd = cls.working_directory()
            cls.proc = cls.session.start(harness.program(cls.program), cwd=cls.cwd, extra_env=cls.environment)
            cls.window = cls.session.wait_window(cls.caption, pid=cls.proc.pid)
            cls.app = cls.session.application(cls.proc)
            cls.at_start = cls.read_start()
            print("\n" + listing(cls.app))
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def focus(self, control, what):
        """Gives a control the keyboard focus as a screen reader does, in the active window."""
        self.session.activate(self.window)
        do_action(control, "SetFocus")
        wait_for(lambda: Atspi.StateType.FOCUSED in states(control), FOCUS_TIMEOUT, f"the focus in {what}")


def pump():
    """Lets libatspi take in what the buses have said."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(predicate, timeout, what):
    """processes.wait_for over a changing tree: an object that went while it was being read
    counts as a reading not yet true."""
    def reading():
        pump()
        try:
            return predicate()
        except GLib.Error:
            return None
    return processes.wait_for(reading, timeout, what, interval=0.02)


def children(accessible):
    # A child that is still being made, or that just went, reads as none.
    found = (accessible.get_child_at_index(i) for i in range(accessible.get_child_count()))
    return [child for child in found if child is not None]


def interfaces(accessible):
    return set(accessible.get_interfaces())


def identity(accessible):
    return (accessible.get_process_id(), accessible.path)


def relations(accessible):
    """{relation nick: [targets]}, e.g. {"labelled-by": [label]}."""
    found = {}
    for relation in accessible.get_relation_set():
        targets = [relation.get_target(i) for i in range(relation.get_n_targets())]
        found.setdefault(relation.get_relation_type().value_nick, []).extend(targets)
    return found


def actions(accessible):
    """[(action name, key binding)]."""
    if "Action" not in interfaces(accessible):
        return []
    with warnings.catch_warnings():
        # Marked deprecated in favour of a successor that the typelib does not offer.
        warnings.simplefilter("ignore", DeprecationWarning)
        return [(Atspi.Action.get_action_name(accessible, i), Atspi.Action.get_key_binding(accessible, i))
                for i in range(Atspi.Action.get_n_actions(accessible))]


def do_action(accessible, name):
    names = [n for n, _ in actions(accessible)]
    if name not in names:
        raise processes.Error(f"{accessible.get_role_name()} {accessible.get_name()!r} has no action "
                              f"{name!r}, only {names}")
    Atspi.Action.do_action(accessible, names.index(name))


def text(accessible):
    return Atspi.Text.get_text(accessible, 0, -1)


def set_text(accessible, value):
    if not Atspi.EditableText.set_text_contents(accessible, value):
        raise processes.Error(f"could not set the text of {accessible.get_name()!r}")


def states(accessible):
    return set(accessible.get_state_set().get_states())


def find(root, role, name=None):
    """Every descendant of root with that role (and name)."""
    found = []
    for child in children(root):
        if child.get_role() == role and (name is None or child.get_name() == name):
            found.append(child)
        found.extend(find(child, role, name))
    return found


def listing(root, depth=0):
    """The tree as an accessibility browser shows it: role, name, relations, actions."""
    line = f"{'  ' * depth}{root.get_role_name()} {root.get_name()!r}"
    for nick, targets in sorted(relations(root).items()):
        line += f"  {nick} " + ", ".join(f"{t.get_role_name()} {t.get_name()!r}" for t in targets)
    acts = actions(root)
    if acts and root.get_role() != Atspi.Role.APPLICATION:
        line += "  actions " + ", ".join(n + (f" ({k})" if k else "") for n, k in acts)
    lines = [line]
    for child in children(root):
        lines.append(listing(child, depth + 1))
    return "\n".join(lines)


# -- buses --------------------------------------------------------------------

def _connect(address):
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def _call(bus, destination, path, interface, method, args, reply_type):
    parameters = GLib.Variant(f"({args[0]})", args[1:]) if args else None
    reply = bus.call_sync(destination, path, interface, method, parameters,
                          GLib.VariantType(reply_type) if reply_type else None,
                          Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
    return reply.unpack() if reply is not None else ()
