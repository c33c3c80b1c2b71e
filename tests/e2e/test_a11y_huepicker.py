# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""huepicker as a screen reader meets it: the real program in a desktop session with
the accessibility stack, its list read and chosen from through AT-SPI."""

import unittest

import a11y
import processes
from a11y import Atspi
from programs import huepicker

ENTRIES = huepicker.ENTRIES
LIST_NAME = huepicker.LIST_NAME
FIELD_NAME = huepicker.FIELD_NAME
WAIT = 5.0


class Huepicker(a11y.ProgramTest):
    program = "huepicker"
    caption = huepicker.CAPTION

    @classmethod
    def read_start(cls):
        form, = a11y.children(cls.app)
        listbox, field = a11y.children(form)
        # The focus arrives once the window manager has activated the window.
        try:
            a11y.wait_for(lambda: Atspi.StateType.FOCUSED in a11y.states(listbox), WAIT, "the focus")
        except processes.Error:
            pass
        return {
            "list focused": Atspi.StateType.FOCUSED in a11y.states(listbox),
            "selected": [Atspi.StateType.SELECTED in a11y.states(item) for item in a11y.children(listbox)],
            "field": a11y.text(field),
        }

    def controls(self):
        form, = a11y.children(self.app)
        listbox, field = a11y.children(form)
        return form, listbox, field

    def selected(self, listbox):
        return [i for i, item in enumerate(a11y.children(listbox))
                if Atspi.StateType.SELECTED in a11y.states(item)]

    def wait_field(self, field, expected):
        a11y.wait_for(lambda: a11y.text(field) == expected, WAIT, f"the field to read {expected!r}")

    def test_tree_roles_and_names(self):
        form, listbox, field = self.controls()
        self.assertEqual((form.get_role(), form.get_name()), (Atspi.Role.FRAME, huepicker.CAPTION))
        self.assertEqual((listbox.get_role(), listbox.get_name()), (Atspi.Role.LIST, LIST_NAME))
        self.assertEqual((field.get_role(), field.get_name()), (Atspi.Role.TEXT, FIELD_NAME))
        items = a11y.children(listbox)
        self.assertEqual([item.get_role() for item in items], [Atspi.Role.LIST_ITEM] * len(ENTRIES))
        self.assertEqual([item.get_name() for item in items], ENTRIES)
        self.assertIn("EditableText", a11y.interfaces(field))

    def test_start_state(self):
        self.assertEqual(self.at_start, {"list focused": True, "selected": [False] * len(ENTRIES), "field": ""})

    def test_row_selection_copies_the_entry(self):
        _, listbox, field = self.controls()
        for row in (0, 2, 10, 5):
            with self.subTest(entry=ENTRIES[row]):
                self.assertTrue(Atspi.Table.add_row_selection(listbox, row))
                self.wait_field(field, ENTRIES[row])
                self.assertEqual(self.selected(listbox), [row])

    def test_item_toggle_copies_the_entry(self):
        _, listbox, field = self.controls()
        items = a11y.children(listbox)
        for row in (3, 7, 10):
            with self.subTest(entry=ENTRIES[row]):
                a11y.do_action(items[row], "Toggle")
                self.wait_field(field, ENTRIES[row])
                self.assertEqual(self.selected(listbox), [row])
        # Toggling the selected entry cannot leave a single-selection list with none.
        a11y.set_text(field, "typed")
        a11y.do_action(items[10], "Toggle")
        a11y.pump()
        self.assertEqual(self.selected(listbox), [10])
        self.assertEqual(a11y.text(field), "typed")

    def test_typed_text_stays_until_the_next_selection(self):
        _, listbox, field = self.controls()
        self.assertTrue(Atspi.Table.add_row_selection(listbox, 1))
        self.wait_field(field, ENTRIES[1])
        s = self.session
        self.focus(field, "the field")
        s.key("ctrl+a", "BackSpace")
        s.type("мой")
        a11y.wait_for(lambda: a11y.text(field) == "мой", WAIT, "the typed text")
        self.assertEqual(self.selected(listbox), [1])
        self.assertTrue(Atspi.Table.add_row_selection(listbox, 4))
        self.wait_field(field, ENTRIES[4])

    def test_keyboard_choice_is_read_back(self):
        # A screen reader's user moves through the list with the arrow keys.
        _, listbox, field = self.controls()
        self.assertTrue(Atspi.Table.add_row_selection(listbox, 6))
        self.wait_field(field, ENTRIES[6])
        s = self.session
        # Tab from the field: the list offers no focus action of its own.
        self.focus(field, "the field")
        s.key("shift+Tab")
        a11y.wait_for(lambda: Atspi.StateType.FOCUSED in a11y.states(listbox), WAIT, "the focus in the list")
        for row in (7, 8):
            s.key("Down")
            self.wait_field(field, ENTRIES[row])
            self.assertEqual(self.selected(listbox), [row])


if __name__ == "__main__":
    unittest.main()
