# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""What a stored record costs placekeeper: for the designed window and for records out of the
user's reach, the peak resident memory (VmHWM) once the window is shown and painted, and the
time from the close request until the process has ended. Medians and maxima over a number of
runs, under openbox on a private Xvfb (tests/e2e/harness.py).

    bench/records/records.py [--runs 5] [--address-space-mib 1024] [placekeeper]

--address-space-mib runs every start under that RLIMIT_AS, a rough stand-in for a memory
cgroup where none can be made: an allocation past it fails where a cgroup would kill.
"""

import argparse
import os
import resource
import statistics
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import harness  # noqa: E402
import processes  # noqa: E402
import xserver  # noqa: E402
from programs import placekeeper  # noqa: E402

INT_MIN = -2 ** 31
INT_MAX = 2 ** 31 - 1
RECORDS = {
    "designed (no size.dat)": None,
    "INT_MAX ×4": (INT_MAX,) * 4,
    "INT_MIN ×4": (INT_MIN,) * 4,
    "(-32768, -32768, 400, 300)": (-32768, -32768, 400, 300),
    "(100000, -100000, 500, 400)": (100000, -100000, 500, 400),
    "(32767, 32767, 32767, 32767)": (32767, 32767, 32767, 32767),
}
PEAK_LIMIT_MIB = 100
CLOSE_LIMIT_MS = 1000
# Long enough for the first paint of the whole window to have taken its memory.
PAINT_SETTLE_S = 0.5


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise processes.Error(f"no VmHWM for {pid}")


def one_run(session, program, bounds, address_space_mib):
    work = tempfile.mkdtemp(dir=session.tmp.name)
    size_dat = os.path.join(work, "size.dat")
    if bounds is not None:
        with open(size_dat, "wb") as f:
            f.write(struct.pack("<4i", *bounds))
    limits = {resource.RLIMIT_AS: address_space_mib * 1024 * 1024} if address_space_mib else None
    proc = session.start(program, work, limits=limits)
    try:
        window = session.wait_window(placekeeper.CAPTION, pid=proc.pid)
        shown = session.settled_outer(window)
        time.sleep(PAINT_SETTLE_S)
        peak = peak_kib(proc.pid)
        asked = time.monotonic()
        session.request_close(window)
        status = session.wait_exit(proc)
        close_ms = (time.monotonic() - asked) * 1000
    finally:
        session.end(proc)
    with open(size_dat, "rb") as f:
        stored = struct.unpack("<4i", f.read())
    return {"shown": shown, "stored": stored, "status": status, "peak_kib": peak, "close_ms": close_ms}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", nargs="?",
                        default=os.path.join(HERE, "..", "..", "build", "placekeeper", "placekeeper"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--address-space-mib", type=int, default=0)
    parser.add_argument("--smoke", action="store_true",
                        help="only show that every record is measured: the figures do not count")
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    rows = ["| Record | Shown and written back | Peak RSS, MiB: median / max | Close to exit, ms: median / max |",
            "|---|---|---|---|"]
    verdicts = []
    with harness.Session("openbox") as session:
        for name, bounds in RECORDS.items():
            runs = [one_run(session, program, bounds, args.address_space_mib) for _ in range(args.runs)]
            peaks = [r["peak_kib"] / 1024 for r in runs]
            closes = [r["close_ms"] for r in runs]
            written = all(r["stored"] == r["shown"] and r["status"] == 0 for r in runs)
            rows.append(f"| {name} | {runs[-1]['shown']}{'' if written else ' (NOT as shown)'} "
                        f"| {statistics.median(peaks):.1f} / {max(peaks):.1f} "
                        f"| {statistics.median(closes):.0f} / {max(closes):.0f} |")
            verdicts.append((f"{name}: written back as shown, exit 0", written))
            verdicts.append((f"{name}: peak RSS below {PEAK_LIMIT_MIB} MiB", max(peaks) < PEAK_LIMIT_MIB))
            verdicts.append((f"{name}: ends within {CLOSE_LIMIT_MS} ms of the close", max(closes) < CLOSE_LIMIT_MS))
    limit = f", RLIMIT_AS {args.address_space_mib} MiB" if args.address_space_mib else ""
    print(f"{args.runs} runs of each record, openbox, Xvfb {xserver.SCREEN}{limit}.\n")
    print("\n".join(rows) + "\n")
    print("\n".join(f"{'ok  ' if good else 'OVER'} {what}" for what, good in verdicts))
    return 0 if args.smoke or all(good for _, good in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
