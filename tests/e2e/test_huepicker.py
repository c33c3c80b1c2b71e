# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""huepicker as a user meets it: the real program under Xvfb, driven with xdotool."""

import math
import os
import unittest

import harness
import processes
import xquery
import xserver
from programs import huepicker

DESIGNED_FRAME = huepicker.FRAME
ENTRIES = huepicker.ENTRIES
LAST = len(ENTRIES) - 1

# The list's viewport in the client area: the list at 8,8 inside a frame of one pixel,
# 225 x 127 beside the scroll bar; rows of 13 pixels.
VIEWPORT = (9, 9, 225, 127)
ROW_HEIGHT = 13
# Rows wholly in view at the top, and the first row in view once scrolled to the bottom.
ROWS_IN_VIEW = 9
BOTTOM_TOP_ROW = len(ENTRIES) - ROWS_IN_VIEW
EDIT1 = huepicker.EDIT1
WHEEL_UP, WHEEL_DOWN = 4, 5
LIST = huepicker.LIST


def artifact(name):
    artifacts = os.environ.get("E2E_ARTIFACTS")
    return os.path.join(artifacts, name) if artifacts else None


class Picker:
    """One running huepicker."""

    def __init__(self, session, scale=None):
        """scale: Qt's scale factor, or None to leave it to Qt."""
        self.session = session
        env = {"QT_SCALE_FACTOR": str(scale)} if scale else None
        self.scale = scale or 1
        self.proc = session.start(harness.program("huepicker"), cwd=session.tmp.name, extra_env=env)
        self.window = session.wait_window(huepicker.CAPTION, pid=self.proc.pid)
        session.activate(self.window)
        self.top_row = 0

    def field(self):
        """Edit1's text, read through the clipboard; leaves the focus in Edit1."""
        return self.session.read_field(self.window, *(round(v * self.scale) for v in EDIT1))

    def back_to_list(self):
        self.session.key("shift+Tab")

    def scroll_to(self, row):
        """Scrolls with the mouse wheel over the list until the row is wholly in view."""
        wanted = 0 if row < ROWS_IN_VIEW else BOTTOM_TOP_ROW
        if wanted != self.top_row:
            x, y, w, h = VIEWPORT
            self.session.click(self.window, x + w // 2, y + h // 2,
                               button=WHEEL_DOWN if wanted > self.top_row else WHEEL_UP)
            self.top_row = wanted

    def click_entry(self, row, modifier=None):
        self.scroll_to(row)
        x, y, _, _ = VIEWPORT
        point = (x + 40, y + (row - self.top_row) * ROW_HEIGHT + ROW_HEIGHT // 2)
        if modifier:
            self.session.xdotool("keydown", modifier)
        try:
            self.session.click(self.window, *point)
        finally:
            if modifier:
                self.session.xdotool("keyup", modifier)

    def type_into_field(self, text):
        self.session.click(self.window, *EDIT1)
        self.session.key("ctrl+a")
        self.session.type(text)

    def shot(self, name):
        path = artifact(name) or os.path.join(self.session.tmp.name, name)
        self.session.screenshot(path, self.window)
        return path

    def viewport_pixels(self, path):
        """The list viewport's pixels in a screenshot of the outer frame, as rows of RGB."""
        return self.pixels(path, VIEWPORT)

    def pixels(self, path, rect):
        """A rectangle of the client area, in the window system's pixels, out of a screenshot
        of the outer frame, as rows of RGB."""
        left, _, top, _ = self.session.extents(self.window)
        x, y, w, h = rect
        data = self.session.run("convert", path, "+repage", "-crop", f"{w}x{h}+{left + x}+{top + y}", "+repage",
                                "-depth", "8", "rgb:-")
        return [[tuple(data[(j * w + i) * 3:(j * w + i) * 3 + 3]) for i in range(w)] for j in range(h)]


def is_highlight(pixel):
    r, g, b = pixel
    return b > r + 60


def selected_band(pixels):
    """The viewport rows that the selection's highlight fills, first and last."""
    width = len(pixels[0])
    rows = [j for j, row in enumerate(pixels) if sum(is_highlight(p) for p in row) > width // 2]
    return (rows[0], rows[-1]) if rows else None


class Window(unittest.TestCase):
    def test_frame_title_and_start_state(self):
        with harness.Session(wm="openbox") as session:
            picker = Picker(session)
            self.assertEqual(session.outer(picker.window), DESIGNED_FRAME)
            self.assertEqual(session.geometry(session.frame_window(picker.window)), DESIGNED_FRAME)
            self.assertEqual(session.title(picker.window), huepicker.CAPTION)

            start = picker.shot("huepicker-start.png")
            self.assertIsNone(selected_band(picker.viewport_pixels(start)), "an entry is selected at start")
            # The list holds the focus with no entry even marked current: Ctrl+C there
            # would copy the current entry, and the first Down selects the first entry.
            session.set_clipboard("<nothing current>")
            session.key("ctrl+c")
            self.assertEqual(session.clipboard(), "<nothing current>")
            session.key("Down")
            self.assertEqual(picker.field(), ENTRIES[0])

    def test_field_is_empty_at_start(self):
        with harness.Session(wm="openbox") as session:
            picker = Picker(session)
            self.assertEqual(picker.field(), "")
            # Back in the list by Tab, still nothing marked: Down selects the first entry.
            picker.back_to_list()
            session.key("Down")
            self.assertEqual(picker.field(), ENTRIES[0])

    def test_closing_ends_the_program(self):
        with harness.Session(wm="openbox") as session:
            picker = Picker(session)
            picker.click_entry(3)
            session.key("alt+F4")
            self.assertEqual(session.wait_exit(picker.proc), 0)


class Keyboard(unittest.TestCase):
    def test_every_key_copies_the_entry_it_reaches(self):
        # Every entry, in no particular order, and each navigation key more than once.
        route = [
            ("Down", 0), ("Next", 8), ("Down", 9), ("Prior", 1), ("Down", 2), ("End", LAST),
            ("Prior", 2), ("Down", 3), ("Down", 4), ("Down", 5), ("Down", 6), ("Down", 7),
            ("Up", 6), ("Home", 0), ("Up", 0), ("End", LAST), ("Down", LAST),
        ]
        self.assertEqual({row for _, row in route}, set(range(len(ENTRIES))))
        with harness.Session(wm="openbox") as session:
            picker = Picker(session)
            for step, (key, row) in enumerate(route):
                with self.subTest(step=step, key=key):
                    session.key(key)
                    shot = picker.shot(f"huepicker-key-{step:02d}.png")
                    self.assertEqual(picker.field(), ENTRIES[row])
                    self.check_fully_visible(picker, shot, row)
                    picker.back_to_list()

    def check_fully_visible(self, picker, shot, row):
        """The selected row lies wholly inside the viewport and its text ends short of
        the viewport's right edge."""
        pixels = picker.viewport_pixels(shot)
        band = selected_band(pixels)
        self.assertIsNotNone(band, ENTRIES[row])
        first, last = band
        self.assertEqual(last - first + 1, ROW_HEIGHT, ENTRIES[row])
        width = len(pixels[0])
        ink = [i for j in range(first, last + 1) for i, p in enumerate(pixels[j]) if not is_highlight(p)]
        self.assertTrue(ink, f"no text drawn for {ENTRIES[row]}")
        self.assertLess(max(ink), width - 3, f"{ENTRIES[row]} runs into the edge")
        self.assertGreater(min(ink), 0, ENTRIES[row])


class Mouse(unittest.TestCase):
    def test_a_click_copies_each_entry(self):
        order = [6, 0, LAST, 3, 9, 1, 8, 2, 7, 4, 5]
        self.assertEqual(sorted(order), list(range(len(ENTRIES))))
        with harness.Session(wm="openbox") as session:
            picker = Picker(session)
            for row in order:
                with self.subTest(entry=ENTRIES[row]):
                    picker.click_entry(row)
                    self.assertEqual(picker.field(), ENTRIES[row])
            path = artifact("huepicker.png")
            if path:
                picker.click_entry(2)
                session.screenshot(path, picker.window)


class Focus(unittest.TestCase):
    """The list shows that it holds the keyboard focus, at each scale, while its window is
    active, as a line edit does; showing it selects nothing and marks no entry current."""

    def check(self, scale):
        # The designed position, scaled, must lie on the screen.
        screen = xserver.SCREEN if scale < 2 else "2400x1600x24"
        with harness.Session(wm="openbox", screen=screen) as session:
            self.session, self.scale = session, scale
            x, y, w, h = LIST
            # The list, and a pixel or two around it for the rounding of a fractional scale.
            left, top = math.floor(x * scale) - 2, math.floor(y * scale) - 2
            self.area = (left, top, math.ceil((x + w) * scale) + 2 - left, math.ceil((y + h) * scale) + 2 - top)
            self.picker = Picker(session, scale)

            # Reading the field takes the focus there and answers once the program has
            # handled it: the list as it looks without the focus.
            self.assertEqual(self.picker.field(), "")
            unfocused = self.look_until("field", lambda look: True, "the list to be drawn")
            session.key("shift+Tab")
            focused = self.look_until("list", lambda look: look != unfocused, "the list to show the focus")
            self.assertShowsFocus(focused, unfocused)
            session.key("Tab")
            self.look_until("tab", lambda look: look == unfocused, "the list to show the focus gone")
            session.key("shift+Tab")
            self.look_until("shift-tab", lambda look: look == focused, "the list to show the focus again")

            # Another window active: the focus stays in the list, shown no more, until its
            # window is active again.
            session.spawn(["xmessage", "-title", "elsewhere", "-geometry", "+0+0", "elsewhere"])
            other = session.wait_window("elsewhere")
            session.activate(other)
            self.look_until("inactive", lambda look: look == unfocused, "the inactive window's list to show no focus")
            session.activate(self.picker.window)
            self.look_until("active", lambda look: look == focused, "the list to show the focus once active again")

            self.assertEqual(self.picker.field(), "")
            self.picker.back_to_list()
            session.key("Down")
            self.assertEqual(self.picker.field(), ENTRIES[0])

            # And at start, before any key.
            session.end(self.picker.proc)
            self.picker = Picker(session, scale)
            self.look_until("start", lambda look: look == focused, "the list to show the focus at start")

    def look(self, name):
        """The list's pixels now; none of its entries may be drawn selected."""
        path = self.picker.shot(f"huepicker-focus-{self.scale}-{name}.png")
        pixels = self.picker.pixels(path, self.area)
        # Inside the frame, short of the scroll bar.
        inset = math.ceil(4 * self.scale)
        inner = [row[inset:len(row) // 2] for row in pixels[inset:-inset]]
        self.assertIsNone(selected_band(inner), f"an entry is drawn selected in {path}")
        return pixels

    def look_until(self, name, wanted, what):
        """The list's pixels once they are as wanted and the same in two looks running: the
        program repaints in its own time, and puts a repaint on the screen a piece at a time."""
        looks = [None]

        def taken():
            looks.append(self.look(name))
            return looks[-1] == looks[-2] and wanted(looks[-1])
        try:
            processes.wait_for(taken, xquery.WINDOW_TIMEOUT, f"{what} ({name})", interval=0.05)
        except processes.Error as error:
            self.fail(str(error))
        return looks[-1]

    def assertShowsFocus(self, focused, unfocused):
        """The two looks differ all round the list, as a frame does, not in a spot."""
        changed = [(i, j) for j, (a, b) in enumerate(zip(focused, unfocused))
                   for i, (p, q) in enumerate(zip(a, b)) if p != q]
        self.assertTrue(changed, "the list looks the same with the focus and without")
        xs, ys = [i for i, _ in changed], [j for _, j in changed]
        edge = math.ceil(4 * self.scale)
        width, height = len(focused[0]), len(focused)
        self.assertLessEqual(min(xs), edge)
        self.assertGreaterEqual(max(xs), width - 1 - edge)
        self.assertLessEqual(min(ys), edge)
        self.assertGreaterEqual(max(ys), height - 1 - edge)

    def test_at_scale_one(self):
        self.check(1)

    def test_at_scale_one_and_a_half(self):
        self.check(1.5)

    def test_at_scale_two(self):
        self.check(2)


class Typing(unittest.TestCase):
    def test_typed_text_stays_until_the_selection_changes(self):
        typed = "мой цвет"
        with harness.Session(wm="openbox") as session:
            picker = Picker(session)
            picker.click_entry(4)
            self.assertEqual(picker.field(), ENTRIES[4])

            picker.type_into_field(typed)
            self.assertEqual(picker.field(), typed)
            # Neither a click nor Ctrl+click on the selected entry changes the selection.
            picker.click_entry(4)
            self.assertEqual(picker.field(), typed)
            picker.click_entry(4, modifier="ctrl")
            self.assertEqual(picker.field(), typed)
            # Back in the list: Tab, Space and Ctrl+Space select nothing new.
            picker.back_to_list()
            session.key("space")
            session.key("ctrl+space")
            self.assertEqual(picker.field(), typed)
            # Moving the selection overwrites the typing.
            picker.back_to_list()
            session.key("Down")
            self.assertEqual(picker.field(), ENTRIES[5])

            picker.type_into_field(typed)
            picker.click_entry(LAST)
            self.assertEqual(picker.field(), ENTRIES[LAST])


if __name__ == "__main__":
    unittest.main()
