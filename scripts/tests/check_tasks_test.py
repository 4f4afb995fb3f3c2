#!/usr/bin/env python3
"""The bare task check on a small tree: which calls it reports."""

import contextlib
import importlib.machinery
import importlib.util
import io
import json
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[1] / "check-tasks"
loader = importlib.machinery.SourceFileLoader("check_tasks", str(SCRIPT))
check_tasks = importlib.util.module_from_spec(importlib.util.spec_from_loader("check_tasks", loader))
loader.exec_module(check_tasks)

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
        for path, text in files.items():
            target = pathlib.Path(root, path)
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(text)
        build = pathlib.Path(root, "build")
        build.mkdir()
        commands = [{"directory": str(build), "file": str(pathlib.Path(root, path)),
                     "arguments": ["clang++", "-std=c++20", "-I", str(pathlib.Path(root, "include")),
                                   "-I", str(pathlib.Path(root, "app/src")), "-c", str(pathlib.Path(root, path))]}
                    for path in files if path.endswith(".cpp")]
        (build / "compile_commands.json").write_text(json.dumps(commands))
        sys.argv = ["check-tasks", str(build), root]
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = check_tasks.main()
        return status, output.getvalue()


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
