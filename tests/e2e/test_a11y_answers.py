# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""Every question an AT-SPI client may ask of the programs' controls gets an answer:
each text, value, selection and action call on every object of each window, at every
offset and boundary, those past the ends included, answers within a second. A client
that asks what a screen reader never asks must not freeze a window."""

import os
import time
import unittest
import warnings

import a11y
from a11y import Atspi, GLib
from programs import huepicker, placekeeper, sizeprobe

# What one call may take before the window counts as frozen.
ANSWER_TIMEOUT = 1.0
WAIT = 5.0
BOUNDARIES = list(Atspi.TextBoundaryType.__enum_values__.values())
GRANULARITIES = list(Atspi.TextGranularity.__enum_values__.values())
# Offsets before the start: the caret by Qt's convention, the end by AT-SPI's.
BEFORE_START = -2


class Unanswered(AssertionError):
    pass


def describe(accessible):
    return f"{accessible.get_role_name()} {accessible.get_name()!r}"


class Asker:
    """Asks through libatspi with the answer time as its call time-out, so that a frozen
    program fails the one call that froze it rather than the whole run."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.what = describe(accessible)
        self.count = 0
        self.unreplied = []

    def __call__(self, function, *args, reply_optional=False):
        name = f"{function.get_container().get_name()}.{function.get_name()}{args}"
        start = time.monotonic()
        try:
            with warnings.catch_warnings():
                # The boundary calls are marked deprecated in favour of the granularity ones;
                # clients still make them.
                warnings.simplefilter("ignore", DeprecationWarning)
                result = function(self.accessible, *args)
        except GLib.Error as error:
            # An error reply is an answer; no reply in the time is not.
            result = error
        elapsed = time.monotonic() - start
        self.count += 1
        if elapsed >= ANSWER_TIMEOUT and reply_optional:
            self.unreplied.append(name)
            # The program goes on answering at once.
            self(Atspi.Accessible.get_child_count)
        elif elapsed >= ANSWER_TIMEOUT:
            raise Unanswered(f"{name} on {self.what} did not answer within {ANSWER_TIMEOUT:g} s "
                             f"({elapsed:.1f} s; {result})")
        return result


def every_object(root):
    found = [root]
    for child in a11y.children(root):
        found.extend(every_object(child))
    return found


def answered(result, default):
    return default if isinstance(result, GLib.Error) else result


