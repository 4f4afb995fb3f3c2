#!/usr/bin/env python3
"""`make run` without a desktop session: it says so, and how to start it,
before it installs or builds anything."""

import os
import pathlib
import subprocess
import tempfile
import unittest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


class RunWithoutDisplay(unittest.TestCase):
    def test_says_so_before_installing_or_building(self):
        with tempfile.TemporaryDirectory() as root:
            # What installing and building would run first notes being run
            # and fails, so that a regression neither installs nor builds.
            tools = pathlib.Path(root, "tools")
            tools.mkdir()
            ran_tools = pathlib.Path(root, "ran")
            for name in ("dpkg-query", "apt-get", "sudo", "cmake"):
                stub = tools / name
                stub.write_text(f"#!/bin/sh\necho {name} >> '{ran_tools}'\nexit 1\n")
                stub.chmod(0o755)
            environment = {name: value for name, value in os.environ.items()
                           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                           "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
            environment["PATH"] = f"{tools}:{environment.get('PATH', '/usr/bin:/bin')}"
            build = pathlib.Path(root, "build")
            ran = subprocess.run(["make", "-C", str(REPOSITORY), "run", f"BUILD={build}"],
                                 env=environment, capture_output=True, text=True, timeout=120)
            self.assertNotEqual(ran.returncode, 0)
            self.assertIn("Kestrovane needs a desktop session", ran.stderr)
            self.assertIn("xvfb-run make run", ran.stderr)
            self.assertFalse(ran_tools.exists(), ran_tools.exists() and ran_tools.read_text())
            self.assertFalse(build.exists(), "the build was configured")


if __name__ == "__main__":
    unittest.main()
