# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""placekeeper as a client of a real X session manager, xsm, with the window manager a
client of the same session: logged out through xsm's own buttons, its record checked byte
by byte, what it told xsm read from xsm's log and session file, and the next login's
restored program found in its folder."""

import os
import select
import unittest

import harness
import processes
import programs
import test_placekeeper
import xquery
import xsm
from test_placekeeper import BOX_TITLE, CAPTION, DESIGNED, record

# How long the logout may take to end the programs and xsm.
LOGOUT_TIMEOUT = xsm.LOGOUT_TIMEOUT


class Xsm(test_placekeeper.PlacekeeperTest):
    # The session manager starts the window manager.
    wm = None

    def setUp(self):
        super().setUp()
        self.login()

    def login(self):
        self.xsm = xsm.Xsm(self.session)
        self.addCleanup(self.xsm.close)

    def start_client(self):
        proc = self.start(extra_env={"SESSION_MANAGER": self.xsm.address()})
        window = self.main_window(proc)
        # Registered, and answered the save that xsm asks of a new client.
        processes.wait_for(lambda: self.xsm.log().count("SAVE YOURSELF DONE") >= 2, LOGOUT_TIMEOUT,
                           "the client's first save")
        return proc, window

    def moved(self, window, to=(220, 160)):
        self.session.xdotool("windowmove", window, *to)
        processes.wait_for(lambda: self.session.outer(window)[:2] != DESIGNED[:2], xquery.SETTLE_TIMEOUT, "the move")
        return self.session.settled_outer(window)

    def test_refused_close_cancels_the_logout_and_the_session_goes_on(self):
        proc, window = self.start_client()
        outer = self.moved(window)
        os.mkdir(self.size_dat())
        self.xsm.logout()

        box, shown = self.error_box(proc)
        self.assertEqual(shown, f'Cannot create file "{self.size_dat()}". Is a directory.')
        # xsm has its answer while the box is still up: the logout cancelled, the save failed.
        self.xsm.wait_log(r"received INTERACT DONE \[Cancel Shutdown = True\]")
        self.xsm.wait_log(r"sent SHUTDOWN CANCELLED")
        self.xsm.wait_log(r"received SAVE YOURSELF DONE \[Success = False\]")
        self.dismiss(box)
        self.xsm.accept_failed_save()
        self.assertNotIn("sent DIE", self.xsm.log())
        self.assertIsNone(proc.poll())
        self.assertTrue(self.session.viewable(window))
        self.assertIsNone(self.xsm.proc.poll())

        # The session goes on: a checkpoint saves the record and leaves the window open.
        os.rmdir(self.size_dat())
        completed = self.xsm.log().count("sent SAVE COMPLETE")
        self.xsm.checkpoint()
        processes.wait_for(lambda: self.xsm.log().count("sent SAVE COMPLETE") > completed, LOGOUT_TIMEOUT,
                           "the checkpoint")
        self.assertEqual(self.stored(), record(outer))
        self.assertEqual(self.session.windows(BOX_TITLE, pid=proc.pid), [])
        self.assertIsNone(proc.poll())
        self.assertTrue(self.session.viewable(window))
        self.assertNotIn("sent DIE", self.xsm.log())

    def test_refused_close_without_interaction_fails_the_save_and_the_user_decides(self):
        proc, window = self.start_client()
        os.mkdir(self.size_dat())
        self.xsm.logout(interact=False)
        box, shown = self.error_box(proc)
        self.assertEqual(shown, f'Cannot create file "{self.size_dat()}". Is a directory.')
        # No interaction to cancel in: the save failed, and xsm asks the user.
        self.xsm.wait_log(r"received SAVE YOURSELF DONE \[Success = False\]")
        self.assertNotIn("Cancel Shutdown = True", self.xsm.log())
        # Shut down all the same, with the box still up: the program ends, having written nothing.
        self.xsm.accept_failed_save()
        self.assert_exits(proc)
        self.assertTrue(os.path.isdir(self.size_dat()))
        self.assertEqual(self.session.wait_exit(self.xsm.proc, LOGOUT_TIMEOUT), 0)

    def test_logout_without_a_save_writes_the_record_the_user_last_saw(self):
        proc, window = self.start_client()
        outer = self.moved(window)
        self.xsm.logout(save=False)
        self.assert_exits(proc)
        # As a close would write it, though the window manager may have gone first.
        self.assertEqual(self.stored(), record(outer))
        self.assertNotIn("sent SAVE YOURSELF [Save Type = Both", self.xsm.log())
        self.assertEqual(self.session.wait_exit(self.xsm.proc, LOGOUT_TIMEOUT), 0)

    def registered(self, program):
        """What the session file holds of the one client that runs `program`."""
        clients = [c for c in self.xsm.saved_clients() if c.get("Program") == [program]]
        self.assertEqual(len(clients), 1, self.xsm.saved_clients())
        return clients[0]

    def restored(self, caption, restart):
        """The window and the process of a program that the login restored, held until the
        test ends; it runs the restart command it registered."""
        window = self.session.wait_window(caption, timeout=LOGOUT_TIMEOUT)
        pid = int(self.session.xdotool("getwindowpid", window))
        process = processes.track(pid)
        self.assertIsNotNone(process)
        self.addCleanup(processes.end, process)
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            self.assertEqual(f.read().decode().split("\0")[:-1], restart)
        return window, process

    def assert_ends(self, process):
        self.assertTrue(select.select([process.fd], [], [], xquery.WINDOW_TIMEOUT)[0], "the program did not end")

    def test_logout_writes_the_record_and_the_next_login_restores_the_programs_in_their_folders(self):
        proc, window = self.start_client()
        outer = self.moved(window)
        # Another program of the three, from a folder of its own: the same rule for its restart.
        elsewhere = self.make_dir()
        sizeprobe = self.session.start(harness.program("sizeprobe"), elsewhere,
                                       extra_env={"SESSION_MANAGER": self.xsm.address()})
        self.session.wait_window(programs.sizeprobe.CAPTION, pid=sizeprobe.pid)
        self.xsm.logout()
        self.assert_exits(proc)
        self.assertEqual(self.session.wait_exit(sizeprobe), 0)
        # Written once, in the save, while the window manager still framed the window.
        self.assertEqual(self.stored(), record(outer))
        self.assertEqual(self.session.wait_exit(self.xsm.proc, LOGOUT_TIMEOUT), 0)

        placekeeper = self.registered(self.program)
        restart = placekeeper["RestartCommand"]
        self.assertEqual(restart[:2], [self.program, "-session"])
        self.assertEqual(len(restart), 3)
        self.assertEqual(placekeeper["CurrentDirectory"], [self.work])
        self.assertEqual(self.registered(harness.program("sizeprobe"))["CurrentDirectory"], [elsewhere])

        self.login()
        window, process = self.restored(CAPTION, restart)
        self.assertEqual(os.readlink(f"/proc/{process.pid}/cwd"), self.work)
        # Where the record in its folder says.
        self.assert_outer(window, outer)
        probe_window, probe = self.restored(programs.sizeprobe.CAPTION,
                                            self.registered(harness.program("sizeprobe"))["RestartCommand"])
        self.assertEqual(os.readlink(f"/proc/{probe.pid}/cwd"), elsewhere)

        self.session.request_close(window)
        self.assert_ends(process)
        self.assertEqual(self.stored(), record(outer))
        self.session.request_close(probe_window)
        self.assert_ends(probe)

if __name__ == "__main__":
    unittest.main()
