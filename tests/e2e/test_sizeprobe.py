# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""sizeprobe as a user meets it: the real program under Xvfb, driven with xdotool."""

import os
import unittest

import harness
import processes
import xquery
from programs import NOBODY, sizeprobe

DESIGNED_FRAME = sizeprobe.FRAME
EDIT1, EDIT2, BUTTON1 = sizeprobe.EDIT1, sizeprobe.EDIT2, sizeprobe.BUTTON1
EDIT1_START, EDIT2_START = sizeprobe.EDIT1_START, sizeprobe.EDIT2_START


def make_fixture(root):
    def write(name, size):
        with open(os.path.join(root, name), "wb") as f:
            f.write(b"x" * size)

    write("kilo.bin", 1024)
    write("empty", 0)
    write("файл.txt", 11)
    write("a.txt", 17)


class Probe:
    """One running sizeprobe."""

    def __init__(self, session, cwd, user=None):
        self.session = session
        self.proc = session.start(harness.program("sizeprobe"), cwd=cwd, user=user)
        self.window = session.wait_window(sizeprobe.CAPTION, pid=self.proc.pid)
        session.activate(self.window)

    def enter_name(self, text, typed=False):
        s = self.session
        s.click(self.window, *EDIT1)
        s.key("ctrl+a", "BackSpace")
        if typed:
            s.type(text)
        elif text:
            s.set_clipboard(text)
            s.key("ctrl+v")

    def look_up(self, text, typed=False):
        self.enter_name(text, typed)
        self.session.click(self.window, *BUTTON1)
        return self.result()

    def result(self):
        return self.session.read_field(self.window, *EDIT2)

    def alive(self):
        return self.proc.poll() is None


class Window(unittest.TestCase):
    """The window's outer frame and start state, with and without a window manager."""

    def check_start(self, wm):
        with harness.Session(wm=wm) as session:
            # Started from a directory that is not the program's own.
            probe = Probe(session, cwd="/")
            self.assertEqual(session.outer(probe.window), DESIGNED_FRAME)
            self.assertEqual(session.title(probe.window), sizeprobe.CAPTION)
            # The focus is in Edit1: keys typed at once land there.
            session.key("End")
            session.type("X")
            self.assertEqual(session.read_field(probe.window, *EDIT1), "Edit1X")
            self.assertEqual(probe.result(), "Edit2")
            return session, probe

    def test_openbox(self):
        self.check_start("openbox")

    def test_window_manager_that_never_answers_the_frame_request(self):
        self.check_start("fluxbox")

    def test_no_window_manager(self):
        self.check_start(None)

    def test_openbox_frame_is_the_frame_window(self):
        with harness.Session(wm="openbox") as session:
            probe = Probe(session, cwd="/")
            frame = session.frame_window(probe.window)
            self.assertNotEqual(frame, probe.window)
            self.assertEqual(session.geometry(frame), DESIGNED_FRAME)
            artifacts = os.environ.get("E2E_ARTIFACTS")
            if artifacts:
                session.screenshot(os.path.join(artifacts, "sizeprobe.png"), probe.window)


