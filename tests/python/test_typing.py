"""The type stub agrees with the module, and mypy uses it."""
import ast
import inspect
import os
import subprocess
import sys

import pytest

import tramwise
from conftest import SOURCE_DIR

STUB_DIR = SOURCE_DIR / "src" / "python"
TYPED_SCRIPT = SOURCE_DIR / "tests" / "typing" / "uses_tramwise.py"


def stub_tree():
    return ast.parse((STUB_DIR / "tramwise.pyi").read_text(encoding="utf-8"))


def stub_definitions():
    names = {}
    for node in stub_tree().body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
    return names


def test_stub_names_are_the_public_names_of_the_module():
    public = {name for name in vars(tramwise)
              if not name.startswith("_") or name == "__version__"}
    assert set(stub_definitions()) == public
    internal_error = stub_definitions()["InternalError"]
    assert [ast.unparse(base) for base in internal_error.bases] == ["BaseException"]


def test_stub_signature_matches_the_function():
    function = stub_definitions()["validate"]
    arguments = function.args
    assert not (arguments.posonlyargs or arguments.kwonlyargs or arguments.vararg or arguments.kwarg)
    defaults = [inspect.Parameter.empty] * (len(arguments.args) - len(arguments.defaults)) + \
        [ast.literal_eval(d) for d in arguments.defaults]
    stub = [(a.arg, default) for a, default in zip(arguments.args, defaults)]
    actual = [(p.name, p.default) for p in inspect.signature(tramwise.validate).parameters.values()]
    assert stub == actual
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
               for p in inspect.signature(tramwise.validate).parameters.values())
    assert ast.unparse(function.returns) == "str"


MISUSE = """
import tramwise
tramwise.validate("feed.zip", 0)
tramwise.validate(b"", "20250601")
tramwise.validate(b"", 0, lang=None)
result: bytes = tramwise.validate(b"", 0)
tramwise.validate(b"", 0, config="{}")
"""


def run_mypy(path, tmp_path):
    env = dict(os.environ, MYPYPATH=str(STUB_DIR))
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--cache-dir",
         str(tmp_path / "mypy-cache"), str(path)],
        capture_output=True, text=True, env=env, cwd=tmp_path)


def test_mypy_accepts_typed_use_and_rejects_misuse(tmp_path):
    pytest.importorskip("mypy")
    accepted = run_mypy(TYPED_SCRIPT, tmp_path)
    assert accepted.returncode == 0, accepted.stdout + accepted.stderr

    misuse = tmp_path / "misuse.py"
    misuse.write_text(MISUSE)
    rejected = run_mypy(misuse, tmp_path)
    lines_with_errors = sorted({int(line.split(":")[1]) for line in rejected.stdout.splitlines()
                                if ": error:" in line})
    assert lines_with_errors == [3, 4, 5, 6, 7], rejected.stdout
