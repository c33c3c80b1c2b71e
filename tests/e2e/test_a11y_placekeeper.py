# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""placekeeper as a screen reader meets it: the real program in a desktop session with
the accessibility stack; its window, and the error box that a failed close brings up,
read through AT-SPI."""

import os
import unittest

import a11y
from a11y import Atspi
from programs import placekeeper

CAPTION = placekeeper.CAPTION
RECORD_SIZE = placekeeper.RECORD_SIZE
WAIT = 5.0


class Placekeeper(a11y.ProgramTest):
    program = "placekeeper"
    caption = CAPTION

    @classmethod
    def working_directory(cls):
        cwd = os.path.realpath(os.path.join(cls.session.tmp.name, "cwd"))
        # A directory where the bounds file belongs: the show finds no file, the close
        # cannot create one.
        cls.blocker = os.path.join(cwd, "size.dat")
        os.makedirs(cls.blocker)
        return cwd

    @classmethod
    def read_start(cls):
        return [(c.get_role(), c.get_name(), c.get_child_count(), a11y.states(c)) for c in a11y.children(cls.app)]

    def frames(self):
        return [c for c in a11y.children(self.app) if c.get_role() == Atspi.Role.FRAME]

    def boxes(self):
        return [c for c in a11y.children(self.app) if c.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG)]

    def texts(self, box):
        return [label.get_name() for label in a11y.find(box, Atspi.Role.LABEL)]

    def request_close(self):
        self.session.activate(self.window)
        self.session.key("alt+F4")
        return a11y.wait_for(lambda: self.boxes(), WAIT, "the error box")[0]

    def test_window_with_its_caption(self):
        (role, name, child_count, states), = self.at_start
        self.assertEqual((role, name, child_count), (Atspi.Role.FRAME, CAPTION, 0))
        self.assertTrue({Atspi.StateType.SHOWING, Atspi.StateType.VISIBLE} <= states)

    def test_failed_close_reports_readably_and_keeps_the_window(self):
        """Every close fails while the directory is there; the next one after it went
        takes place."""
        expected = f'Cannot create file "{self.cwd}/size.dat". Is a directory.'
        for attempt in (1, 2):
            with self.subTest(attempt=attempt):
                box = self.request_close()
                self.assertEqual(box.get_role(), Atspi.Role.ALERT)
                self.assertEqual(box.get_name(), placekeeper.BOX_TITLE)
                a11y.wait_for(lambda: Atspi.StateType.ACTIVE in a11y.states(box), WAIT, "the box to be active")
                # The box may still be filling in when it is first seen.
                a11y.wait_for(lambda: self.texts(box) == [expected], WAIT, f"the box to read {expected!r}")
                if attempt == 1:
                    print("\n" + a11y.listing(box))
                ok, = a11y.find(box, Atspi.Role.PUSH_BUTTON)
                self.assertEqual(ok.get_name(), "OK")
                a11y.do_action(ok, "Press")
                a11y.wait_for(lambda: not self.boxes(), WAIT, "the box to go")
                # The close did not take place.
                self.assertIsNone(self.proc.poll())
                a11y.wait_for(lambda: [f.get_name() for f in self.frames()] == [CAPTION], WAIT, "the window alone")
                self.assertEqual(self.session.windows(CAPTION, pid=self.proc.pid), [self.window])

        os.rmdir(self.blocker)
        self.session.activate(self.window)
        self.session.key("alt+F4")
        self.assertEqual(self.session.wait_exit(self.proc), 0)
        self.assertEqual(os.path.getsize(self.blocker), RECORD_SIZE)


if __name__ == "__main__":
    unittest.main()
