# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""Start-up cost of each program beside its bare Qt twin, and under each window manager
beside openbox.

Under openbox, for every program: the time from exec until the window is viewable, and
the resident memory (VmRSS) once it has settled, as medians over a number of runs, the
program's and its twin's runs taken in turns; then the memory of ten idle instances of the
program beside ten of its twin, started in turns, in a few rounds: the sum of their
proportional set sizes (PSS, which shares each page among the processes that map it) and
each one's private memory. Under every other window manager: the
program's time to map beside its time under openbox, on two X servers side by side, in
turns, and how long its window showed out of place before the frame came to its designed
bounds. Each window manager gets one private Xvfb of its own (tests/e2e/harness.py), each
Wayland compositor its own XWayland (tests/e2e/compositor.py).

With --instructions, instead: the instructions each program and its twin run from exec up
to their first map request under openbox, counted by callgrind, which the machine's load
does not change as it changes the time.

    bench/startup/startup.py [--runs 9] [--wm openbox,fluxbox] [--instances 10] [--memory-rounds 3]
                             [--json out.json] [--smoke] [manifest]
    bench/startup/startup.py --instructions [--json out.json] [manifest]
"""

import argparse
import json
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import compositor  # noqa: E402
import harness  # noqa: E402
import processes  # noqa: E402

BASE_WM = "openbox"
# Under openbox each program's start-up stays within this share of its twin's.
START_UP_MARGIN = 0.05
# And its memory within this share.
MEMORY_MARGIN = 0.05
# The sum of the PSS of its idle instances within this share of its twin's.
PSS_MARGIN = 0.03
# How long the instances, all shown and settled, are left idle before their memory is read.
IDLE_S = 1.0
# How long mapclock may take to end a program it held: it waits 5 s before SIGKILL.
LET_GO_TIMEOUT_S = 15
# A window manager that lists the frame request but never answers (fluxbox) costs no
# more than this over openbox.
UNANSWERED_WM = "fluxbox"
UNANSWERED_MARGIN_MS = 10


def session_for(wm):
    """A private X server and `wm` on it, or a Wayland compositor and its XWayland."""
    if wm in compositor.COMPOSITORS:
        return compositor.Session(wm)
    return harness.Session(wm=wm)


def clock(session, mapclock, program, settle_ms, outer=None):
    """One start of the program in a directory of its own; mapclock ends it."""
    cwd = tempfile.mkdtemp(dir=session.tmp.name)
    argv = [mapclock, "--settle-ms", str(settle_ms)]
    if outer:
        argv += ["--outer", ",".join(str(v) for v in outer)]
    proc = session.spawn(argv + [program], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        out, err = proc.communicate(timeout=60)
    finally:
        session.end(proc)
    if proc.returncode != 0:
        raise processes.Error(f"mapclock {program} failed: {err.decode(errors='replace')}")
    return json.loads(out)


def hold(session, mapclock, program, settle_ms):
    """One start of the program in a directory of its own, left running once settled:
    (mapclock's process, its figures). Closing mapclock's input ends the program."""
    cwd = tempfile.mkdtemp(dir=session.tmp.name)
    with open(os.path.join(cwd, "stderr"), "wb") as err:
        proc = session.spawn([mapclock, "--settle-ms", str(settle_ms), "--hold", program], cwd=cwd,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err)
    line = proc.stdout.readline()
    if not line:
        session.end(proc)
        with open(os.path.join(cwd, "stderr"), encoding="utf-8", errors="replace") as err:
            raise processes.Error(f"mapclock {program} failed: {err.read()}")
    return proc, json.loads(line)


def let_go(session, proc):
    """Waits for a held start's mapclock, its input closed, to end the program and itself."""
    try:
        proc.wait(timeout=LET_GO_TIMEOUT_S)
    finally:
        session.end(proc)


def rollup(pid):
    """{"pss_kib", "private_kib"} of a process, from /proc/PID/smaps_rollup."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
        for line in f:
            name, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                fields[name] = int(value.split()[0])
    return {"pss_kib": fields["Pss"], "private_kib": fields["Private_Clean"] + fields["Private_Dirty"]}


def memory_rounds(session, mapclock, pair, instances, count, settle_ms):
    """In each of `count` rounds, `instances` of the program and as many of its twin, started
    in turns (the twin first every other round) and left idle together, so that the pages
    both map are shared among all of them, as any other process that maps them shares them
    with both; then the memory of each is read."""
    kinds = ["program", "twin"]
    samples = {kind: [] for kind in kinds}
    for round_ in range(count):
        held = []
        try:
            for _ in range(instances):
                for kind in (kinds if round_ % 2 == 0 else kinds[::-1]):
                    proc, figures = hold(session, mapclock, pair[kind], settle_ms)
                    held.append((kind, proc, figures["pid"]))
            time.sleep(IDLE_S)
            readings = [(kind, rollup(pid)) for kind, _, pid in held]
        finally:
            for _, proc, _ in held:
                proc.stdin.close()
            for _, proc, _ in held:
                let_go(session, proc)
        for kind in kinds:
            mine = [reading for k, reading in readings if k == kind]
            samples[kind].append({"pss_sum_kib": sum(r["pss_kib"] for r in mine),
                                  "private_kib": statistics.mean(r["private_kib"] for r in mine)})
    ratios = [a["pss_sum_kib"] / b["pss_sum_kib"] for a, b in zip(samples["program"], samples["twin"])]
    figures = {kind: {"pss_sum_kib": statistics.median(s["pss_sum_kib"] for s in values),
                      "private_kib": statistics.median(s["private_kib"] for s in values),
                      "rounds": values}
               for kind, values in samples.items()}
    figures.update(instances=instances, pss_ratio=statistics.median(ratios), pss_ratio_all=ratios)
    return figures


def median_interval(values, z=1.96):
    """A distribution-free 95% interval for the median: the order statistics that bracket
    it (the sign test's); None for too few values."""
    ordered = sorted(values)
    k = int((len(ordered) - z * math.sqrt(len(ordered))) / 2)
    if k < 1:
        return None
    return ordered[k - 1], ordered[len(ordered) - k]


def paired(samples, ours, theirs):
    pairs = list(zip(samples[ours], samples[theirs]))
    shares = [a["map_ms"] / b["map_ms"] - 1 for a, b in pairs]
    return {
        "map_ms_over": statistics.median(a["map_ms"] - b["map_ms"] for a, b in pairs),
        "map_share_over": statistics.median(shares),
        "map_share_interval": median_interval(shares),
    }


def medians(values):
    return {
        "map_ms": statistics.median(s["map_ms"] for s in values),
        "rss_kib": statistics.median(s["rss_kib"] for s in values),
        "map_ms_all": [s["map_ms"] for s in values],
        "rss_kib_all": [s["rss_kib"] for s in values],
        "uncorrected_ms_all": [s.get("uncorrected_ms", -1) for s in values],
    }


def rounds(runs, starts):
    """One run of each first (caches filled, pages in memory), then `runs` rounds in turns,
    so that a slow moment of the machine falls on both of a pair."""
    samples = {kind: [] for kind in starts}
    for start in starts.values():
        start()
    kinds = list(starts)
    for run in range(runs):
        for kind in (kinds if run % 2 == 0 else kinds[::-1]):
            samples[kind].append(starts[kind]())
    return samples


def measure_base(manifest, runs, settle_ms, instances, count):
    """{program: figures} under openbox, each program beside its twin; "memory" too, when
    there are instances to weigh."""
    results = {}
    with harness.Session(wm=BASE_WM) as session:
        for entry in manifest["programs"]:
            outer = entry["frame"]
            samples = rounds(runs, {
                kind: (lambda kind=kind: clock(session, manifest["mapclock"], entry[kind], settle_ms,
                                               outer if kind == "program" else None))
                for kind in ("program", "twin")
            })
            figures = {kind: medians(values) for kind, values in samples.items()}
            figures["paired"] = paired(samples, "program", "twin")
            if instances and count:
                figures["memory"] = memory_rounds(session, manifest["mapclock"], entry, instances, count, settle_ms)
            results[entry["name"]] = figures
    return results


def measure_beside_base(manifest, wm, runs, settle_ms):
    """{program: figures} under `wm`, each program beside itself under openbox."""
    results = {}
    with session_for(wm) as session, harness.Session(wm=BASE_WM) as base:
        for entry in manifest["programs"]:
            outer = entry["frame"]
            samples = rounds(runs, {
                where: (lambda s=s: clock(s, manifest["mapclock"], entry["program"], settle_ms, outer))
                for where, s in (("program", session), ("base", base))
            })
            figures = {kind: medians(values) for kind, values in samples.items()}
            figures["paired"] = paired(samples, "program", "base")
            results[entry["name"]] = figures
    return results


def count_instructions(session, mapstop, program):
    """The instructions a program runs from exec up to its first map request: the
    preloaded mapstop ends it there, and callgrind counts at exit."""
    if not os.path.isfile(mapstop):
        raise processes.Error(f"no {mapstop}: the program would run on past its first map")
    cwd = tempfile.mkdtemp(dir=session.tmp.name)
    argv = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={os.path.join(cwd, 'callgrind.out')}", program]
    proc = session.spawn(argv, cwd=cwd, extra_env={"LD_PRELOAD": mapstop},
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        _, err = proc.communicate(timeout=300)
    finally:
        session.end(proc)
    collected = re.search(r"Collected : (\d+)", err.decode(errors="replace"))
    if proc.returncode != 0 or not collected:
        raise processes.Error(f"callgrind {program} failed: {err.decode(errors='replace')[-2000:]}")
    return int(collected.group(1))


def measure_instructions(manifest):
    """{program: {"program": n, "twin": n}} under openbox."""
    with harness.Session(wm=BASE_WM) as session:
        return {entry["name"]: {kind: count_instructions(session, manifest["mapstop"], entry[kind])
                                for kind in ("program", "twin")}
                for entry in manifest["programs"]}


def report_instructions(results):
    rows = ["| Program | instructions to the first map: ours / twin | ours over twin |", "|---|---|---|"]
    for name, counts in results.items():
        ours, twin = counts["program"], counts["twin"]
        rows.append(f"| {name} | {ours / 1e6:.2f} M / {twin / 1e6:.2f} M | {share(ours, twin):+.1%} |")
    return "\n".join(["Under openbox, counted by callgrind up to the first map request.", ""] + rows)


def share(ours, twin):
    return (ours - twin) / twin


def uncorrected(values):
    """How the window came into place: at the first look after the map in so many runs,
    otherwise after the median time."""
    exact = sum(1 for v in values if v == 0)
    late = sorted(v for v in values if v > 0)
    missed = sum(1 for v in values if v < 0)
    text = f"{exact}/{len(values)} exact"
    if late:
        text += f"; else {statistics.median(late):.0f} ms ({late[0]:.0f}–{late[-1]:.0f})"
    if missed:
        text += f"; {missed} never"
    return text


def interval(pair):
    bounds = pair.get("map_share_interval")
    return f"; 95%: {bounds[0]:+.1%} to {bounds[1]:+.1%}" if bounds else ""


def report_memory(results):
    """The table of the idle instances' memory, under openbox."""
    rows = []
    for name, figures in results.get(BASE_WM, {}).items():
        memory = figures.get("memory")
        if not memory:
            continue
        ours, twin = memory["program"], memory["twin"]
        ratios = memory["pss_ratio_all"]
        rows.append(f"| {name} | {ours['pss_sum_kib'] / 1024:.1f} / {twin['pss_sum_kib'] / 1024:.1f} "
                    f"| ×{memory['pss_ratio']:.3f} ({min(ratios):.3f}–{max(ratios):.3f}) "
                    f"| {ours['private_kib'] / 1024:.2f} / {twin['private_kib'] / 1024:.2f} "
                    f"| {share(ours['private_kib'], twin['private_kib']):+.1%} |")
    if not rows:
        return []
    instances = next(f["memory"]["instances"] for f in results[BASE_WM].values() if "memory" in f)
    return [f"Under {BASE_WM}, {instances} idle instances of each program beside {instances} of its twin, "
            f"medians of the rounds (the least and the most of them):", "",
            f"| Program | PSS of {instances}, MiB: ours / twin | ours / twin | private per instance, MiB: ours / twin "
            "| |", "|---|---|---|---|---|"] + rows + [""]


def report(results, runs):
    rows = ["| Program | WM | start-up, ms: ours / beside | ours over beside, paired | out of place after the map "
            "| RSS, MiB: ours / beside | |",
            "|---|---|---|---|---|---|---|"]
    verdicts = []
    for wm, entries in results.items():
        for name, figures in entries.items():
            other = "twin" if wm == BASE_WM else "base"
            ours, theirs, pair = figures["program"], figures[other], figures["paired"]
            rss = share(ours["rss_kib"], theirs["rss_kib"])
            beside = "twin" if wm == BASE_WM else BASE_WM
            rows.append(f"| {name} | {wm} | {ours['map_ms']:.1f} / {theirs['map_ms']:.1f} ({beside}) "
                        f"| {pair['map_ms_over']:+.1f} ms ({pair['map_share_over']:+.1%}{interval(pair)}) "
                        f"| {uncorrected(ours['uncorrected_ms_all'])} "
                        f"| {ours['rss_kib'] / 1024:.1f} / {theirs['rss_kib'] / 1024:.1f} | {rss:+.1%} |")
            if wm == BASE_WM:
                verdicts.append((f"{name} under {wm}: start-up within {START_UP_MARGIN:.0%} of its twin",
                                 pair["map_share_over"] <= START_UP_MARGIN))
                verdicts.append((f"{name} under {wm}: memory within {MEMORY_MARGIN:.0%} of its twin",
                                 rss <= MEMORY_MARGIN))
                if "memory" in figures:
                    verdicts.append((f"{name} under {wm}: PSS of its idle instances within {PSS_MARGIN:.0%} "
                                     "of its twin's", figures["memory"]["pss_ratio"] - 1 <= PSS_MARGIN))
            elif wm == UNANSWERED_WM:
                verdicts.append((f"{name} under {wm}: start-up {pair['map_ms_over']:+.1f} ms over {BASE_WM}, "
                                 f"at most {UNANSWERED_MARGIN_MS} ms",
                                 pair["map_ms_over"] <= UNANSWERED_MARGIN_MS))
    lines = [f"Medians of {runs} runs; \"paired\": the median of the differences between a program's run and "
             "the run beside it (its twin under openbox, itself under openbox elsewhere), with the 95% interval "
             "of that median.", ""] + rows + [""] + report_memory(results)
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
    parser.add_argument("--instances", type=int, default=10,
                        help="how many idle instances of each program and its twin are weighed together (0: none)")
    parser.add_argument("--memory-rounds", type=int, default=3, help="how many times they are")
    parser.add_argument("--json", help="write every figure to this file too")
    parser.add_argument("--smoke", action="store_true",
                        help="only show that every pair starts and is measured: the figures do not count")
    parser.add_argument("--instructions", action="store_true",
                        help="count the instructions up to the first map instead of timing the starts")
    args = parser.parse_args()

    with open(args.manifest, encoding="utf-8") as f:
        manifest = json.load(f)
    if args.instructions:
        counts = measure_instructions(manifest)
        print(report_instructions(counts))
        if args.json:
            with open(args.json, "w", encoding="utf-8") as f:
                json.dump(counts, f, indent=2)
        return 0
    results = {}
    for wm in args.wm.split(","):
        if wm == BASE_WM:
            results[wm] = measure_base(manifest, args.runs, args.settle_ms, args.instances, args.memory_rounds)
        else:
            results[wm] = measure_beside_base(manifest, wm, args.runs, args.settle_ms)
    text, good = report(results, args.runs)
    print(text)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=2, ensure_ascii=False)
    return 0 if good or args.smoke else 1


if __name__ == "__main__":
    sys.exit(main())
