# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""The window's frame as the forms read it, from _NET_FRAME_EXTENTS and from the window
manager's windows, against a bare X server on which the test itself lays out the windows
and writes the properties a window manager would."""

import subprocess
import unittest

import harness

RUN_TIMEOUT = 60


class Frame(unittest.TestCase):
    def test_frame_read_from_its_property_and_the_windows(self):
        with harness.Session(wm=None) as session:
            proc = session.spawn([harness.program("tst_placement_x11window")], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
            try:
                output, _ = proc.communicate(timeout=RUN_TIMEOUT)
            finally:
                session.end(proc)
            self.assertEqual(proc.returncode, 0, output.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