def ask_text(ask):
    length = answered(ask(Atspi.Text.get_character_count), 0)
    caret = answered(ask(Atspi.Text.get_caret_offset), 0)
    offsets = range(BEFORE_START, length + 2)
    for offset in offsets:
        for boundary in BOUNDARIES:
            ask(Atspi.Text.get_text_at_offset, offset, boundary)
            ask(Atspi.Text.get_text_before_offset, offset, boundary)
            ask(Atspi.Text.get_text_after_offset, offset, boundary)
        for granularity in GRANULARITIES:
            ask(Atspi.Text.get_string_at_offset, offset, granularity)
        ask(Atspi.Text.get_character_at_offset, offset)
        for coordinates in (Atspi.CoordType.SCREEN, Atspi.CoordType.WINDOW):
            ask(Atspi.Text.get_character_extents, offset, coordinates)
        ask(Atspi.Text.get_text_attributes, offset)
        ask(Atspi.Text.get_attribute_run, offset, True)
        ask(Atspi.Text.get_text_attribute_value, offset, "weight")
        ask(Atspi.Text.set_caret_offset, offset)
        for end in offsets:
            ask(Atspi.Text.get_text, offset, end)
            ask(Atspi.Text.get_range_extents, offset, end, Atspi.CoordType.SCREEN)
    ask(Atspi.Text.get_default_attributes)
    ask(Atspi.Text.get_n_selections)
    for index in (-1, 0, 1):
        ask(Atspi.Text.get_selection, index)
    for start, end in ((-1, 2), (1, length + 1), (length + 1, 0)):
        ask(Atspi.Text.set_selection, 0, start, end)
        ask(Atspi.Text.add_selection, start, end)
        ask(Atspi.Text.scroll_substring_to, start, end, Atspi.ScrollType.ANYWHERE)
    for index in (-1, 1, 0):
        ask(Atspi.Text.remove_selection, index)
    extents = answered(ask(Atspi.Component.get_extents, Atspi.CoordType.SCREEN), Atspi.Rect())
    x, y, width, height = extents.x, extents.y, extents.width, extents.height
    for px in (x - 1, x, x + width // 2, x + width, x + width + 1):
        ask(Atspi.Text.get_offset_at_point, px, y + height // 2, Atspi.CoordType.SCREEN)
    # Qt 6.4's bridge cannot send this reply, as its list of ranges is no type that D-Bus
    # knows: the client waits out its time-out while the window goes on answering.
    ask(Atspi.Text.get_bounded_ranges, x, y, width, height, Atspi.CoordType.SCREEN,
        Atspi.TextClipType.BOTH, Atspi.TextClipType.BOTH, reply_optional=True)
    ask(Atspi.Text.set_caret_offset, caret)


def ask_value(ask):
    for function in (Atspi.Value.get_current_value, Atspi.Value.get_minimum_value,
                     Atspi.Value.get_maximum_value, Atspi.Value.get_minimum_increment, Atspi.Value.get_text):
        ask(function)


def ask_selection(ask, child_count):
    ask(Atspi.Selection.get_n_selected_children)
    for index in range(-1, child_count + 1):
        ask(Atspi.Selection.get_selected_child, index)
        ask(Atspi.Selection.is_child_selected, index)
    # Only indexes that name no child: choosing a child is a user's act, tested elsewhere.
    for index in (-1, child_count):
        ask(Atspi.Selection.select_child, index)
        ask(Atspi.Selection.deselect_child, index)
        ask(Atspi.Selection.deselect_selected_child, index)


def ask_action(ask):
    count = answered(ask(Atspi.Action.get_n_actions), 0)
    for index in range(-1, count + 1):
        ask(Atspi.Action.get_action_name, index)
        ask(Atspi.Action.get_action_description, index)
        ask(Atspi.Action.get_key_binding, index)
    # Only indexes that name no action: an action is a user's act, tested elsewhere.
    for index in (-1, count):
        ask(Atspi.Action.do_action, index)


class AnswersEverywhere(a11y.ProgramTest):
    """The program's objects, each asked every question of its interfaces."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        milliseconds = int(ANSWER_TIMEOUT * 1000)
        Atspi.set_timeout(milliseconds, milliseconds)

    def ask_everything(self, root):
        asked = {}
        for accessible in every_object(root):
            ask = Asker(accessible)
            interfaces = a11y.interfaces(accessible)
            if "Text" in interfaces:
                ask_text(ask)
            if "Value" in interfaces:
                ask_value(ask)
            if "Selection" in interfaces:
                ask_selection(ask, accessible.get_child_count())
            if "Action" in interfaces:
                ask_action(ask)
            asked[ask.what] = ask.count
            if ask.unreplied:
                print(f"no reply on {ask.what}, which answered on: {ask.unreplied}")
        # Still the same program, still answering.
        self.assertIsNone(self.proc.poll())
        Asker(self.app)(Atspi.Accessible.get_child_count)
        return asked

    def fields(self):
        return a11y.find(self.app, Atspi.Role.TEXT)

    def check_fields_with(self, texts):
        """Every object as the program starts, then with each text in every field."""
        self.assertTrue(self.fields())
        print(self.ask_everything(self.app))
        for text in texts:
            with self.subTest(text=text):
                for field in self.fields():
                    a11y.set_text(field, text)
                self.ask_everything(self.app)


class Sizeprobe(AnswersEverywhere):
    program = "sizeprobe"
    caption = sizeprobe.CAPTION

    def test_every_question_answers(self):
        self.assertEqual([a11y.text(f) for f in self.fields()], ["Edit1", "Edit2"])
        self.check_fields_with(["", "два слова, ёлка. Ещё ", "x"])


class Huepicker(AnswersEverywhere):
    program = "huepicker"
    caption = huepicker.CAPTION

    def test_every_question_answers(self):
        # The field as a choice fills it.
        self.check_fields_with([huepicker.ENTRIES[-1], "Жёлтый"])


class Placekeeper(AnswersEverywhere):
    program = "placekeeper"
    caption = placekeeper.CAPTION

    @classmethod
    def working_directory(cls):
        cwd = os.path.realpath(os.path.join(cls.session.tmp.name, "cwd"))
        # A directory where the bounds file belongs: a close fails and brings up the box.
        os.makedirs(os.path.join(cwd, "size.dat"))
        return cwd

    def fields(self):
        return []

    def boxes(self):
        return [c for c in a11y.children(self.app) if c.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG)]

    def test_every_question_answers(self):
        self.ask_everything(self.app)
        self.session.activate(self.window)
        self.session.key("alt+F4")
        box = a11y.wait_for(lambda: self.boxes(), WAIT, "the error box")[0]
        a11y.wait_for(lambda: a11y.find(box, Atspi.Role.PUSH_BUTTON), WAIT, "the box's button")
        print(self.ask_everything(self.app))
        ok, = a11y.find(box, Atspi.Role.PUSH_BUTTON)
        a11y.do_action(ok, "Press")
        a11y.wait_for(lambda: not self.boxes(), WAIT, "the box to go")
        self.assertIsNone(self.proc.poll())


if __name__ == "__main__":
    unittest.main()
