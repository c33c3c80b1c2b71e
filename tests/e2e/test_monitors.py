# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""placekeeper on two monitors side by side, each a screen of its own to Qt, at one scale
for both and at a scale of each screen's own: a record on either monitor or across both
comes back to the pixel, and a change that another client makes stays. One class per
scale, each on an Xorg server of its own, so that they run side by side."""

import dataclasses
import itertools
import json
import os
import re
import struct
import subprocess
import time
import unittest

import harness
import processes
import xorg
from programs import placekeeper
from test_frames import SETTLE_TIMEOUT, FrameChecks, record

# Outer bounds in the window system's pixels, on the monitors of xserver.MONITORS.
RECORDS = {
    "on the first monitor": placekeeper.FRAME,
    "on the second monitor": (1900, 300, 316, 243),
    "large on the second monitor": (1700, 100, 400, 300),
    "across both monitors": (1400, 200, 500, 300),
    "odd-sized on the second monitor": (1700, 100, 401, 301),
}
# Records whose first look after the map is checked: at a scale other than 1 Qt tells the
# window manager size steps of whole scaled pixels, which an odd size is not a sum of.
FIRST_LOOK_RECORDS = ("large on the second monitor", "odd-sized on the second monitor")
FIRST_LOOK_STARTS = 3
MAPCLOCK_TIMEOUT = 30.0
# How long mapclock watches the frame after the map.
MAPCLOCK_SETTLE_MS = 300
# Where another client changes the window from.
CHANGED_FROM = ("on the first monitor", "on the second monitor")
# How long a change must stay for the program to have let it be; one that puts it back
# does so within milliseconds.
OBSERVATION_SECONDS = 1.0
OBSERVATION_INTERVAL = 0.02
# Qt tells of each screen it makes, with its geometry in the window system's pixels.
SCREEN_LOGGING = "qt.qpa.screen.debug=true"
ADDED_SCREEN = re.compile(r"adding QXcbScreen\(.*?geometry=(\d+)x(\d+)\+(-?\d+)\+(-?\d+)")
# ICCCM 4.1.2.3: where WM_NORMAL_HINTS name no gravity, it is NorthWest.
DEFAULT_GRAVITY = "NorthWest"


@dataclasses.dataclass(frozen=True)
class Change:
    """What another client asks of the window's outer frame, in pixels."""
    name: str
    dx: int = 0
    dy: int = 0
    dw: int = 0
    dh: int = 0

    def of(self, bounds):
        x, y, w, h = bounds
        return (x + self.dx, y + self.dy, w + self.dw, h + self.dh)


CHANGES = (
    Change("1 px narrower", dw=-1),
    Change("1 px to the right", dx=1),
)


