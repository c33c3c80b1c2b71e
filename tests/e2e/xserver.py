# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""The X servers that a session's display runs on: Xvfb, and Xorg's dummy driver for
monitors that are RandR outputs of their own (Qt makes a screen of each output, and none
of Xvfb's RandR monitors). Each takes a free display, which it tells on -displayfd."""

import math
import os
import re
import subprocess

from processes import Error

SCREEN = "1600x1000x24"
# What Qt and Xlib print when the X server refused something the program sent.
X_ERROR_MARKERS = ("X Error", "BadValue", "xcb error", "QXcbConnection: XCB error")

# Two monitors side by side, (x, y, width, height) in the window system's pixels.
MONITORS = ((0, 0, 1600, 1000), (1600, 0, 1600, 1000))
DEPTH = 24
BYTES_PER_PIXEL = 4
# The dummy driver's outputs are named after its own name and their index.
OUTPUT = "DUMMY{}"
# Timings no real monitor needs to meet: wide ranges, and a blanking that the server
# does not take for CVT's reduced one, which it would refuse without the monitor's say.
H_SYNC_RANGE = "5.0-1000.0"
V_REFRESH_RANGE = "5.0-200.0"
REFRESH_HZ = 60
H_SYNC = (104, 272, 544)
V_SYNC = (3, 9, 35)
XORG_TIMEOUT = 30.0
# "[  8807.696] (EE) ...", and not the legend that explains the marker.
ERROR_LINE = re.compile(r"\[\s*[\d.]+\] \(EE\)")


def modeline(width, height):
    """A mode of the given size: name, clock in MHz and timings, as xorg.conf spells them."""
    h_start, h_end, h_total = (width + offset for offset in H_SYNC)
    v_start, v_end, v_total = (height + offset for offset in V_SYNC)
    clock = h_total * v_total * REFRESH_HZ / 1e6
    return (f'"{width}x{height}" {clock:.2f} {width} {h_start} {h_end} {h_total} '
            f"{height} {v_start} {v_end} {v_total} -hsync +vsync")


def config(monitors):
    """xorg.conf for the dummy driver with one output per monitor, each enabled where it
    lies, the first primary; no input devices beside the server's own XTEST ones."""
    right = max(x + w for x, _, w, _ in monitors)
    bottom = max(y + h for _, y, _, h in monitors)
    # The driver allocates its frame buffer from the video memory it is told it has, in kB.
    video_ram = math.ceil(right * bottom * BYTES_PER_PIXEL / 1024)
    sizes = sorted({(w, h) for _, _, w, h in monitors})
    lines = ['Section "ServerFlags"',
             '    Option "AutoAddDevices" "false"',
             '    Option "AutoEnableDevices" "false"',
             '    Option "DontVTSwitch" "true"',
             "EndSection",
             'Section "Device"',
             '    Identifier "dummy"',
             '    Driver "dummy"',
             f"    VideoRam {video_ram}"]
    lines += [f'    Option "Monitor-{OUTPUT.format(i)}" "monitor{i}"' for i in range(len(monitors))]
    lines.append("EndSection")
    for i, (x, y, w, h) in enumerate(monitors):
        lines += ['Section "Monitor"',
                  f'    Identifier "monitor{i}"',
                  f"    HorizSync {H_SYNC_RANGE}",
                  f"    VertRefresh {V_REFRESH_RANGE}"]
        lines += [f"    Modeline {modeline(*size)}" for size in sizes]
        # Enabled although the driver calls every output but the first disconnected
        # until a mode is set on it, which the enabling does.
        lines += [f'    Option "PreferredMode" "{w}x{h}"',
                  f'    Option "Position" "{x} {y}"',
                  '    Option "Enable" "true"',
                  f'    Option "Primary" "{"true" if i == 0 else "false"}"',
                  "EndSection"]
    lines += ['Section "Screen"',
              '    Identifier "screen"',
              '    Device "dummy"',
              '    Monitor "monitor0"',
              f"    DefaultDepth {DEPTH}",
              '    SubSection "Display"',
              f"        Depth {DEPTH}",
              f"        Virtual {right} {bottom}",
              "        Modes " + " ".join(f'"{w}x{h}"' for w, h in sizes),
              "    EndSubSection",
              "EndSection"]
    return "\n".join(lines) + "\n"


def start(session, argv, why_not=lambda: ""):
    """Starts an X server of the session on a free display and returns the display's name;
    `why_not` says what went wrong where it does not start."""
    read_end, write_end = os.pipe()
    try:
        session.spawn([argv[0], "-displayfd", str(write_end)] + list(argv[1:]),
                      env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, pass_fds=(write_end,))
        os.close(write_end)
        write_end = None
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Error(f"{argv[0]} did not start {why_not()}".rstrip())
            number += chunk
        return ":" + number.decode().strip()
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)


def start_xvfb(session, screen, dpi):
    return start(session, ["Xvfb", "-screen", "0", screen, "-dpi", str(dpi), "-nolisten", "tcp", "-noreset"])


def start_xorg(session, monitors, dpi):
    """Xorg on the dummy driver with `monitors` as in MONITORS, checked to show them."""
    path = os.path.join(session.tmp.name, "xorg.conf")
    with open(path, "w") as f:
        f.write(config(monitors))
    log = os.path.join(session.tmp.name, "Xorg.log")
    # The dummy driver asks for no console, so that the server opens no VT; it is
    # told to switch none either way, as there may be no /dev/tty0 to switch with.
    display = start(session, ["Xorg", "-config", path, "-logfile", log, "-dpi", str(dpi), "-nolisten", "tcp",
                              "-noreset", "-novtswitch", "-sharevts"], lambda: _errors(log))
    shown = _listed_monitors(session, display)
    if shown != monitors:
        raise Error(f"Xorg on {display} shows the monitors {shown}, not {monitors}: {_errors(log)}")
    return display


def _listed_monitors(session, display):
    """The server's RandR monitors, (x, y, width, height) each, in its order."""
    proc = session.spawn(["xrandr", "--listmonitors"], env={"PATH": session.env["PATH"], "DISPLAY": display},
                         stdout=subprocess.PIPE)
    try:
        out, _ = proc.communicate(timeout=XORG_TIMEOUT)
    finally:
        session.end(proc)
    # " 0: +*DUMMY0 1600/423x1000/265+0+0  DUMMY0"
    found = re.findall(r"^\s*\d+: \S+ (\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+)", out.decode(), re.MULTILINE)
    return tuple((int(x), int(y), int(w), int(h)) for w, h, x, y in found)


def _errors(log):
    """The server's error lines from its log, for a failure's message."""
    try:
        with open(log, errors="replace") as f:
            return " | ".join(line.strip() for line in f if ERROR_LINE.match(line)) or "no errors logged"
    except OSError as e:
        return f"no log at {log}: {e.strerror}"
