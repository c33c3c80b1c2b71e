# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""The outer frame under the window managers of Linux desktops: each program opens at its
designed outer frame, and placekeeper's record comes back to the pixel, unmoved and
moved. One class per window manager, each on an X server of its own, so that they run
side by side."""

import os
import shutil
import struct
import tempfile
import unittest

import harness
import processes
import xserver
from programs import huepicker, placekeeper, sizeprobe

SETTLE_TIMEOUT = 10.0
UNMOVED_RUNS = 5
MOVED = (140, 120, 420, 310)
# Load beside the loaded class's test, bounded in time in case the test dies.
LOAD_SECONDS = 240


def record(bounds):
    return struct.pack("<4i", *bounds)


class FrameChecks:
    """Checks of the outer frame in `self.session`."""
    # The frame window is what the user sees; mutter's also holds invisible resize borders.
    frame_window_is_outer = True
    # A tiling window manager puts windows where its layout says.
    tiling = False

    def make_dir(self):
        path = tempfile.mkdtemp(prefix="frames-")
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def start(self, program, cwd, extra_env=None):
        stderr = tempfile.TemporaryFile()
        self.addCleanup(stderr.close)
        proc = self.session.spawn([harness.program(program.__name__)], cwd=cwd, stderr=stderr, extra_env=extra_env)
        self.addCleanup(self.session.end, proc)
        proc.captured_stderr = stderr
        window = self.session.wait_window(program.CAPTION, pid=proc.pid, timeout=SETTLE_TIMEOUT)
        return proc, window

    def settled_outer(self, window):
        return self.session.settled_outer(window, SETTLE_TIMEOUT)

    def assert_opens_at(self, window, expected):
        """The real outer frame: the client grown by the frame extents, and the frame
        window itself where that is what the user sees."""
        if self.tiling:
            return self.settled_outer(window)
        def there():
            outer = self.session.outer(window)
            return outer == tuple(expected) and (not self.frame_window_is_outer
                                                 or self.session.frame_outer(window) == outer)
        try:
            processes.wait_for(there, SETTLE_TIMEOUT, f"outer frame {expected}")
        except processes.Error:
            pass
        outer = self.session.outer(window)
        self.assertEqual(outer, tuple(expected))
        if self.frame_window_is_outer:
            self.assertEqual(self.session.frame_outer(window), outer)
        return outer

    def close(self, proc, window):
        # What a close button sends; it needs no window manager to deliver it.
        self.session.request_close(window)
        self.assertEqual(self.session.wait_exit(proc), 0)
        proc.captured_stderr.seek(0)
        errors = proc.captured_stderr.read().decode(errors="replace")
        for marker in xserver.X_ERROR_MARKERS:
            self.assertNotIn(marker, errors)

    def run_placekeeper(self, cwd, expected, extra_env=None):
        proc, window = self.start(placekeeper, cwd, extra_env)
        outer = self.assert_opens_at(window, expected)
        self.close(proc, window)
        return outer

    def stored(self, cwd):
        with open(os.path.join(cwd, "size.dat"), "rb") as f:
            return f.read()



class FrameTest(FrameChecks, unittest.TestCase):
    """The three programs and placekeeper's round trips under one window manager."""
    wm = None
    loaded = False
    # What starts the X server and the window manager: a compositor's session, say.
    session_class = harness.Session

    @classmethod
    def setUpClass(cls):
        if cls is FrameTest:
            raise unittest.SkipTest("the window manager classes run these")
        cls.session = cls.session_class(cls.wm)
        if cls.loaded:
            try:
                cores = len(os.sched_getaffinity(0))
                cls.session.spawn(["stress-ng", "--cpu", str(cores), "--timeout", f"{LOAD_SECONDS}s",
                                   "--quiet"])
            except BaseException:
                cls.session.close()
                raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_sizeprobe_opens_at_its_designed_frame(self):
        proc, window = self.start(sizeprobe, self.make_dir())
        self.assert_opens_at(window, sizeprobe.FRAME)
        self.close(proc, window)

    def test_huepicker_opens_at_its_designed_frame(self):
        proc, window = self.start(huepicker, self.make_dir())
        self.assert_opens_at(window, huepicker.FRAME)
        self.close(proc, window)

    def test_placekeeper_unmoved_runs_change_no_byte(self):
        work = self.make_dir()
        first = self.run_placekeeper(work, placekeeper.FRAME)
        self.assertEqual(self.stored(work), record(first))
        if not self.tiling:
            self.assertEqual(self.stored(work), placekeeper.FRAME_BYTES)
        for run in range(UNMOVED_RUNS):
            with self.subTest(run=run):
                self.run_placekeeper(work, first)
                self.assertEqual(self.stored(work), record(first))

    def test_nothing_asked_about_before_the_window_is_left_behind(self):
        """The window manager is asked about the frame before the form exists, about a
        stand-in of the program's class that is never mapped and goes once the window is."""
        proc, window = self.start(placekeeper, self.make_dir())
        # Window Maker gives Qt's group leader the class of its group, for the application's icon.
        leader = self.session.client_leader(window)

        def own_class():
            out = self.session.run("xdotool", "search", "--classname", "^placekeeper$", check=False).decode()
            return [int(w) for w in out.split() if int(w) != leader] == [window]
        processes.wait_for(own_class, SETTLE_TIMEOUT, "only the window of placekeeper's class")
        self.assertEqual(self.session.windows(pid=proc.pid), [window])
        self.close(proc, window)

    def test_placekeeper_moved_comes_back_where_it_was_left(self):
        work = self.make_dir()
        proc, window = self.start(placekeeper, work)
        self.assert_opens_at(window, placekeeper.FRAME)
        # Asked of the window manager as a program asks it: a configure request of the client.
        self.session.xdotool("windowsize", window, MOVED[2], MOVED[3])
        self.session.xdotool("windowmove", window, MOVED[0], MOVED[1])
        moved = self.settled_outer(window)
        if not self.tiling:
            self.assertNotEqual(moved, placekeeper.FRAME)
        self.close(proc, window)
        self.assertEqual(self.stored(work), record(moved))
        for run in range(2):
            with self.subTest(run=run):
                self.run_placekeeper(work, moved)
                self.assertEqual(self.stored(work), record(moved))


