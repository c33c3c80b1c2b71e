# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""placekeeper under Xvfb, driven as a user would: moved, resized, maximised, minimised
and closed through the window manager, its bounds file checked byte by byte and its
window by the real outer frame."""

import os
import resource
import shutil
import struct
import subprocess
import tempfile
import unittest

import harness
import processes
import xquery
import xserver
from programs import NOBODY, placekeeper

CAPTION = placekeeper.CAPTION
BOX_TITLE = placekeeper.BOX_TITLE
DESIGNED = placekeeper.FRAME
DESIGNED_BYTES = placekeeper.FRAME_BYTES
RECORD_SIZE = placekeeper.RECORD_SIZE
SETTLE_TIMEOUT = xquery.SETTLE_TIMEOUT
INT_MIN = -2 ** 31
INT_MAX = 2 ** 31 - 1
SCREEN = tuple(int(v) for v in xserver.SCREEN.split("x")[:2])
# How much of a title bar a window keeps on a screen at the least.
MINIMUM_VISIBLE_TITLE_WIDTH = 100


def record(bounds):
    return struct.pack("<4i", *bounds)


def bounds_of(data):
    return struct.unpack("<4i", data)


class PlacekeeperTest(unittest.TestCase):
    wm = "openbox"

    def setUp(self):
        self.session = harness.Session(self.wm)
        self.addCleanup(self.session.close)
        self.program = harness.program("placekeeper")
        self.work = self.make_dir()

    # -- fixtures -----------------------------------------------------------

    def make_dir(self):
        path = tempfile.mkdtemp(prefix="placekeeper-")
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        # Cases may leave it unwritable; it must still go.
        self.addCleanup(os.chmod, path, 0o755)
        return path

    def size_dat(self, directory=None):
        return os.path.join(directory or self.work, "size.dat")

    def put(self, data, directory=None):
        with open(self.size_dat(directory), "wb") as f:
            f.write(data)

    def stored(self, directory=None):
        with open(self.size_dat(directory), "rb") as f:
            return f.read()

    def give_to_nobody(self, *paths):
        for path in paths:
            os.chown(path, *NOBODY)

    def hold_lock(self, path):
        """Another program holding size.dat locked: flock(1), ended by its id."""
        holder = self.session.spawn(["flock", "-n", path, "sh", "-c", "echo locked; exec sleep 60"],
                                    stdout=subprocess.PIPE)
        self.assertEqual(holder.stdout.readline(), b"locked\n")
        self.addCleanup(self.release, holder)
        return holder

    def release(self, holder):
        # flock(1) waits for its child, which holds the lock too; end the child first.
        for child in processes.children(holder.pid):
            processes.end(processes.track(child))
        self.session.end(holder)
        holder.stdout.close()

    # -- the program --------------------------------------------------------

    def start(self, directory=None, **kwargs):
        stderr = tempfile.TemporaryFile()
        self.addCleanup(stderr.close)
        proc = self.session.start(self.program, directory or self.work, stderr=stderr, **kwargs)
        proc.captured_stderr = stderr
        return proc

    def main_window(self, proc):
        return self.session.wait_window(CAPTION, pid=proc.pid)

    def assert_outer(self, window, expected):
        """The real outer frame: the client grown by the frame extents, and under a
        reparenting window manager the frame window itself."""
        try:
            processes.wait_for(lambda: self.session.outer(window) == tuple(expected), SETTLE_TIMEOUT,
                               f"outer frame {expected}")
        except processes.Error:
            pass
        outer = self.session.outer(window)
        self.assertEqual(outer, tuple(expected))
        if self.wm:
            self.assertEqual(self.session.geometry(self.session.frame_window(window)), outer)
        return outer

    def settled_outer(self, window):
        return self.session.settled_outer(window)

    def close_by_wm(self, window, how="wmctrl"):
        if how == "wmctrl":
            self.session.run("wmctrl", "-ic", hex(window))
        elif how == "alt+f4":
            self.session.activate(window)
            self.session.key("alt+F4")
        else:
            self.session.request_close(window)

    def assert_exits(self, proc):
        self.assertEqual(self.session.wait_exit(proc), 0)
        proc.captured_stderr.seek(0)
        errors = proc.captured_stderr.read().decode(errors="replace")
        for marker in xserver.X_ERROR_MARKERS:
            self.assertNotIn(marker, errors)

    def run_once(self, expected_outer, how="wmctrl", **start):
        """Starts the program, checks where its window opened, closes it unmoved."""
        proc = self.start(**start)
        window = self.main_window(proc)
        outer = self.assert_outer(window, expected_outer)
        self.close_by_wm(window, how)
        self.assert_exits(proc)
        return outer

    # -- the error box ------------------------------------------------------

    def focus(self, window):
        if self.wm:
            self.session.activate(window)
        else:
            self.session.xdotool("windowfocus", "--sync", window)

    def error_box(self, proc):
        """Waits for the error box and returns (window, its text as Ctrl+C copies it)."""
        box = self.session.wait_window(BOX_TITLE, pid=proc.pid)
        self.focus(box)
        marker = "<no box text>"
        self.session.set_clipboard(marker)
        self.session.key("ctrl+c")
        copied = processes.wait_for(lambda: (lambda t: t if t != marker else None)(self.session.clipboard()), 3.0,
                                    "the box's text")
        lines = copied.splitlines()
        self.assertEqual(lines[1], BOX_TITLE)
        return box, lines[3]

    def dismiss(self, box):
        self.focus(box)
        self.session.key("Return")
        self.session.wait_gone(box)

    def assert_refused_close(self, proc, window, text, how="wmctrl"):
        """A close whose write fails: the box, then the window still there."""
        self.close_by_wm(window, how)
        box, shown = self.error_box(proc)
        self.assertEqual(shown, text)
        self.dismiss(box)
        self.assertIsNone(proc.poll())
        self.assertIn(window, self.session.windows(CAPTION, pid=proc.pid))

    def assert_box_before_window(self, proc, text):
        """At show: the box comes up while the window is not yet on the screen, and the
        window then opens at its designed bounds."""
        box, shown = self.error_box(proc)
        self.assertEqual(shown, text)
        self.assertEqual(self.session.windows(CAPTION, pid=proc.pid), [])
        self.dismiss(box)
        window = self.main_window(proc)
        self.assert_outer(window, DESIGNED)
        return window


class Openbox(PlacekeeperTest):
    wm = "openbox"

    def test_first_run_opens_designed_and_writes_designed_record(self):
        self.run_once(DESIGNED)
        self.assertEqual(self.stored(), DESIGNED_BYTES)

    def test_record_by_hand_comes_back_without_drift(self):
        bounds = (150, 100, 420, 300)
        self.put(record(bounds))
        for how in ("alt+f4", "wmctrl", "alt+f4"):
            self.run_once(bounds, how=how)
            self.assertEqual(self.stored(), record(bounds))

    def test_moved_and_resized_through_the_window_manager(self):
        proc = self.start()
        window = self.main_window(proc)
        self.session.run("wmctrl", "-ir", hex(window), "-e", "0,500,300,450,320")
        moved = self.settled_outer(window)
        self.assertNotEqual(moved, DESIGNED)
        self.session.xdotool("windowsize", window, 380, 260)
        self.session.xdotool("windowmove", window, 40, 60)
        moved = self.settled_outer(window)
        self.close_by_wm(window, "alt+f4")
        self.assert_exits(proc)
        self.assertEqual(self.stored(), record(moved))
        self.run_once(moved)
        self.assertEqual(self.stored(), record(moved))

    def test_maximised_records_maximised_rectangle_and_returns_normal(self):
        proc = self.start()
        window = self.main_window(proc)
        self.session.run("wmctrl", "-ir", hex(window), "-b", "add,maximized_vert,maximized_horz")
        processes.wait_for(lambda: "MAXIMIZED_HORZ" in self.session.wm_state(window), SETTLE_TIMEOUT, "maximised")
        maximised = self.settled_outer(window)
        self.assertGreater(maximised[2], DESIGNED[2])
        self.close_by_wm(window)
        self.assert_exits(proc)
        self.assertEqual(self.stored(), record(maximised))

        proc = self.start()
        window = self.main_window(proc)
        self.assert_outer(window, maximised)
        self.assertNotIn("MAXIMIZED", self.session.wm_state(window))
        self.close_by_wm(window)
        self.assert_exits(proc)
        self.assertEqual(self.stored(), record(maximised))

    def test_minimised_records_restored_rectangle(self):
        bounds = (200, 150, 360, 280)
        self.put(record(bounds))
        proc = self.start()
        window = self.main_window(proc)
        self.assert_outer(window, bounds)
        self.session.xdotool("windowminimize", window)
        processes.wait_for(lambda: "HIDDEN" in self.session.wm_state(window), SETTLE_TIMEOUT, "minimised")
        self.close_by_wm(window)
        self.assert_exits(proc)
        self.assertEqual(self.stored(), record(bounds))
        self.run_once(bounds)

    def test_another_working_directory_has_its_own_file(self):
        other = self.make_dir()
        here, there = (120, 110, 400, 280), (300, 250, 350, 260)
        self.put(record(here))
        self.put(record(there), other)
        self.run_once(there, directory=other)
        self.run_once(here)
        self.assertEqual(self.stored(), record(here))
        self.assertEqual(self.stored(other), record(there))

    def test_records_out_of_reach_open_within_reach_and_are_written_as_shown(self):
        for bounds in ((INT_MIN, INT_MIN, INT_MIN, INT_MIN), (INT_MAX, INT_MAX, INT_MAX, INT_MAX), (0, 0, 0, 0),
                       (1, 1, 1, 1), (-100000, -100000, -100000, -100000), (INT_MIN, INT_MAX, 0, 1),
                       (-32768, -32768, 400, 300), (100000, -100000, 500, 400), (1700, 1100, 316, 243)):
            with self.subTest(bounds=bounds):
                self.put(record(bounds))
                proc = self.start()
                window = self.main_window(proc)
                outer = self.settled_outer(window)
                self.assert_within_reach(window, outer)
                self.close_by_wm(window)
                self.assert_exits(proc)
                self.assertEqual(len(self.stored()), RECORD_SIZE)
                self.assertEqual(self.stored(), record(outer))

    def test_records_partly_off_screen_but_within_reach_come_back_to_the_pixel(self):
        # Each one placekeeper itself wrote after opening an out-of-reach record.
        for bounds in ((-300, 0, 400, 300), (1440, 900, 1600, 1000), (0, 0, 1600, 1000)):
            with self.subTest(bounds=bounds):
                self.put(record(bounds))
                self.run_once(bounds)
                self.assertEqual(self.stored(), record(bounds))

    def assert_within_reach(self, window, outer):
        """No larger than the screen, and enough of the title bar on it to take hold of."""
        x, y, width, height = outer
        screen_width, screen_height = SCREEN
        self.assertLessEqual(width, screen_width, outer)
        self.assertLessEqual(height, screen_height, outer)
        title_height = self.session.extents(window)[2]
        self.assertGreater(title_height, 0)
        self.assertTrue(0 <= y and y + title_height <= screen_height, outer)
        on_screen = min(x + width, screen_width) - max(x, 0)
        self.assertGreaterEqual(on_screen, min(width, MINIMUM_VISIBLE_TITLE_WIDTH), outer)

    def test_scale_factor_two_comes_back_exact_and_never_drifts(self):
        scale = {"QT_SCALE_FACTOR": "2"}
        for bounds in ((151, 101, 421, 301), (150, 100, 420, 300)):
            with self.subTest(bounds=bounds):
                self.put(record(bounds))
                proc = self.start(extra_env=scale)
                window = self.main_window(proc)
                first = self.settled_outer(window)
                # Placed in the window system's pixels: exact, odd sizes included.
                self.assertEqual(first, bounds)
                self.close_by_wm(window)
                self.assert_exits(proc)
                self.assertEqual(self.stored(), record(first))
                for _ in range(2):
                    self.run_once(first, extra_env=scale)
                    self.assertEqual(self.stored(), record(first))


class OpenboxErrors(PlacekeeperTest):
    """What crosses the window when size.dat cannot be used: the box before the window, the
    refused close and its retry. Which file fails with which message is the bounds file's
    own table (placekeeper.boundsfile)."""
    wm = "openbox"

    def test_locked_file_fails_at_show_and_at_close(self):
        self.put(record((10, 20, 300, 200)))
        holder = self.hold_lock(self.size_dat())
        proc = self.start()
        window = self.assert_box_before_window(
            proc, f'Cannot open file "{self.size_dat()}". Resource temporarily unavailable.')
        for how in ("wmctrl", "alt+f4"):
            self.assert_refused_close(
                proc, window, f'Cannot create file "{self.size_dat()}". Resource temporarily unavailable.', how)
        self.assertEqual(self.stored(), record((10, 20, 300, 200)))
        self.release(holder)
        self.close_by_wm(window)
        self.assert_exits(proc)
        self.assertEqual(self.stored(), DESIGNED_BYTES)

    def test_directory_named_size_dat(self):
        os.mkdir(self.size_dat())
        proc = self.start()
        window = self.main_window(proc)
        self.assertEqual(self.session.windows(BOX_TITLE, pid=proc.pid), [])
        self.assert_outer(window, DESIGNED)
        for _ in range(2):
            self.assert_refused_close(proc, window, f'Cannot create file "{self.size_dat()}". Is a directory.')
        os.rmdir(self.size_dat())
        self.close_by_wm(window, "alt+f4")
        self.assert_exits(proc)
        self.assertEqual(self.stored(), DESIGNED_BYTES)

    def test_unreadable_file_as_unprivileged_user(self):
        self.put(record((60, 70, 340, 260)))
        self.give_to_nobody(self.work, self.size_dat())
        os.chmod(self.size_dat(), 0o200)
        proc = self.start(user=NOBODY)
        window = self.assert_box_before_window(proc, f'Cannot open file "{self.size_dat()}". Permission denied.')
        self.close_by_wm(window)
        self.assert_exits(proc)
        self.assertEqual(self.stored(), DESIGNED_BYTES)
        self.assertEqual(os.stat(self.size_dat()).st_mode & 0o7777, 0o200)

    def test_file_size_limit_refuses_the_close_and_keeps_the_record(self):
        stored = record((60, 70, 340, 260))
        self.put(stored)
        proc = self.start(limits={resource.RLIMIT_FSIZE: RECORD_SIZE - 6})
        window = self.main_window(proc)
        self.assert_refused_close(proc, window, f'Cannot create file "{self.size_dat()}". File too large.')
        self.assertEqual(self.stored(), stored)
        self.session.end(proc)

    def test_deleted_start_directory_refuses_the_close(self):
        start = os.path.realpath(tempfile.mkdtemp(prefix="placekeeper-"))
        self.addCleanup(shutil.rmtree, start, ignore_errors=True)
        root_had_one = os.path.lexists("/size.dat")
        proc = self.start(directory=start)
        window = self.main_window(proc)
        os.rmdir(start)
        for _ in range(2):
            self.assert_refused_close(
                proc, window, f'Cannot create file "{self.size_dat(start)}". No such file or directory.')
        if not root_had_one:
            self.assertFalse(os.path.lexists("/size.dat"), "the record went to /")
        self.session.end(proc)

class NoWindowManager(PlacekeeperTest):
    wm = None

    def test_designed_then_record_cycles_without_drift(self):
        self.run_once(DESIGNED, how="delete")
        self.assertEqual(self.stored(), DESIGNED_BYTES)
        bounds = (33, 44, 555, 366)
        self.put(record(bounds))
        for _ in range(3):
            self.run_once(bounds, how="delete")
            self.assertEqual(self.stored(), record(bounds))

    def test_error_boxes(self):
        holder = self.hold_lock(os.path.join(self.work, "size.dat"))
        proc = self.start()
        window = self.assert_box_before_window(
            proc, f'Cannot open file "{self.size_dat()}". Resource temporarily unavailable.')
        self.assert_refused_close(
            proc, window, f'Cannot create file "{self.size_dat()}". Resource temporarily unavailable.', "delete")
        self.release(holder)
        self.close_by_wm(window, "delete")
        self.assert_exits(proc)
        self.assertEqual(self.stored(), DESIGNED_BYTES)


if __name__ == "__main__":
    unittest.main()