class TwoMonitorChecks(FrameChecks):
    """The cases, for a class that names the scale in `env`: Qt's variables."""
    env = {}

    @classmethod
    def setUpClass(cls):
        cls.session = xorg.Session("openbox")

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def with_record(self, bounds):
        work = self.make_dir()
        with open(os.path.join(work, "size.dat"), "wb") as f:
            f.write(record(bounds))
        return work

    def assert_record(self, work, bounds):
        data = self.stored(work)
        written = struct.unpack("<4i", data) if len(data) == placekeeper.RECORD_SIZE else data
        self.assertEqual(data, record(bounds), f"size.dat holds {written}")

    def test_qt_makes_a_screen_of_each_monitor(self):
        proc, window = self.start(placekeeper, self.make_dir(), dict(self.env, QT_LOGGING_RULES=SCREEN_LOGGING))
        self.close(proc, window)
        proc.captured_stderr.seek(0)
        log = proc.captured_stderr.read().decode(errors="replace")
        screens = [(int(x), int(y), int(w), int(h)) for w, h, x, y in ADDED_SCREEN.findall(log)]
        self.assertEqual(screens, list(self.session.monitors))

    def test_unmoved_record_comes_back_to_the_byte(self):
        for name, bounds in RECORDS.items():
            with self.subTest(record=name, bounds=bounds):
                work = self.with_record(bounds)
                proc, window = self.start(placekeeper, work, self.env)
                # Where it opens and what it writes are told apart: one may go wrong alone.
                with self.subTest(check="opens there"):
                    self.assert_opens_at(window, bounds)
                self.close(proc, window)
                self.assert_record(work, bounds)

    def test_exact_at_the_first_look_after_the_map(self):
        """mapclock's first look at the outer frame once the window is viewable finds it at
        the record, every start at which the program could have the frame at its map: the
        window manager told it before the window was created, or the window stood where
        that frame puts it at the record as it was framed. On a loaded machine the window
        manager may tell it only once the program has stopped waiting for it: the window is
        then in place within the settle time."""
        try:
            mapclock = harness.program("mapclock")
        except processes.Error as error:
            self.skipTest(f"mapclock is built with the benchmarks: {error}")
        for name, start in itertools.product(FIRST_LOOK_RECORDS, range(FIRST_LOOK_STARTS)):
            bounds = RECORDS[name]
            with self.subTest(record=name, start=start):
                proc = self.session.spawn([mapclock, "--settle-ms", str(MAPCLOCK_SETTLE_MS), "--outer",
                                           ",".join(map(str, bounds)), harness.program("placekeeper")],
                                          cwd=self.with_record(bounds), extra_env=self.env,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    out, err = proc.communicate(timeout=MAPCLOCK_TIMEOUT)
                finally:
                    self.session.end(proc)
                self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
                figures = json.loads(out)
                out_of_place = figures["uncorrected_ms"]
                if figures["frame_told_first"] or figures["placed_for_frame"]:
                    self.assertEqual(out_of_place, 0, f"at {bounds} only {out_of_place} ms after the map "
                                     f"(-1: never), the frame known at the map ({figures})")
                else:
                    self.assertGreaterEqual(out_of_place, 0, f"never at {bounds} within {MAPCLOCK_SETTLE_MS} ms "
                                            f"of the map, the frame told after the window was created ({figures})")

    def test_change_from_another_client_stays(self):
        for name, change in itertools.product(CHANGED_FROM, CHANGES):
            bounds = RECORDS[name]
            with self.subTest(record=name, change=change.name):
                work = self.with_record(bounds)
                proc, window = self.start(placekeeper, work, self.env)
                self.assert_opens_at(window, bounds)
                changed = change.of(bounds)
                self.ask(window, change)
                self.assert_stays(window, changed)
                self.close(proc, window)
                self.assert_record(work, changed)

    def ask(self, window, change):
        """Asks for the change as a program asks it: a configure request of the client,
        whose position means the client's own or the frame's, as its gravity says."""
        if change.dw or change.dh:
            _, _, w, h = self.session.geometry(window)
            self.session.xdotool("windowsize", window, w + change.dw, h + change.dh)
        if change.dx or change.dy:
            gravity = self.gravity(window)
            if gravity == "Static":
                x, y, _, _ = self.session.geometry(window)
            elif gravity == "NorthWest":
                x, y, _, _ = self.session.outer(window)
            else:
                self.fail(f"no move is worked out for the gravity {gravity}")
            self.session.xdotool("windowmove", window, x + change.dx, y + change.dy)

    def gravity(self, window):
        out = self.session.output("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        match = re.search(r"window gravity: (\w+)", out)
        return match.group(1) if match else DEFAULT_GRAVITY

    def assert_stays(self, window, changed):
        """The frame comes to `changed` and is still there, unchanged at every look, for
        OBSERVATION_SECONDS after."""
        seen = []

        def there():
            seen.append(self.session.outer(window))
            return seen[-1] == changed
        try:
            processes.wait_for(there, SETTLE_TIMEOUT, f"outer frame {changed}", interval=OBSERVATION_INTERVAL)
        except processes.Error:
            self.fail(f"the frame never came to {changed}; it was at {sorted(set(seen))}")
        start = time.monotonic()
        while (elapsed := time.monotonic() - start) < OBSERVATION_SECONDS:
            outer = self.session.outer(window)
            if outer != changed:
                self.fail(f"the frame went from {changed} to {outer} within {elapsed * 1000:.0f} ms")
            time.sleep(OBSERVATION_INTERVAL)


class TwoMonitors(TwoMonitorChecks, unittest.TestCase):
    env = {"QT_SCALE_FACTOR": "1"}


class TwoMonitorsAtOneAndAHalf(TwoMonitorChecks, unittest.TestCase):
    env = {"QT_SCALE_FACTOR": "1.5"}


class TwoMonitorsAtTwo(TwoMonitorChecks, unittest.TestCase):
    env = {"QT_SCALE_FACTOR": "2"}


class SecondMonitorAtTwo(TwoMonitorChecks, unittest.TestCase):
    env = {"QT_SCREEN_SCALE_FACTORS": "1;2"}


class SecondMonitorAtOneAndAHalf(TwoMonitorChecks, unittest.TestCase):
    env = {"QT_SCREEN_SCALE_FACTORS": "1;1.5"}


if __name__ == "__main__":
    unittest.main()
