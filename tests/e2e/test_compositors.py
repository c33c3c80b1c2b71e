# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""The outer frame under Wayland compositors, the programs on their XWayland as on a Wayland
desktop: the checks of test_frames, and how long placekeeper's window is out of place after
its map beside a plain X client that maps itself once where it is to be."""

import json
import statistics
import subprocess
import sys
import unittest

import compositor
import harness
import test_frames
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


def joined(values):
    return ",".join(str(v) for v in values)


def rounded(times):
    return " ".join(f"{t:.1f}" for t in times)


class OutOfPlace:
    """The time out of place after the map, as mapclock sees it on the X server."""

    def out_of_place(self, argv):
        """One start under mapclock in a directory of its own, so that placekeeper opens at
        its designed frame."""
        proc = self.session.spawn([harness.program("mapclock"), "--settle-ms", str(SETTLE_MS), "--outer",
                                   joined(placekeeper.FRAME)] + argv,
                                  cwd=self.make_dir(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = proc.communicate(timeout=MAPCLOCK_TIMEOUT)
        finally:
            self.session.end(proc)
        self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
        uncorrected = json.loads(out)["uncorrected_ms"]
        return SETTLE_MS if uncorrected < 0 else uncorrected

    def test_placekeeper_out_of_place_no_longer_than_a_plain_client(self):
        proc, window = self.start(placekeeper, self.make_dir())
        self.assert_opens_at(window, placekeeper.FRAME)
        frame = self.session.extents(window)
        self.close(proc, window)
        self.assertIsNotNone(frame, "no _NET_FRAME_EXTENTS to give the plain client")
        plain = [harness.program("plainmap"), "--frame", joined(frame), joined(placekeeper.FRAME)]
        ours, theirs = [], []
        for run in range(PAIRED_RUNS):
            pair = [(ours, [harness.program("placekeeper")]), (theirs, plain)]
            for times, argv in pair if run % 2 == 0 else reversed(pair):
                times.append(self.out_of_place(argv))
        over = statistics.median(a - b for a, b in zip(ours, theirs))
        figures = (f"{self.wm}: out of place after the map, placekeeper {statistics.median(ours):.1f} ms, "
                   f"plain client {statistics.median(theirs):.1f} ms, paired {over:+.1f} ms; runs {rounded(ours)} / "
                   f"{rounded(theirs)}")
        print(figures, file=sys.stderr)
        self.assertLessEqual(over, MARGIN_MS, figures)


class MutterWayland(OutOfPlace, test_frames.FrameTest):
    """Answers the frame request; the first map is in place."""
    wm = "mutter_wayland"
    session_class = compositor.Session
    frame_window_is_outer = False


class KwinWayland(OutOfPlace, test_frames.FrameTest):
    """Neither lists nor answers the frame request; on the X server every window's frame is
    first 1x1 at 0,0 with the client at 0,0, and only then where it asked to be."""
    wm = "kwin_wayland"
    session_class = compositor.Session


if __name__ == "__main__":
    unittest.main()
