# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT

"""The programs on a desktop: each window carries its program's icon, from the icon
theme by name or, where the theme has none, the one compiled in; and Qt's own texts
follow the user's language while the programs' own texts stay as they are."""

import os
import re
import shutil
import subprocess
import unittest

import a11y
import harness
import processes
import xquery
from a11y import Atspi
from programs import ICON_SIZES, huepicker, placekeeper, sizeprobe

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "icons")
PROGRAMS = {"sizeprobe": sizeprobe.CAPTION, "huepicker": huepicker.CAPTION, "placekeeper": placekeeper.CAPTION}
# The compiled-in icon is drawn by librsvg in the build, as the test draws it; a theme's SVG
# Qt draws with its own renderer: the same picture then differs by up to 6 levels of 255 on
# average (at 16 pixels), another program's by 55 or more.
SAME_IMAGE = 10.0
OTHER_IMAGE = 30.0
# What draws SVG in Qt: the library and its plugins. The compiled-in icon, drawn at the
# window's sizes by the build, needs none of them.
SVG_LIBRARY = re.compile(r"/libQt6Svg\.so|/libqsvg[^/]*\.so$")
RUSSIAN = {"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"}


def rendered(svg, size):
    """The SVG drawn at size × size, as [(a, r, g, b)]."""
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), svg], check=True,
                         capture_output=True).stdout
    # /usr/bin/convert: ImageMagick itself, whatever else is on the PATH.
    raw = subprocess.run(["/usr/bin/convert", "png:-", "-depth", "8", "rgba:-"], input=png, check=True,
                         capture_output=True).stdout
    return [(raw[i + 3], raw[i], raw[i + 1], raw[i + 2]) for i in range(0, len(raw), 4)]


def mapped_files(pid):
    """The paths of the files mapped into the process."""
    with open(f"/proc/{pid}/maps", encoding="utf-8") as f:
        # Address, permissions, offset, device, inode, then the path, where there is one.
        return {fields[5] for fields in (line.split(maxsplit=5) for line in f) if len(fields) == 6}


def difference(one, other):
    """Mean difference per channel, colours weighed by their opacity."""
    def premultiplied(pixel):
        a, r, g, b = pixel
        return (a, r * a / 255, g * a / 255, b * a / 255)
    total = sum(abs(x - y) for p, q in zip(one, other) for x, y in zip(premultiplied(p), premultiplied(q)))
    return total / (4 * len(one))


class Icon(unittest.TestCase):
    def shown_icons(self, session, program, svg, extra_env=None):
        """The window's icon once it is `svg`'s picture, or as it is when that never comes,
        and the files then mapped into the program."""
        proc = session.start(harness.program(program), cwd=session.home, extra_env=extra_env)
        window = session.wait_window(PROGRAMS[program], pid=proc.pid)
        pictures = {}

        def drawn():
            # The icon follows the first paint of the window; until then openbox may show a
            # default of its own.
            icons = session.window_icons(window)
            for width, _ in icons:
                pictures.setdefault(width, rendered(svg, width))
            return icons if icons and all(difference(pixels, pictures[width]) < SAME_IMAGE
                                          for (width, _), pixels in icons.items()) else None
        try:
            icons = processes.wait_for(drawn, xquery.WINDOW_TIMEOUT, f"the icon of {program}")
        except processes.Error:
            icons = session.window_icons(window)
        files = mapped_files(proc.pid)
        session.end(proc)
        return icons, files

    def assertShows(self, icons, svg, others):
        self.assertTrue(icons)
        for (width, height), pixels in icons.items():
            with self.subTest(size=width):
                self.assertEqual(width, height)
                self.assertLess(difference(pixels, rendered(svg, width)), SAME_IMAGE)
                for other in others:
                    self.assertGreater(difference(pixels, rendered(other, width)), OTHER_IMAGE, other)

    def test_each_window_shows_its_programs_icon(self):
        with harness.Session(wm="openbox") as session:
            for program in PROGRAMS:
                with self.subTest(program=program):
                    svg = os.path.join(ICONS, f"{program}.svg")
                    icons, files = self.shown_icons(session, program, svg)
                    # At the sizes a panel and a task switcher ask for.
                    self.assertEqual({w for w, _ in icons}, ICON_SIZES)
                    self.assertShows(icons, svg,
                                     [os.path.join(ICONS, f"{p}.svg") for p in PROGRAMS if p != program])
                    self.assertEqual({f for f in files if SVG_LIBRARY.search(f)}, set())

    def test_the_themes_icon_wins(self):
        with harness.Session(wm="openbox") as session:
            # A theme that draws sizeprobe with huepicker's picture.
            share = os.path.join(session.tmp.name, "share")
            apps = os.path.join(share, "icons", "hicolor", "scalable", "apps")
            os.makedirs(apps)
            shutil.copy(os.path.join(ICONS, "huepicker.svg"), os.path.join(apps, "sizeprobe.svg"))
            drawn = os.path.join(ICONS, "huepicker.svg")
            icons, _ = self.shown_icons(session, "sizeprobe", drawn, extra_env={"XDG_DATA_DIRS": f"{share}:/usr/share"})
            self.assertEqual({w for w, _ in icons}, ICON_SIZES)
            self.assertShows(icons, drawn, [os.path.join(ICONS, "sizeprobe.svg")])


