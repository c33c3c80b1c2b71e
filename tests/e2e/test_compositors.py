# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""The outer frame under Wayland compositors, the programs on their XWayland as on a Wayland
desktop: the checks of test_frames, and beside a plain X client that maps itself once where
it is to be, how long placekeeper's window is out of place after its map: on the X server
under mutter, which shows what is there; as kwin shows it under kwin, which shows a window
only once its client has drawn it, and where kwin has it then."""

import collections
import json
import os
import re
import statistics
import subprocess
import sys
import unittest

import compositor
import harness
import processes
import test_frames
import windowmanagers
from programs import placekeeper

# Pairs of runs, the two of a pair in turns. Single runs spread from 0 to 60 ms and more,
# and with every core busy most come out 0, the first look coming after the compositor's
# steps. Between two plain clients, the median of the paired differences over 31 pairs
# stayed within 1.5 ms, idle or on a loaded 2-core machine; over 9 it once came to 13 ms.
PAIRED_RUNS = 31
MARGIN_MS = 5.0
# How long mapclock watches the frame after the map; a run that never came into place
# counts as this long.
SETTLE_MS = 500
MAPCLOCK_TIMEOUT = 60
# Runs of each where what the compositor shows is judged run by run, not by a median.
SHOWN_RUNS = 15
# kwin shows an X window once the client has answered its first _NET_WM_SYNC_REQUEST, or
# when it gives up waiting, after a second: every window is shown within the settle time.
KWIN_SYNC_FAILSAFE_MS = 1000
KWIN_SHOWN_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wm", "kwin-shown.js")
KWIN_SHOWN_STARTED = "kwin-shown started"
KWIN_SHOWN_LINE = re.compile(r"kwin-shown (\w+) (\d+) (\S+) (\S+) (\S+) (\S+) (\S+)")


def joined(values):
    return ",".join(str(v) for v in values)


def rounded(times):
    return " ".join(f"{t:.1f}" for t in times)


def x_side_figures(ours, theirs):
    """The medians of the time out of place as mapclock sees it, and of the paired differences."""
    over = statistics.median(a - b for a, b in zip(ours, theirs))
    return over, (f"out of place after the map on the X server, placekeeper {statistics.median(ours):.1f} ms, "
                  f"plain client {statistics.median(theirs):.1f} ms, paired {over:+.1f} ms; "
                  f"runs {rounded(ours)} / {rounded(theirs)}")


class Shown(collections.namedtuple("Shown", "x_side after_adding frame out_of_place")):
    """One start as kwin showed it: after_adding, from kwin's taking the window on to its
    first showing it, None where it never did; the frame it showed then; out_of_place, for
    how long from then on the frame it showed was not the designed one."""

    @property
    def in_place(self):
        return self.frame == placekeeper.FRAME and self.out_of_place == 0


def as_shown(x_side, events):
    """A start from its events, (event, milliseconds, frame) as kwin-shown.js tells them, the
    last the window's going."""
    shown = next((i for i, (event, _, _) in enumerate(events) if event == "shown"), None)
    if shown is None:
        return Shown(x_side, None, None, None)
    _, shown_at, frame = events[shown]
    out, since, now = 0, shown_at, frame
    for _, at, later in events[shown + 1:]:
        if now != placekeeper.FRAME:
            out += at - since
        since, now = at, later
    return Shown(x_side, shown_at - events[0][1], frame, out)


def shown_figures(runs):
    """How many runs kwin showed in place, and what it showed in the others."""
    shown = [run.after_adding for run in runs if run.after_adding is not None]
    wrong = [f"run {i + 1} never shown" if run.frame is None else
             f"run {i + 1} shown at {joined(f'{v:g}' for v in run.frame)}, out of place {run.out_of_place} ms"
             for i, run in enumerate(runs) if not run.in_place]
    return "; ".join([f"in place {len(runs) - len(wrong)}/{len(runs)} runs, shown "
                      f"{statistics.median(shown) if shown else '-'} ms after kwin took it on (median)"] + wrong)


