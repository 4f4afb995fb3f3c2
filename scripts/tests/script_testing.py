"""What the tests of the scripts share: loading a script as a module, laying
out a small tree and running a script's main on it."""

import contextlib
import importlib.machinery
import importlib.util
import io
import pathlib
import sys

SCRIPTS = pathlib.Path(__file__).resolve().parents[1]


def load(name):
    """The script scripts/NAME (which has no .py suffix) as a module."""
    module_name = name.replace("-", "_")
    loader = importlib.machinery.SourceFileLoader(module_name, str(SCRIPTS / name))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(module_name, loader))
    loader.exec_module(module)
    return module


def write_tree(root, files):
    """Writes {relative path: text} below `root`."""
    for path, text in files.items():
        target = pathlib.Path(root, path)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text)


def run_main(module, arguments):
    """Exit status and printed output of the module's main with `arguments`."""
    sys.argv = arguments
    output = io.StringIO()
    with contextlib.redirect_stdout(output):
        status = module.main()
    return status, output.getvalue()
