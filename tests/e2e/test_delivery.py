"""What a user gets: `cmake --install` into a staging directory and the Debian package,
each installed program started under Xvfb with openbox."""

import configparser
import json
import os
import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness

SVG_NAMESPACE = "{http://www.w3.org/2000/svg}"
# Named here on top of what dpkg-shlibdeps finds: a look-up can miss a library, and the
# font is a file that no library brings.
REQUIRED_DEPENDENCIES = ("libqt6widgets6", "libqt6gui6", "libqt6core6", "fonts-liberation2")


def manifest():
    """[(program, window title)] of every delivered program, as the build lists them."""
    path = os.environ.get("DELIVERY_MANIFEST")
    if not path:
        raise harness.Error("set DELIVERY_MANIFEST to the build's delivery.json")
    with open(path, encoding="utf-8") as f:
        return [(p["name"], p["title"]) for p in json.load(f)["programs"]]


def tool(name):
    path = os.environ.get(name)
    if not path:
        raise harness.Error(f"set {name}")
    return path


def run(*argv, cwd=None):
    proc = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if proc.returncode != 0:
        raise harness.Error(f"{argv} failed ({proc.returncode}):\n{proc.stdout.decode(errors='replace')}"
                            f"{proc.stderr.decode(errors='replace')}")
    return proc.stdout.decode(errors="replace")


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def expected_files(programs):
    files = set()
    for program, _ in programs:
        files |= {f"bin/{program}", f"share/applications/{program}.desktop",
                  f"share/icons/hicolor/scalable/apps/{program}.svg"}
    return files


class Checks:
    """What every installed tree must hold, whoever installed it."""

    def check_tree(self, prefix, programs):
        self.assertEqual(files_under(prefix), expected_files(programs))
        for program, _ in programs:
            with self.subTest(program=program):
                self.assertTrue(os.access(os.path.join(prefix, "bin", program), os.X_OK))
                self.check_entry(os.path.join(prefix, "share/applications", f"{program}.desktop"), program)
                self.check_icon(os.path.join(prefix, "share/icons/hicolor/scalable/apps", f"{program}.svg"))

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

    def check_windows(self, bindir, programs):
        with harness.Session(wm="openbox") as session:
            for program, title in programs:
                with self.subTest(program=program):
                    cwd = tempfile.mkdtemp(dir=session.tmp.name)
                    proc = session.start(os.path.join(bindir, program), cwd=cwd)
                    window = session.wait_window(title, pid=proc.pid)
                    self.assertIn("Map State: IsViewable", session.info(window))
                    session.end(proc)


class Install(Checks, unittest.TestCase):
    def test_staging_directory_holds_programs_entries_and_icons(self):
        programs = manifest()
        with tempfile.TemporaryDirectory(prefix="stage-") as stage:
            prefix = os.path.join(stage, "usr")
            run(tool("CMAKE_COMMAND"), "--install", tool("BUILD_DIR"), "--prefix", prefix)
            self.check_tree(prefix, programs)
            self.check_windows(os.path.join(prefix, "bin"), programs)


class Package(Checks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = manifest()
        cls.out = tempfile.TemporaryDirectory(prefix="package-")
        build = tool("BUILD_DIR")
        run(tool("CPACK_COMMAND"), "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
            "-B", cls.out.name, cwd=build)
        debs = [name for name in os.listdir(cls.out.name) if name.endswith(".deb")]
        if len(debs) != 1:
            raise harness.Error(f"cpack made {debs}, not one package")
        cls.deb = os.path.join(cls.out.name, debs[0])

    @classmethod
    def tearDownClass(cls):
        cls.out.cleanup()

    def field(self, name):
        return run("dpkg-deb", "--field", self.deb, name).strip()

    def test_depends_on_the_run_time_libraries_and_the_font(self):
        depends = {re.split(r"[\s(]", d.strip())[0] for d in self.field("Depends").split(",")}
        for package in REQUIRED_DEPENDENCIES:
            self.assertIn(package, depends)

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


if __name__ == "__main__":
    unittest.main()
