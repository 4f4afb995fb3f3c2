#!/usr/bin/env python3
"""The layout check on small trees: which include pairs it reports."""

import contextlib
import importlib.machinery
import importlib.util
import io
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[1] / "check-layout"
loader = importlib.machinery.SourceFileLoader("check_layout", str(SCRIPT))
check_layout = importlib.util.module_from_spec(importlib.util.spec_from_loader("check_layout", loader))
loader.exec_module(check_layout)


def run(files):
    """Exit status and output of the check on a tree of {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            target = pathlib.Path(root, path)
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(text)
        sys.argv = ["check-layout", root]
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = check_layout.main()
        return status, output.getvalue()


class CheckLayout(unittest.TestCase):
    def test_reports_only_folders_that_include_each_other(self):
        cases = [
            ("siblings", {
                "app/src/models/a.h": '#include <QString>\n\n#include "shared/b.h"\n',
                "app/src/shared/b.h": "",
                "app/src/shared/b.cpp": '#include "shared/b.h"\n#include "models/a.h"\n',
            }, ["app/src: models and shared include each other",
                'app/src/models/a.h:3: #include "shared/b.h"',
                'app/src/shared/b.cpp:2: #include "models/a.h"']),
            ("parent and child", {
                "app/src/services/p.cpp": '#include "services/transfer/t.h"\n',
                "app/src/services/transfer/t.h": '#include "services/p.h"\n',
                "app/src/services/p.h": "",
            }, ["app/src: services and services/transfer include each other"]),
            ("host folders", {
                "host/channel/h.cpp": '#include "window/w.h"\n',
                "host/window/w.h": '#include "channel/h.h"\n',
                "host/channel/h.h": "",
            }, ["host: channel and window include each other"]),
            ("one way", {
                "host/channel/h.cpp": '#include "base/b.h"\n#include "embedding/e.h"\n',
                "host/base/b.h": '#include <QString>\n#include "base/c.h"\n',
                "host/base/c.h": "",
                "embedding/e.h": "",
            }, []),
            # A name found beside the including file is that file, not the
            # folder of the same name at the root.
            ("own folder first", {
                "host/channel/h.cpp": '#include "window/w.h"\n',
                "host/channel/window/w.h": "",
                "host/window/w.h": '#include "channel/h.h"\n',
                "host/channel/h.h": "",
            }, []),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                status, output = run(files)
                self.assertEqual(status, 1 if expected else 0, output)
                for line in expected:
                    self.assertIn(line, output)


if __name__ == "__main__":
    unittest.main()
