# SPDX-FileCopyrightText: 2026 The window-trio developers
# SPDX-License-Identifier: MIT

"""What a user gets: `cmake --install` into a staging directory and the Debian package,
each installed program started under Xvfb with openbox; and what the Debian tools, the
AppStream validator and the REUSE linter say of them and of the sources."""

import configparser
import glob
import gzip
import json
import os
import re
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness
import processes
import xquery
from programs import DELIVERED, ICON_SIZES

SVG_NAMESPACE = "{http://www.w3.org/2000/svg}"
# A PNG's signature, then its first chunk's length and type (IHDR), then its width and height.
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_HEADER = struct.Struct(">8sI4sII")
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# Named here on top of what dpkg-shlibdeps finds: a look-up can miss a library, and the
# font is a file that no library brings. A library is known by the package that the
# installed shlibs name for it (libqt6core6 on Debian 12, libqt6core6t64 on 13).
REQUIRED_LIBRARIES = (("libQt6Widgets", "6"), ("libQt6Gui", "6"), ("libQt6Core", "6"))
REQUIRED_DEPENDENCIES = ("fonts-liberation2",)
# Qt loads the SVG plugins that draw an icon theme's scalable icons, which no library
# brings either; which package holds them differs between the releases.
SVG_PLUGINS = ("qt6/plugins/iconengines/libqsvgicon.so", "qt6/plugins/imageformats/libqsvg.so")
RECOMMENDED = ("qt6-translations-l10n",)
PACKAGE = "window-trio"
DOCS = {"share/doc/window-trio/copyright", "share/doc/window-trio/changelog.gz"}
# lintian --pedantic --display-info: the tags that stand, each for its reason (README).
# The fortify check looks for calls to the checked libc functions; every call the
# programs make either has a size the compiler proved, or writes through a pointer
# whose object size it cannot know, so none is left to check at run time.
STANDING_LINTIAN_TAGS = {"I: window-trio: hardening-no-fortify-functions [usr/bin/placekeeper]"}
# Where the AppStream validator finds fault with the metainfo (and it may only for what
# STANDING_APPSTREAM allows), lintian reports that it did.
APPSTREAM_LINTIAN_TAG = ('W: window-trio: appstream-metadata-validation-failed '
                         'Problems reported by "appstreamcli validate-tree".')
# What the AppStream validator may say of the metainfo, by severity, each for its reason
# (README): the project has no homepage to name, which AppStream 1.0 asks for; and the
# developer is given in both forms, each of which one of the releases' validators (0.16,
# 1.0) does not read.
STANDING_APPSTREAM = {"W": {"url-homepage-missing"},
                      "I": {"unknown-tag developer", "developer-name-tag-deprecated"}}
# One message of the validator's: severity, component, line, tag with its arguments.
APPSTREAM_MESSAGE = re.compile(r"^\s*([EWIP]): (\S+):(\S+): (.+?)\s*$", re.MULTILINE)


def tool(name):
    path = os.environ.get(name)
    if not path:
        raise processes.Error(f"set {name}")
    return path


def run(*argv, cwd=None):
    proc = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if proc.returncode != 0:
        raise processes.Error(f"{argv} failed ({proc.returncode}):\n{proc.stdout.decode(errors='replace')}"
                              f"{proc.stderr.decode(errors='replace')}")
    return proc.stdout.decode(errors="replace")


def hardening_check():
    """hardening-check less what no program built here can have. Debian's C start files
    (12 and 13) carry no control-flow protection marking, so no program linked with them
    gets it, whatever it was compiled with. Fortification is read from the compile
    commands instead (see above). Branch protection is arm64's; a hardening-check that
    knows it asks for it on every architecture."""
    argv = ["hardening-check", "--nocfprotection", "--nofortify"]
    usage = subprocess.run(["hardening-check", "--help"], capture_output=True, text=True).stdout
    if run("dpkg", "--print-architecture").strip() != "arm64" and "--nobranchprotection" in usage:
        argv.append("--nobranchprotection")
    return argv


def shlibs_package(library, soversion):
    """The package that the installed shlibs files name for a library, as dpkg-shlibdeps
    reads them."""
    for path in sorted(glob.glob("/var/lib/dpkg/info/*.shlibs")):
        with open(path, encoding="utf-8") as f:
            for line in f:
                # "[type:] library soversion dependencies"; a typed line is for udebs.
                words = line.split()
                if words[:2] == [library, soversion] and len(words) > 2:
                    return words[2]
    raise processes.Error(f"no installed shlibs file names {library} {soversion}")