class Runs:
    """Starts of placekeeper beside a plain X client that maps itself once where
    placekeeper's window is to be, under mapclock, in turns."""
    settle_ms = SETTLE_MS

    def mapclock(self, argv):
        """mapclock's figures for one start in a directory of its own, so that placekeeper
        opens at its designed frame."""
        proc = self.session.spawn([harness.program("mapclock"), "--settle-ms", str(self.settle_ms), "--outer",
                                   joined(placekeeper.FRAME)] + argv,
                                  cwd=self.make_dir(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = proc.communicate(timeout=MAPCLOCK_TIMEOUT)
        finally:
            self.session.end(proc)
        self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
        return json.loads(out)

    def x_side(self, figures):
        """The time out of place after the map as mapclock sees it on the X server."""
        uncorrected = figures["uncorrected_ms"]
        return self.settle_ms if uncorrected < 0 else uncorrected

    def in_turns(self, runs, measure):
        """measure(argv) for placekeeper and for the plain client, `runs` times each, the
        first of each pair in turns."""
        proc, window = self.start(placekeeper, self.make_dir())
        self.assert_opens_at(window, placekeeper.FRAME)
        frame = self.session.extents(window)
        self.close(proc, window)
        self.assertIsNotNone(frame, "no _NET_FRAME_EXTENTS to give the plain client")
        plain = [harness.program("plainmap"), "--frame", joined(frame), joined(placekeeper.FRAME)]
        ours, theirs = [], []
        for run in range(runs):
            pair = [(ours, [harness.program("placekeeper")]), (theirs, plain)]
            for results, argv in pair if run % 2 == 0 else reversed(pair):
                results.append(measure(argv))
        return ours, theirs


class OutOfPlace(Runs):
    """The time out of place after the map, as mapclock sees it on the X server."""

    def test_placekeeper_out_of_place_no_longer_than_a_plain_client(self):
        ours, theirs = self.in_turns(PAIRED_RUNS, lambda argv: self.x_side(self.mapclock(argv)))
        over, figures = x_side_figures(ours, theirs)
        figures = f"{self.wm}: {figures}"
        print(figures, file=sys.stderr)
        self.assertLessEqual(over, MARGIN_MS, figures)


class ShownOutOfPlace(Runs):
    """What kwin shows, as a script in it tells: the X server's side lags it and holds
    kwin's own steps there, which nobody sees."""
    settle_ms = KWIN_SYNC_FAILSAFE_MS + SETTLE_MS

    def events(self, start, window):
        """The window's events in the compositor's log after `start`, once kwin has let it go.
        Where kwin does not tell X windows' ids, the window is the one kwin took on after
        `start`: one start at a time, and Qt maps no other window."""
        lines = list(KWIN_SHOWN_LINE.finditer(self.session.log(), start))
        if any(m[3] == str(window) for m in lines):
            ids = {str(window)}
        else:
            ids = {m[3] for m in lines if m[1] == "added"}
            if len(ids) > 1:
                raise processes.Error(f"kwin took on {len(ids)} windows in one start: {sorted(ids)}")
        events = [(m[1], int(m[2]), tuple(float(v) for v in m.groups()[3:])) for m in lines if m[3] in ids]
        return events if events and events[-1][0] == "removed" else None

    def shown(self, argv):
        start = len(self.session.log())
        figures = self.mapclock(argv)
        window = figures["window"]
        events = processes.wait_for(lambda: self.events(start, window), windowmanagers.WM_TIMEOUT,
                                    f"kwin to let window {window} go")
        return as_shown(self.x_side(figures), events)

    def test_placekeeper_shown_out_of_place_in_no_run(self):
        self.session.run_kwin_script(KWIN_SHOWN_SCRIPT)
        processes.wait_for(lambda: KWIN_SHOWN_STARTED in self.session.log(), windowmanagers.WM_TIMEOUT,
                           f"{KWIN_SHOWN_SCRIPT} to start")
        ours, theirs = self.in_turns(SHOWN_RUNS, self.shown)
        _, x_side = x_side_figures([run.x_side for run in ours], [run.x_side for run in theirs])
        figures = (f"{self.wm}: shown by kwin, placekeeper {shown_figures(ours)}; plain client "
                   f"{shown_figures(theirs)}; {x_side}")
        print(figures, file=sys.stderr)
        self.assertTrue(all(run.in_place for run in ours), figures)


class MutterWaylandFrames(test_frames.FrameTest):
    """The frame checks alone, for a mutter that answers the frame request with no frame and
    then gives the window its title bar (48): its first map cannot be in place."""
    wm = "mutter_wayland"
    session_class = compositor.Session
    frame_window_is_outer = False


class MutterWayland(OutOfPlace, MutterWaylandFrames):
    """Answers the frame request with the frame it gives; the first map is in place."""


class KwinWayland(ShownOutOfPlace, test_frames.FrameTest):
    """Neither lists nor answers the frame request; on the X server every window's frame is
    first 1x1 at 0,0 with the client at 0,0, and only then where it asked to be. It shows a
    window only once its client has drawn it, where it has the frame then. kwin 6 draws the
    frame on its own side, around an X frame window that holds the client alone."""
    wm = "kwin_wayland"
    frame_window_is_outer = False
    session_class = compositor.Session


if __name__ == "__main__":
    unittest.main()
