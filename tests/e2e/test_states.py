# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""placekeeper's record under the states of a window: a window manager that maximises a
window filling the screen on its own gets it back in the normal state, at the record; a
state the user sets stays; a window closed maximised comes back normal at the maximised
rectangle, one closed shaded at its unshaded rectangle; a window manager gone before the
close leaves the rectangle the user last saw. One class per window manager, each on an X
server of its own."""

import os
import time
import unittest

import harness
import processes
from programs import placekeeper
from test_frames import FrameChecks, record

# On the 1600x1000 screen: records a window manager may take for a wish to fill it, the
# screen's own size among them.
SCREEN_SIZED = ((0, 0, 1600, 1000), (50, 50, 1500, 900), (10, 10, 1580, 980))
LEFT = (200, 150, 360, 280)
UNMOVED_RUNS = 2
SHADED_CLOSES = 3
MAXIMISED = ("maximized_vert", "maximized_horz")
SHADED = ("shaded",)
# Every state a window manager may put on a window and change its outer rectangle by.
OWN_STATES = {"maximized_vert", "maximized_horz", "shaded", "fullscreen"}
# Longer than the form goes on placing its window once shown.
HANDS_OFF_SECONDS = 1.0
# A person takes hold of a new window only once it has been there a moment: by then the
# form has seen it hold still in place, yet may still be placing it.
USER_SECONDS = 0.3
STATE_TIMEOUT = 10.0


class StateTest(FrameChecks, unittest.TestCase):
    wm = None

    @classmethod
    def setUpClass(cls):
        if cls is StateTest:
            raise unittest.SkipTest("the window manager classes run these")
        cls.session = harness.Session(cls.wm)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def write(self, cwd, bounds):
        with open(os.path.join(cwd, "size.dat"), "wb") as f:
            f.write(record(bounds))

    def wait_states(self, window, states, present=True):
        processes.wait_for(lambda: set(states) <= self.session.net_states(window) if present
                           else not set(states) & self.session.net_states(window),
                           STATE_TIMEOUT, f"{states} {'on' if present else 'off'}")

    def set_states(self, window, states):
        """As the user sets them, once the window has been there a moment; states the
        window manager cannot set (Debian 13's mutter cannot shade) skip the test."""
        supported = self.session.output("xprop", "-root", "_NET_SUPPORTED")
        for state in states:
            if f"_NET_WM_STATE_{state.upper()}" not in supported:
                self.skipTest(f"{self.wm} cannot set {state}")
        time.sleep(USER_SECONDS)
        self.session.change_states(window, "add", *states)
        self.wait_states(window, states)

    def opens_normal_at(self, cwd, bounds):
        proc, window = self.start(placekeeper, cwd)
        # Maximised, a record of the screen's size is at its bounds too.
        try:
            processes.wait_for(lambda: not self.session.net_states(window) & OWN_STATES, STATE_TIMEOUT,
                               "the normal state")
        except processes.Error:
            pass
        self.assert_opens_at(window, bounds)
        self.assertFalse(self.session.net_states(window) & OWN_STATES)
        return proc, window

    def test_a_record_that_fills_the_screen_opens_normal_and_stays(self):
        for bounds in SCREEN_SIZED:
            work = self.make_dir()
            self.write(work, bounds)
            for run in range(1 + UNMOVED_RUNS):
                with self.subTest(bounds=bounds, run=run):
                    proc, window = self.opens_normal_at(work, bounds)
                    self.close(proc, window)
                    self.assertEqual(self.stored(work), record(bounds))

    def test_closed_maximised_comes_back_normal_at_the_maximised_rectangle(self):
        work = self.make_dir()
        self.write(work, LEFT)
        proc, window = self.opens_normal_at(work, LEFT)
        self.set_states(window, MAXIMISED)
        maximised = self.settled_outer(window)
        self.assertNotEqual(maximised, LEFT)
        self.close(proc, window)
        self.assertEqual(self.stored(work), record(maximised))
        for run in range(UNMOVED_RUNS):
            with self.subTest(run=run):
                proc, window = self.opens_normal_at(work, maximised)
                self.close(proc, window)
                self.assertEqual(self.stored(work), record(maximised))

    def test_closed_shaded_records_the_unshaded_rectangle(self):
        work = self.make_dir()
        self.write(work, LEFT)
        for close in range(SHADED_CLOSES):
            with self.subTest(close=close):
                proc, window = self.opens_normal_at(work, LEFT)
                self.set_states(window, SHADED)
                self.settled_outer(window)
                self.close(proc, window)
                self.assertEqual(self.stored(work), record(LEFT))

    def test_a_state_set_once_the_window_is_in_place_stays(self):
        for states in (MAXIMISED, SHADED):
            with self.subTest(states=states):
                work = self.make_dir()
                self.write(work, LEFT)
                proc, window = self.opens_normal_at(work, LEFT)
                self.set_states(window, states)
                time.sleep(HANDS_OFF_SECONDS)
                self.assertLessEqual(set(states), self.session.net_states(window))
                if states == MAXIMISED:
                    self.assertNotEqual(self.settled_outer(window), LEFT)
                self.close(proc, window)

    def test_window_manager_gone_before_the_close_leaves_what_the_user_saw(self):
        # A session of its own, as its window manager goes.
        with harness.Session(self.wm) as session:
            self.session = session
            work = self.make_dir()
            self.write(work, LEFT)
            proc, window = self.opens_normal_at(work, LEFT)
            session.end(session.wm_process)
            processes.wait_for(lambda: not session.substructure_taken(), STATE_TIMEOUT, f"{self.wm} to go")
            self.close(proc, window)
            self.assertEqual(self.stored(work), record(LEFT))


class Openbox(StateTest):
    wm = "openbox"


class Fluxbox(StateTest):
    wm = "fluxbox"


class KwinX11(StateTest):
    """Maximises a window whose frame is as high as the work area, in that direction."""
    wm = "kwin_x11"


class Xfwm4(StateTest):
    """Maximises a window as large as the screen."""
    wm = "xfwm4"


class Mutter(StateTest):
    """Maximises a window that covers most of the work area."""
    wm = "mutter"
    frame_window_is_outer = False


if __name__ == "__main__":
    unittest.main()
