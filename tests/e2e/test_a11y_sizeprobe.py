# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""sizeprobe as a screen reader meets it: the real program in a desktop session with
the accessibility stack, read and driven through AT-SPI."""

import os
import unittest

import a11y
import processes
from a11y import Atspi
from programs import sizeprobe

EDIT1 = sizeprobe.EDIT1
KILO = 1024
WAIT = 5.0


def program_environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)


class Sizeprobe(a11y.ProgramTest):
    program = "sizeprobe"
    caption = sizeprobe.CAPTION

    @classmethod
    def working_directory(cls):
        cls.root = os.path.join(cls.session.tmp.name, "fixture")
        os.makedirs(cls.root)
        with open(os.path.join(cls.root, "kilo.bin"), "wb") as f:
            f.write(b"x" * KILO)
        with open(os.path.join(cls.root, "seven"), "wb") as f:
            f.write(b"x" * 7)
        return cls.root

    @classmethod
    def read_start(cls):
        controls = a11y.children(a11y.children(cls.app)[0])
        # The focus arrives once the window manager has activated the window.
        try:
            a11y.wait_for(lambda: any(Atspi.StateType.FOCUSED in a11y.states(c) for c in controls),
                          WAIT, "the focus")
        except processes.Error:
            pass
        return [(a11y.text(c) if "Text" in a11y.interfaces(c) else None, a11y.states(c)) for c in controls]

    def controls(self):
        (form,) = a11y.children(self.app)
        label1, label2, edit1, edit2, button1 = a11y.children(form)
        return form, label1, label2, edit1, edit2, button1

    def test_started_as_on_a_desktop(self):
        # The desktop switched accessibility on; the program was told nothing of its own.
        self.assertTrue(self.session.enabled())
        environment = program_environment(self.proc.pid)
        self.assertNotIn(b"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", environment)
        self.assertNotIn(b"QT_ACCESSIBILITY", environment)

    def test_tree_roles_and_names(self):
        self.assertEqual(self.app.get_name(), "sizeprobe")
        form, label1, label2, edit1, edit2, button1 = self.controls()
        shown = [(c.get_role(), c.get_name()) for c in (form, label1, label2, edit1, edit2, button1)]
        self.assertEqual(shown, [
            (Atspi.Role.FRAME, sizeprobe.CAPTION),
            (Atspi.Role.LABEL, "Имя искомого файла"),
            (Atspi.Role.LABEL, "Размер:"),
            (Atspi.Role.TEXT, "Имя искомого файла"),
            (Atspi.Role.TEXT, "Размер:"),
            (Atspi.Role.PUSH_BUTTON, "Найти"),
        ])
        self.assertIn("EditableText", a11y.interfaces(edit1))
        self.assertIn("EditableText", a11y.interfaces(edit2))

    def test_start_texts_and_focus(self):
        texts = [shown for shown, _ in self.at_start]
        self.assertEqual(texts, [None, None, "Edit1", "Edit2", None])
        focused = [Atspi.StateType.FOCUSED in states for _, states in self.at_start]
        self.assertEqual(focused, [False, False, True, False, False])

    def test_labels_are_the_fields_labels(self):
        _, label1, label2, edit1, edit2, _ = self.controls()
        for label, field in ((label1, edit1), (label2, edit2)):
            with self.subTest(label=label.get_name()):
                rel = a11y.relations(label)
                self.assertEqual([a11y.identity(t) for t in rel.get("label-for", [])], [a11y.identity(field)])
                rel = a11y.relations(field)
                self.assertEqual([a11y.identity(t) for t in rel.get("labelled-by", [])], [a11y.identity(label)])

    def test_no_access_keys(self):
        _, _, _, edit1, edit2, button1 = self.controls()
        for control in (edit1, edit2, button1):
            with self.subTest(control=control.get_name()):
                self.assertEqual([key for _, key in a11y.actions(control)], [""] * len(a11y.actions(control)))
        self.assertIn("Press", [name for name, _ in a11y.actions(button1)])

    def test_lookup_through_the_accessible_interface(self):
        _, _, _, edit1, edit2, button1 = self.controls()
        cases = [
            ("kilo.bin", "1024байт"),
            ("no such file", "1024байт"),   # a miss keeps the earlier result
            (os.path.join(self.root, "seven"), "7байт"),
            ("", "7байт"),
        ]
        for name, shown in cases:
            with self.subTest(name=name):
                a11y.set_text(edit1, name)
                self.assertEqual(a11y.text(edit1), name)
                a11y.do_action(button1, "Press")
                a11y.wait_for(lambda: a11y.text(edit2) == shown, WAIT, f"Edit2 to read {shown!r}")
        # What was set through AT-SPI is what the user sees in the field.
        a11y.set_text(edit1, "kilo.bin")
        self.assertEqual(self.session.read_field(self.window, *EDIT1), "kilo.bin")

    def test_typed_text_is_readable(self):
        _, _, _, edit1, _, _ = self.controls()
        s = self.session
        self.focus(edit1, "Edit1")
        s.key("ctrl+a", "BackSpace")
        s.type("файл")
        a11y.wait_for(lambda: a11y.text(edit1) == "файл", WAIT, "the typed text in Edit1")


if __name__ == "__main__":
    unittest.main()