class Openbox(FrameTest):
    wm = "openbox"


class Fluxbox(FrameTest):
    """Lists the frame request and never answers it."""
    wm = "fluxbox"


class NoWindowManager(FrameTest):
    wm = None


class Awesome(FrameTest):
    """Tells its frame only after the map, first as none, then as it is."""
    wm = "awesome"


class Twm(FrameTest):
    """No EWMH: the frame is the client's ancestor that is a child of the root."""
    wm = "twm"


class KwinX11(FrameTest):
    wm = "kwin_x11"


class Xfwm4(FrameTest):
    wm = "xfwm4"


class Mutter(FrameTest):
    wm = "mutter"
    frame_window_is_outer = False


class Fvwm(FrameTest):
    wm = "fvwm"


class I3(FrameTest):
    wm = "i3"
    tiling = True


class WindowMaker(FrameTest):
    """Tells its frame only once the window is mapped, and gives the program's group
    leader the window's class, for its application icon."""
    wm = "wmaker"


class Pekwm(FrameTest):
    wm = "pekwm"


class Lwm(FrameTest):
    wm = "lwm"


class Blackbox(FrameTest):
    wm = "blackbox"


class Sawfish(FrameTest):
    wm = "sawfish"


class Enlightenment(FrameTest):
    """Draws its frames in its compositor: the window that holds the client is the
    client's size."""
    wm = "enlightenment"
    frame_window_is_outer = False


class Xmonad(FrameTest):
    wm = "xmonad"
    tiling = True


class Bspwm(FrameTest):
    wm = "bspwm"
    tiling = True


class LoadedOpenbox(FrameTest):
    """Every core busy beside the test: the answer may come after the bound."""
    wm = "openbox"
    loaded = True


def scaled(bounds, factor):
    """The designed bounds in the window system's pixels, each rounded half up."""
    return tuple(int(v * factor + 0.5) for v in bounds)


class Scaled(FrameChecks, unittest.TestCase):
    """A record comes back to the pixel at any scale: Qt's scale factor, or a screen of
    more dots per inch with Xft.dpi set as desktops set it."""

    ODD = (151, 101, 421, 301)

    def check(self, factor, dpi=96, scale_factor=None):
        with harness.Session("openbox", dpi=dpi) as session:
            self.session = session
            if dpi != 96:
                session.run("xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                            f"Xft.dpi:\t{dpi}\n")
            env = {"QT_SCALE_FACTOR": scale_factor} if scale_factor else None
            work = self.make_dir()
            first = self.run_placekeeper(work, scaled(placekeeper.FRAME, factor), env)
            self.assertEqual(self.stored(work), record(first))
            with open(os.path.join(work, "size.dat"), "wb") as f:
                f.write(record(self.ODD))
            for run in range(2):
                with self.subTest(run=run):
                    self.run_placekeeper(work, self.ODD, env)
                    self.assertEqual(self.stored(work), record(self.ODD))

    def test_scale_factor_one_and_a_quarter(self):
        self.check(1.25, scale_factor="1.25")

    def test_scale_factor_one_and_a_half(self):
        self.check(1.5, scale_factor="1.5")

    def test_scale_factor_two(self):
        self.check(2, scale_factor="2")

    def test_144_dpi_screen(self):
        self.check(1.5, dpi=144)

    def test_192_dpi_screen(self):
        self.check(2, dpi=192)


if __name__ == "__main__":
    unittest.main()
