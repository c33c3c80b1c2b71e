# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""Processes of the end-to-end tests: started with their limits and user, ended by their
id, and found where others started them; and the wait for what they do."""

import ctypes
import os
import resource
import select
import shutil
import signal
import subprocess
import tempfile
import time

END_TIMEOUT = 5.0
# How many times a closing session looks for processes that its own left running, and ends
# them, before it reports those that keep coming.
STRAY_ROUNDS = 10

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36


class Error(Exception):
    pass


def wait_for(predicate, timeout, what, interval=0.02):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Error(f"timed out waiting for {what}")
        time.sleep(interval)


def _child_setup(limits):
    """Runs in the child before exec, after Popen changed its user: the limits, then the
    tie to this process (a change of user would clear it)."""
    def setup():
        for resource_id, value in (limits or {}).items():
            if resource_id == resource.RLIMIT_FSIZE:
                # A write past the limit then fails with EFBIG instead of ending the program.
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource_id, (value, value))
        # A test that dies before it can clean up takes what it started with it.
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    return setup


class Tracked:
    """A process that another one started (a bus's service, say), held by a pidfd from
    the moment it is found, so that its id cannot come to name another process."""

    def __init__(self, pid):
        self.pid = pid
        self.fd = os.pidfd_open(pid)


def track(pid):
    try:
        return Tracked(pid)
    except ProcessLookupError:
        return None


def end(target, timeout=END_TIMEOUT):
    """Ends one process by its id: SIGTERM, then SIGKILL once `timeout` has passed.
    `target` is a Popen or a Tracked process."""
    if target is None:
        return
    popen = isinstance(target, subprocess.Popen)
    if popen:
        if target.poll() is not None:
            return
        try:
            fd = os.pidfd_open(target.pid)
        except ProcessLookupError:
            return
    else:
        fd = target.fd
    try:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                signal.pidfd_send_signal(fd, sig)
            except ProcessLookupError:
                break
            if select.select([fd], [], [], timeout)[0]:
                break
        if popen:
            target.wait()
        else:
            try:
                os.waitpid(target.pid, os.WNOHANG)
            except ChildProcessError:
                pass
    finally:
        os.close(fd)


def children(pid):
    """The ids of a process's children."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except FileNotFoundError:
        return []


def descendants(roots):
    """The ids of every descendant of the processes `roots`, whichever of their threads
    started it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command may hold blanks and parentheses; the fields after its last ")" do not.
        parents[int(entry)] = int(stat.rsplit(")", 1)[1].split()[1])
    found = set()
    frontier = set(roots)
    while frontier:
        frontier = {pid for pid, parent in parents.items() if parent in frontier} - found
        found |= frontier
    return found


def become_subreaper():
    """A bus starts its services in a double fork; as a subreaper, this process inherits
    them, so that it can reap them after it ended them."""
    if _libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


class Group:
    """The processes that one session started, in the order it started them, and what they
    left running: all ended by their ids when the group closes. `marker` is an entry of
    the environment that the session gives every process and no other process has."""

    def __init__(self, marker):
        self.started = []
        self._marker = marker.encode()
        # Copies of built programs for unprivileged users, made when first wanted.
        self._bin = None

    def spawn(self, argv, env, user=None, limits=None, **kwargs):
        """Starts a process; user=(uid, gid) runs it unprivileged; limits={RLIMIT_*: value}."""
        if user is not None:
            kwargs.update(user=user[0], group=user[1], extra_groups=[])
            argv = [self._reachable(argv[0])] + list(argv[1:])
        proc = subprocess.Popen(argv, env=env, preexec_fn=_child_setup(limits), **kwargs)
        self.started.append(proc)
        return proc

    def end(self, proc, timeout=END_TIMEOUT):
        end(proc, timeout)
        if proc in self.started:
            self.started.remove(proc)

    def close(self):
        for proc in reversed(list(self.started)):
            self.end(proc)
        try:
            self._end_strays()
        finally:
            if self._bin is not None:
                shutil.rmtree(self._bin, ignore_errors=True)

    def _reachable(self, program):
        """A copy of a built program that any user may run: the tree it was built in may sit
        in a directory only its owner can enter. Programs found on the PATH run as they are."""
        if os.sep not in program:
            return program
        if self._bin is None:
            self._bin = tempfile.mkdtemp(prefix="e2e-bin-")
            os.chmod(self._bin, 0o755)
        copy = os.path.join(self._bin, os.path.basename(program))
        if not os.path.exists(copy):
            shutil.copy2(program, copy)
            os.chmod(copy, 0o755)
        return copy

    def _end_strays(self):
        """Ends, by its id, every process that the group's own started and that runs on
        without them: a bus starts its services in a double fork, and xfconfd, say, writes
        its settings into the session's home as its bus goes."""
        for _ in range(STRAY_ROUNDS):
            strays = [t for t in (self._tracked_with(pid) for pid in self._pids_with()) if t is not None]
            if not strays:
                return
            for stray in strays:
                end(stray)
        raise Error(f"processes with {self._marker.decode()} keep starting: {[t.pid for t in strays]}")

    def _pids_with(self):
        """The ids of the processes whose environment holds the marker, this one aside."""
        return [int(entry) for entry in os.listdir("/proc")
                if entry.isdigit() and int(entry) != os.getpid() and self._marked(int(entry))]

    def _marked(self, pid):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                return self._marker in f.read().split(b"\0")
        except OSError:
            return False

    def _tracked_with(self, pid):
        """The process held by its pidfd, if the one the id names now still holds the marker."""
        tracked = track(pid)
        if tracked is not None and not self._marked(pid):
            os.close(tracked.fd)
            return None
        return tracked
