#!/usr/bin/env python3
"""The layout check on small trees: which include pairs it reports."""

import tempfile
import unittest

from script_testing import load, run_main, write_tree

check_layout = load("check-layout")


def run(files):
    """Exit status and output of the check on a tree of {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        return run_main(check_layout, ["check-layout", root])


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