def owner(path):
    """(package, installed version) of the one package that holds */path."""
    out = run("dpkg-query", "-S", f"*/{path}")
    packages = {line.split(":")[0] for line in out.splitlines() if not line.startswith(("diversion", "local"))}
    if len(packages) != 1:
        raise processes.Error(f"{path} is in {packages}, not one package")
    (package,) = packages
    return package, run("dpkg-query", "-W", "-f", "${Version}", package)


def relations(field):
    """A Depends field as its groups, each [(package, operator or None, version or None)]."""
    groups = []
    for group in field.split(","):
        alternatives = []
        for alternative in group.split("|"):
            match = re.fullmatch(r"\s*([^\s(]+)\s*(?:\(\s*(<<|<=|=|>=|>>)\s*([^\s)]+)\s*\))?\s*", alternative)
            if not match:
                raise processes.Error(f"no relation: {alternative!r}")
            alternatives.append(match.groups())
        groups.append(alternatives)
    return groups


def satisfies(relation, package, version):
    name, operator, wanted = relation
    if name.split(":")[0] != package:
        return False
    return operator is None or subprocess.run(["dpkg", "--compare-versions", version, operator, wanted]).returncode == 0


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def fixed_icon(program, side):
    """Where the icon theme looks for the program's icon drawn at side × side."""
    return f"share/icons/hicolor/{side}x{side}/apps/{program}.png"


def expected_files(programs):
    files = set(DOCS)
    for program, _, appstream_id in programs:
        files |= {f"bin/{program}", f"share/applications/{program}.desktop",
                  f"share/icons/hicolor/scalable/apps/{program}.svg", f"share/man/man1/{program}.1.gz",
                  f"share/metainfo/{appstream_id}.metainfo.xml"}
        files |= {fixed_icon(program, side) for side in ICON_SIZES}
    return files


def licence():
    """(copyright holder, text) of the project's LICENSE."""
    with open(os.path.join(tool("SOURCE_DIR"), "LICENSE"), encoding="utf-8") as f:
        match = re.fullmatch(r"MIT License\n\nCopyright \(c\) ([^\n]+)\n\n(.*?)\n*", f.read(), re.DOTALL)
    return match.group(1), match.group(2)