class FixtureProbe(unittest.TestCase):
    """One sizeprobe over the fixture for the whole class.

    What crosses the window: the name as the field holds it, pasted or typed, and the
    result as the field shows it. Which entry a name finds is the lookup's own table
    (sizeprobe.sizelookup)."""

    @classmethod
    def setUpClass(cls):
        cls.session = harness.Session(wm="openbox")
        cls.root = os.path.join(cls.session.tmp.name, "fixture")
        os.makedirs(cls.root)
        make_fixture(cls.root)
        cls.probe = Probe(cls.session, cwd=cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def tearDown(self):
        self.assertTrue(self.probe.alive(), "sizeprobe ended")


class Lookup(FixtureProbe):
    def test_a_hit_shows_its_size(self):
        self.assertEqual(self.probe.look_up("kilo.bin"), "1024байт")


class Typing(FixtureProbe):
    def test_typed_cyrillic_name(self):
        self.assertEqual(self.probe.look_up("файл.txt", typed=True), "11байт")
        self.assertEqual(self.probe.look_up("фай?.txt", typed=True), "11байт")


class Misses(FixtureProbe):
    def test_misses_keep_the_result(self):
        self.assertEqual(self.probe.look_up("kilo.bin"), "1024байт")
        misses = [
            "no-such-file",
            # The field's text reaches the lookup as it stands: a blank is part of the name.
            " kilo.bin",
        ]
        for name in misses:
            with self.subTest(name=name[:40]):
                self.assertEqual(self.probe.look_up(name), "1024байт")
        self.assertEqual(self.probe.look_up("empty"), "0байт")


class FirstMiss(unittest.TestCase):
    def test_a_miss_before_any_hit_keeps_edit2(self):
        with harness.Session(wm="openbox") as session:
            probe = Probe(session, cwd=session.tmp.name)
            self.assertEqual(probe.look_up("no-such-file"), "Edit2")
            self.assertEqual(probe.look_up(""), "Edit2")


class Keyboard(unittest.TestCase):
    def test_enter_in_fields_does_nothing_and_the_button_answers_space_and_enter(self):
        with harness.Session(wm="openbox") as session:
            root = os.path.join(session.tmp.name, "fixture")
            os.makedirs(root)
            make_fixture(root)
            probe = Probe(session, cwd=root)
            probe.enter_name("kilo.bin")
            session.key("Return")
            session.key("KP_Enter")
            self.assertEqual(probe.result(), "Edit2")
            session.key("Return")  # in Edit2, where read_field left the focus
            self.assertEqual(probe.result(), "Edit2")

            for key, name, expected in (("space", "kilo.bin", "1024байт"), ("Return", "a.txt", "17байт"),
                                        ("KP_Enter", "empty", "0байт")):
                probe.enter_name(name)
                session.key("Tab", "Tab")  # Edit1 -> Edit2 -> Button1
                session.key(key)
                self.assertEqual(probe.result(), expected, key)


class Focus(unittest.TestCase):
    """A field that takes the focus from the keyboard or with its window's activation holds
    its text selected, so that what is typed replaces it; a click selects nothing and
    what is typed goes in where the caret was put."""

    def setUp(self):
        self.session = harness.Session(wm="openbox")
        self.addCleanup(self.session.close)
        root = os.path.join(self.session.tmp.name, "fixture")
        os.makedirs(root)
        make_fixture(root)
        self.probe = Probe(self.session, cwd=root)
        self.window = self.probe.window

    def fields(self):
        return (self.session.read_field(self.window, *EDIT1), self.probe.result())

    def other_window(self):
        """A window of another program, clear of sizeprobe's."""
        title = "elsewhere"
        self.session.spawn(["xmessage", "-title", title, "-geometry", "+900+500", title])
        return self.session.wait_window(title)

    def test_a_name_typed_at_once_is_looked_up(self):
        self.session.type("kilo.bin")
        self.session.click(self.window, *BUTTON1)
        self.assertEqual(self.fields(), ("kilo.bin", "1024байт"))

    def test_tab_and_shift_tab_replace_the_text(self):
        s = self.session
        s.key("Tab")  # Edit1 -> Edit2
        s.type("x")
        s.key("shift+Tab")  # back in Edit1
        s.type("a.txt")
        self.assertEqual(self.fields(), ("a.txt", "x"))
        # read_field left the caret at the end of Edit2.
        s.key("Tab", "shift+Tab")  # Edit2 -> Button1 -> Edit2
        s.type("y")
        self.assertEqual(self.probe.result(), "y")
        s.key("Tab", "space")
        self.assertEqual(self.fields(), ("a.txt", "17байт"))

    def test_a_click_places_the_caret(self):
        s = self.session
        s.click(self.window, *EDIT1)  # past the end of the text that the start selected
        s.type("X")
        s.click(self.window, *EDIT1_START)
        s.type("Y")
        self.assertEqual(self.fields(), ("YEdit1X", "Edit2"))

    def test_a_click_that_activates_the_window_places_the_caret(self):
        s = self.session
        other = self.other_window()
        for point, typed in ((EDIT2_START, "Z"), (EDIT1_START, "Y")):
            s.activate(other)
            s.click(self.window, *point)
            processes.wait_for(lambda: s.focused() == self.window, xquery.WINDOW_TIMEOUT, "the click to activate")
            s.type(typed)
        self.assertEqual(self.fields(), ("YEdit1", "ZEdit2"))


class Unprivileged(unittest.TestCase):
    """Permission bits bind only a user without privileges."""

    def test_unreadable_directory_is_a_quiet_miss(self):
        with harness.Session(wm="openbox") as session:
            root = os.path.join(session.tmp.name, "shared")
            os.makedirs(root)
            os.chmod(session.tmp.name, 0o755)
            os.chmod(root, 0o755)
            with open(os.path.join(root, "open.txt"), "wb") as f:
                f.write(b"abc")
            locked = os.path.join(root, "locked")
            os.makedirs(locked)
            with open(os.path.join(locked, "secret"), "wb") as f:
                f.write(b"12345")
            os.chmod(locked, 0o000)
            probe = Probe(session, cwd=root, user=NOBODY)
            self.assertEqual(probe.look_up("open.txt"), "3байт")
            for name in ("locked/*", "locked/secret", "locked/s*"):
                with self.subTest(name=name):
                    self.assertEqual(probe.look_up(name), "3байт")
            # The locked directory itself is an entry of a readable one.
            self.assertEqual(probe.look_up("locked"), "0байт")
            self.assertTrue(probe.alive())


if __name__ == "__main__":
    unittest.main()
