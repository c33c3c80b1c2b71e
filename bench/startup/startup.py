"""Start-up cost of each program beside its bare Qt twin.

For every program and window manager: the time from exec until the window is viewable,
and the resident memory (VmRSS) once it has settled, as medians over a number of runs,
the program's and its twin's runs taken in turn. Each window manager gets one private
Xvfb of its own (tests/e2e/harness.py).

    bench/startup/startup.py [--runs 9] [--wm openbox,fluxbox] [--json out.json] [--smoke] [manifest]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import harness  # noqa: E402

# Under openbox each program stays within this share of its twin, on both figures.
OPENBOX_MARGIN = 0.10
# A window manager that lists the frame request but never answers (fluxbox) costs the
# bounded wait for the answer, and beyond it no more than the same share of the twin.
FRAME_REQUEST_WAIT_MS = 100


def clock(session, mapclock, program, settle_ms):
    """One start of the program in a directory of its own; mapclock ends it."""
    cwd = tempfile.mkdtemp(dir=session.tmp.name)
    proc = session.spawn([mapclock, "--settle-ms", str(settle_ms), program], cwd=cwd,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        out, err = proc.communicate(timeout=60)
    finally:
        session.end(proc)
    if proc.returncode != 0:
        raise harness.Error(f"mapclock {program} failed: {err.decode(errors='replace')}")
    return json.loads(out)


def measure(manifest, wm, runs, settle_ms):
    """{program: figures} under one window manager. Each round starts the program and its
    twin one right after the other, in turns, so that a slow moment of the machine falls
    on both of a pair."""
    results = {}
    with harness.Session(wm=wm) as session:
        for entry in manifest["programs"]:
            samples = {"program": [], "twin": []}
            # One run each first: caches filled, pages in memory.
            for kind in samples:
                clock(session, manifest["mapclock"], entry[kind], settle_ms)
            for run in range(runs):
                order = ("program", "twin") if run % 2 == 0 else ("twin", "program")
                for kind in order:
                    samples[kind].append(clock(session, manifest["mapclock"], entry[kind], settle_ms))
            figures = {
                kind: {
                    "map_ms": statistics.median(s["map_ms"] for s in values),
                    "rss_kib": statistics.median(s["rss_kib"] for s in values),
                    "map_ms_all": [s["map_ms"] for s in values],
                    "rss_kib_all": [s["rss_kib"] for s in values],
                }
                for kind, values in samples.items()
            }
            pairs = list(zip(figures["program"]["map_ms_all"], figures["twin"]["map_ms_all"]))
            figures["paired"] = {
                "map_ms_over": statistics.median(ours - twin for ours, twin in pairs),
                "map_share_over": statistics.median(ours / twin - 1 for ours, twin in pairs),
            }
            results[entry["name"]] = figures
    return results


def share(ours, twin):
    return (ours - twin) / twin


def report(results, runs):
    rows = []
    verdicts = []
    rows.append("| Program | WM | start-up, ms: ours / twin | ours over twin, paired | RSS, MiB: ours / twin | |")
    rows.append("|---|---|---|---|---|---|")
    for wm, programs in results.items():
        for name, figures in programs.items():
            ours, twin, paired = figures["program"], figures["twin"], figures["paired"]
            rss = share(ours["rss_kib"], twin["rss_kib"])
            rows.append(f"| {name} | {wm} | {ours['map_ms']:.1f} / {twin['map_ms']:.1f} "
                        f"| {paired['map_ms_over']:+.1f} ms ({paired['map_share_over']:+.1%}) "
                        f"| {ours['rss_kib'] / 1024:.1f} / {twin['rss_kib'] / 1024:.1f} | {rss:+.1%} |")
            if wm == "openbox":
                verdicts.append((f"{name} under openbox: start-up within {OPENBOX_MARGIN:.0%} of its twin",
                                 paired["map_share_over"] <= OPENBOX_MARGIN))
                verdicts.append((f"{name} under openbox: memory within {OPENBOX_MARGIN:.0%} of its twin",
                                 rss <= OPENBOX_MARGIN))
            else:
                beyond = paired["map_ms_over"] - FRAME_REQUEST_WAIT_MS
                verdicts.append((f"{name} under {wm}: start-up {paired['map_ms_over']:+.1f} ms over its twin, "
                                 f"{beyond:+.1f} ms beside the {FRAME_REQUEST_WAIT_MS} ms wait for the frame",
                                 beyond <= OPENBOX_MARGIN * twin["map_ms"]))
    lines = [f"Medians of {runs} runs; \"paired\": the median of the differences between a program's run and "
             "its twin's run beside it.", ""] + rows + [""]
    lines += [f"{'ok  ' if good else 'OVER'} {what}" for what, good in verdicts]
    return "\n".join(lines), all(good for _, good in verdicts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("manifest", nargs="?", default=os.path.join(HERE, "..", "..", "build", "bench", "startup",
                                                                   "startup.json"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--wm", default="openbox,fluxbox")
    parser.add_argument("--settle-ms", type=int, default=500,
                        help="how long after the map the memory is read")
    parser.add_argument("--json", help="write every figure to this file too")
    parser.add_argument("--smoke", action="store_true",
                        help="only show that every pair starts and is measured: the figures do not count")
    args = parser.parse_args()

    with open(args.manifest, encoding="utf-8") as f:
        manifest = json.load(f)
    results = {wm: measure(manifest, wm, args.runs, args.settle_ms) for wm in args.wm.split(",")}
    text, good = report(results, args.runs)
    print(text)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=2, ensure_ascii=False)
    return 0 if good or args.smoke else 1


if __name__ == "__main__":
    sys.exit(main())