class Checks:
    """What every installed tree must hold, whoever installed it."""

    def check_tree(self, prefix, programs):
        self.assertEqual(files_under(prefix), expected_files(programs))
        for program, _, appstream_id in programs:
            with self.subTest(program=program):
                self.assertTrue(os.access(os.path.join(prefix, "bin", program), os.X_OK))
                self.check_entry(os.path.join(prefix, "share/applications", f"{program}.desktop"), program)
                self.check_icon(os.path.join(prefix, "share/icons/hicolor/scalable/apps", f"{program}.svg"))
                for side in ICON_SIZES:
                    self.check_fixed_icon(os.path.join(prefix, fixed_icon(program, side)), side)
                self.check_metainfo(os.path.join(prefix, "share/metainfo", f"{appstream_id}.metainfo.xml"),
                                    program, appstream_id)
                self.check_manual(os.path.join(prefix, "share/man/man1", f"{program}.1.gz"), program)
        self.check_copyright(os.path.join(prefix, "share/doc", PACKAGE, "copyright"))
        # Across the tree: each metainfo file against its desktop entry and icon.
        self.check_appstream(["appstreamcli", "validate-tree", "--pedantic", "--no-net", os.path.dirname(prefix)])

    def check_appstream(self, argv):
        """The validator says nothing beyond its verdict and what STANDING_APPSTREAM
        allows, and fails exactly when one of those is a warning; whether it did."""
        proc = subprocess.run(argv, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(proc.stderr, "", argv)
        messages = APPSTREAM_MESSAGE.findall(proc.stdout)
        unexpected = [m for m in messages if m[3] not in STANDING_APPSTREAM.get(m[0], set())]
        self.assertEqual(unexpected, [], f"{argv}:\n{proc.stdout}")
        warned = any(severity in "EW" for severity, _, _, _ in messages)
        self.assertEqual(proc.returncode, 3 if warned else 0, f"{argv}:\n{proc.stdout}")
        return warned

    def check_metainfo(self, path, program, appstream_id):
        self.check_appstream(["appstreamcli", "validate", "--pedantic", "--no-net", path])
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), appstream_id)
        launchable = component.find("launchable")
        self.assertEqual((launchable.get("type"), launchable.text), ("desktop-id", f"{program}.desktop"))
        self.assertEqual(component.find("provides").findtext("binary"), program)
        self.assertEqual((component.findtext("metadata_license"), component.findtext("project_license")),
                         ("MIT", "MIT"))
        self.assertIsNotNone(component.find("content_rating"))
        self.assertTrue(component.find("description").findall("p"))
        for key in ("name", "summary"):
            texts = {element.get(XML_LANG): element.text for element in component.findall(key)}
            self.assertTrue(texts[None].isascii(), f"{key} in English")
            self.assertRegex(texts["ru"], "[а-яА-ЯёЁ]", f"{key} in Russian")

    def check_manual(self, path, program):
        with gzip.open(path, "rt", encoding="utf-8") as f:
            page = f.read()
        self.assertRegex(page, rf"(?m)^\.TH {program.upper()} 1 ", "section 1")
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES", '"EXIT STATUS"'):
            self.assertRegex(page, rf"(?m)^\.SH {section}$")
        # groff reads it without a word to say.
        proc = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", path], capture_output=True, text=True,
                              env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))

    def check_copyright(self, path):
        """Debian's machine-readable copyright file, made from LICENSE."""
        holder, text = licence()
        with open(path, encoding="utf-8") as f:
            paragraphs = f.read().split("\n\n")
        self.assertEqual(paragraphs[0].splitlines()[0],
                         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = paragraphs[1].splitlines()
        self.assertEqual(files[:3], ["Files: *", f"Copyright: {holder}", "License: MIT"])
        body = "\n".join("" if line == " ." else line[1:] for line in files[3:])
        self.assertEqual(body, text)

    def check_entry(self, path, program):
        proc = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        self.assertEqual((proc.returncode, proc.stdout + proc.stderr), (0, ""), path)
        parser = configparser.RawConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(path, encoding="utf-8")
        entry = parser["Desktop Entry"]
        self.assertEqual(entry["Type"], "Application")
        # Started with no arguments, and found by name on the PATH and in the icon theme.
        self.assertEqual(entry["Exec"], program)
        self.assertEqual(entry["Icon"], program)
        self.assertIn("Utility", entry["Categories"].split(";"))
        for key in ("Name", "Comment"):
            self.assertTrue(entry[key].isascii(), f"{key} in English")
            self.assertRegex(entry[f"{key}[ru]"], "[а-яА-ЯёЁ]", f"{key} in Russian")

    def check_icon(self, path):
        root = ElementTree.parse(path).getroot()
        self.assertEqual(root.tag, f"{SVG_NAMESPACE}svg")
        self.assertTrue(root.get("viewBox"), "a scalable icon has a view box")

    def check_fixed_icon(self, path, side):
        with open(path, "rb") as f:
            signature, _, chunk, width, height = PNG_HEADER.unpack(f.read(PNG_HEADER.size))
        self.assertEqual((signature, chunk), (PNG_SIGNATURE, b"IHDR"), path)
        self.assertEqual((width, height), (side, side), path)

    def check_windows(self, bindir, programs):
        # The icon theme searched as on a desktop that installed this tree.
        share = os.path.join(os.path.dirname(bindir), "share")
        with harness.Session(wm="openbox") as session:
            for program, title, _ in programs:
                with self.subTest(program=program):
                    cwd = tempfile.mkdtemp(dir=session.tmp.name)
                    proc = session.start(os.path.join(bindir, program), cwd=cwd,
                                         extra_env={"XDG_DATA_DIRS": f"{share}:/usr/share"})
                    window = session.wait_window(title, pid=proc.pid)
                    self.assertIn("Map State: IsViewable", session.info(window))
                    # The theme's icon, at the sizes of the build tree's compiled-in one.
                    icon_sizes = lambda: {w for w, _ in session.window_icons(window)}
                    processes.wait_for(icon_sizes, xquery.WINDOW_TIMEOUT, f"the icon of {program}")
                    self.assertEqual(icon_sizes(), ICON_SIZES)
                    session.end(proc)


class Install(Checks, unittest.TestCase):
    def test_staging_directory_holds_programs_entries_and_icons(self):
        programs = DELIVERED
        with tempfile.TemporaryDirectory(prefix="stage-") as stage:
            prefix = os.path.join(stage, "usr")
            run(tool("CMAKE_COMMAND"), "--install", tool("BUILD_DIR"), "--prefix", prefix)
            self.check_tree(prefix, programs)
            self.check_windows(os.path.join(prefix, "bin"), programs)


class Package(Checks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = DELIVERED
        cls.out = tempfile.TemporaryDirectory(prefix="package-")
        build = tool("BUILD_DIR")
        run(tool("CPACK_COMMAND"), "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
            "-B", cls.out.name, cwd=build)
        debs = [name for name in os.listdir(cls.out.name) if name.endswith(".deb")]
        if len(debs) != 1:
            raise processes.Error(f"cpack made {debs}, not one package")
        cls.deb = os.path.join(cls.out.name, debs[0])

    @classmethod
    def tearDownClass(cls):
        cls.out.cleanup()

    def field(self, name):
        return run("dpkg-deb", "--field", self.deb, name).strip()

    def test_depends_on_the_run_time_libraries_and_the_font(self):
        depends = {alternative[0] for group in relations(self.field("Depends")) for alternative in group}
        for package in REQUIRED_DEPENDENCIES + tuple(shlibs_package(*library) for library in REQUIRED_LIBRARIES):
            self.assertIn(package, depends)
        self.assertEqual(tuple(r.strip() for r in self.field("Recommends").split(",")), RECOMMENDED)

    def test_depends_on_what_draws_the_icons_here(self):
        # One package holds both plugins, and some group of the Depends takes it as it is
        # installed here.
        (holder,) = {owner(path) for path in SVG_PLUGINS}
        groups = relations(self.field("Depends"))
        self.assertTrue(any(satisfies(relation, *holder) for group in groups for relation in group),
                        f"{holder} in {self.field('Depends')}")

    def test_lintian_finds_nothing_new(self):
        out = run("lintian", "--pedantic", "--display-info", "--no-tag-display-limit", self.deb)
        tags = {line for line in out.splitlines() if re.match(r"[EWIPX]: ", line)}
        standing = set(STANDING_LINTIAN_TAGS)
        with tempfile.TemporaryDirectory(prefix="root-") as root:
            run("dpkg-deb", "-x", self.deb, root)
            if self.check_appstream(["appstreamcli", "validate-tree", "--pedantic", "--no-net", root]):
                standing.add(APPSTREAM_LINTIAN_TAG)
        self.assertEqual(tags - standing, set(), out)

    def test_programs_are_hardened(self):
        with tempfile.TemporaryDirectory(prefix="root-") as root:
            run("dpkg-deb", "-x", self.deb, root)
            for program, _, _ in self.programs:
                with self.subTest(program=program):
                    run(*hardening_check(), os.path.join(root, "usr", "bin", program))

    def test_every_object_of_the_programs_is_compiled_fortified(self):
        with open(os.path.join(tool("BUILD_DIR"), "compile_commands.json"), encoding="utf-8") as f:
            commands = json.load(f)
        # Each library of the platform layer, each program's module and each executable.
        layer = os.path.join(tool("SOURCE_DIR"), "platform")
        libraries = [name for name in os.listdir(layer) if os.path.isdir(os.path.join(layer, name))]
        self.assertTrue(libraries)
        targets = [f"/platform_{name}.dir/" for name in libraries] + [
            f"/{p}{suffix}.dir/" for p, _, _ in self.programs for suffix in ("", "_module")]
        for target in targets:
            with self.subTest(target=target):
                ours = [c["command"] for c in commands if target in c["command"]]
                self.assertTrue(ours)
                for command in ours:
                    self.assertRegex(command, r"-D_FORTIFY_SOURCE=[23]\b")
                    self.assertRegex(command, r"-fstack-protector-strong\b")

    def test_installs_here_without_anything_more(self):
        # A simulated install: apt resolves the dependencies against this machine and
        # changes nothing.
        out = run("apt-get", "install", "--simulate", "--no-install-recommends", self.deb)
        package = self.field("Package")
        self.assertEqual(re.findall(r"^Inst (\S+)", out, re.MULTILINE), [package], out)

    def test_installed_programs_show_their_windows(self):
        with tempfile.TemporaryDirectory(prefix="root-") as root:
            run("dpkg-deb", "-x", self.deb, root)
            self.check_tree(os.path.join(root, "usr"), self.programs)
            self.check_windows(os.path.join(root, "usr", "bin"), self.programs)


class Licence(unittest.TestCase):
    def test_sources_follow_reuse(self):
        proc = subprocess.run(["reuse", "--root", tool("SOURCE_DIR"), "lint"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)


if __name__ == "__main__":
    unittest.main()
