#!/usr/bin/env python3
"""The bare task check on a small tree: which calls it reports."""

import json
import pathlib
import tempfile
import unittest

from script_testing import load, run_main, write_tree

check_tasks = load("check-tasks")

# A stand-in for QCoro's task: the check knows it by its name and its
# destructor, which makes a dropped one a temporary of its statement.
TASK = """#pragma once
namespace QCoro {
template <class T> class Task { public: Task(); Task(Task&&); ~Task(); };
}
"""

HELPER = """#pragma once
#include "qcoro/qcorotask.h"
template <class T> QCoro::Task<void> logFailure(QCoro::Task<T> task);
template <class T> void startLogged(QCoro::Task<T> task) { logFailure(static_cast<QCoro::Task<T>&&>(task)); }
"""

SOURCE = """#include "qcoro/qcorotask.h"
#include "controllers/logged_task.h"
QCoro::Task<void> save();
QCoro::Task<bool> pass();
void start();
struct Timer { void start(); };
QCoro::Task<void> relay() { return save(); }
void calls(bool ready, Timer& timer) {
  save();
  if (ready) pass();
  auto later = [] { save(); };
  QCoro::Task<void> kept = save();
  startLogged(save());
  start();
  timer.start();
  for (int i = 0; i < 2; ++i) save();
}
"""


def run(files):
    """Exit status and output of the check on a tree of {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        build = pathlib.Path(root, "build")
        build.mkdir()
        commands = [{"directory": str(build), "file": str(pathlib.Path(root, path)),
                     "arguments": ["clang++", "-std=c++20", "-I", str(pathlib.Path(root, "include")),
                                   "-I", str(pathlib.Path(root, "app/src")), "-c", str(pathlib.Path(root, path))]}
                    for path in files if path.endswith(".cpp")]
        (build / "compile_commands.json").write_text(json.dumps(commands))
        return run_main(check_tasks, ["check-tasks", str(build), root])


class CheckTasks(unittest.TestCase):
    def test_reports_tasks_whose_result_is_dropped(self):
        status, output = run({
            "include/qcoro/qcorotask.h": TASK,
            "app/src/controllers/logged_task.h": HELPER,
            "app/src/controllers/calls.cpp": SOURCE,
        })
        self.assertEqual(status, 1, output)
        reported = [line.split(": ", 1)[0] for line in output.splitlines() if line.startswith("app/")]
        self.assertEqual(reported, [f"app/src/controllers/calls.cpp:{n}" for n in (9, 10, 11, 16)], output)

    def test_passes_what_is_started_through_the_helper_and_checks_only_its_scope(self):
        status, output = run({
            "include/qcoro/qcorotask.h": TASK,
            "app/src/controllers/logged_task.h": HELPER,
            "app/src/controllers/calls.cpp": '#include "controllers/logged_task.h"\n'
                                             "QCoro::Task<void> save();\nvoid f() { startLogged(save()); }\n",
            "app/src/services/other.cpp": '#include "qcoro/qcorotask.h"\nQCoro::Task<void> save();\n'
                                          "void f() { save(); }\n",
        })
        self.assertEqual(status, 0, output)

    def test_a_source_that_does_not_parse_fails(self):
        status, output = run({
            "include/qcoro/qcorotask.h": TASK,
            "app/src/controllers/broken.cpp": "void f() { undeclared(); }\n",
        })
        self.assertEqual(status, 1, output)
        self.assertIn("app/src/controllers/broken.cpp could not be parsed", output)


if __name__ == "__main__":
    unittest.main()