class TranslationLookup(unittest.TestCase):
    """Which translation files a program looks for on its way to its window, as strace
    sees it: none in an English or C session."""

    def looked_up(self, extra_env):
        with harness.Session(wm="openbox") as session:
            log = os.path.join(session.tmp.name, "strace.log")
            proc = session.spawn(["strace", "-f", "-qq", "-e", "trace=%file", "-o", log,
                                  harness.program("sizeprobe")], cwd=session.home, extra_env=extra_env)
            window = session.wait_window(sizeprobe.CAPTION)
            session.request_close(window)
            session.wait_exit(proc)
            with open(log, encoding="utf-8", errors="replace") as f:
                return set(re.findall(r'"[^"]*/(qtbase[^"/]*)"', f.read()))

    def test_english_and_c_sessions_look_for_none(self):
        for env in ({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}, {"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8"}):
            with self.subTest(env=env):
                self.assertEqual(self.looked_up(env), set())

    def test_russian_session_reads_qtbase_ru(self):
        self.assertIn("qtbase_ru.qm", self.looked_up(RUSSIAN))


class FieldMenu(a11y.ProgramTest):
    """The context menu of sizeprobe's name field, as a screen reader reads it."""

    program = "sizeprobe"
    caption = sizeprobe.CAPTION

    def menu_entries(self):
        """The entries of the field's context menu. A popup is no child of the
        application in the tree; a screen reader meets it when one of its entries takes
        the focus."""
        focused = []

        def on_focus(event):
            if event.detail1 and event.source.get_role() == Atspi.Role.MENU_ITEM:
                focused.append(event.source)
        listener = Atspi.EventListener.new(on_focus)
        listener.register("object:state-changed:focused")
        try:
            windows = set(self.session.windows(pid=self.proc.pid))
            self.session.click(self.window, *sizeprobe.EDIT1, button=3)
            menu = processes.wait_for(lambda: set(self.session.windows(pid=self.proc.pid)) - windows,
                                      xquery.WINDOW_TIMEOUT, "the field's context menu")
            self.session.key("Down")
            a11y.wait_for(lambda: focused, a11y.FOCUS_TIMEOUT, "an entry of the menu to take the focus")
            entries = [child.get_name() for child in a11y.children(focused[0].get_parent())
                       if child.get_role() == Atspi.Role.MENU_ITEM]
            self.session.key("Escape")
            self.session.wait_gone(menu.pop())
        finally:
            listener.deregister("object:state-changed:focused")
        # An entry's name ends in its shortcut, after a tab.
        return [name.split("\t")[0] for name in entries]

    def own_texts(self):
        (form,) = a11y.children(self.app)
        return form.get_name(), [(c.get_role(), c.get_name()) for c in a11y.children(form)]


# Roles by value: their names are at-spi's wording, which changes ("push button" became
# "button" in 2.56).
OWN_TEXTS = (sizeprobe.CAPTION, [(Atspi.Role.LABEL, "Имя искомого файла"), (Atspi.Role.LABEL, "Размер:"),
                                   (Atspi.Role.TEXT, "Имя искомого файла"), (Atspi.Role.TEXT, "Размер:"),
                                   (Atspi.Role.PUSH_BUTTON, "Найти")])


class EnglishMenu(FieldMenu):
    def test_menu_in_english(self):
        self.assertEqual(self.menu_entries(), ["Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"])

    def test_own_texts_as_designed(self):
        self.assertEqual(self.own_texts(), OWN_TEXTS)


class RussianMenu(FieldMenu):
    environment = RUSSIAN

    def test_menu_in_russian(self):
        self.assertEqual(self.menu_entries(), ["Отменить действие", "Повторить действие", "Вырезать",
                                               "Копировать", "Вставить", "Удалить", "Выделить всё"])

    def test_own_texts_as_designed(self):
        self.assertEqual(self.own_texts(), OWN_TEXTS)


if __name__ == "__main__":
    unittest.main()
