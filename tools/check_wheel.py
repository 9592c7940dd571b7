"""Checks a repaired wheel of tramwise before it is handed out.

    python tools/check_wheel.py dist/tramwise-0.16.0-cp311-cp311-manylinux_2_35_x86_64.whl

- `auditwheel show` finds it consistent with a manylinux tag (any glibc
  version; the tag found is printed) and needs no shared library from
  outside the wheel;
- it carries the module, its type stub (a stub-only package) and the
  bundled libraries;
- installed into a new virtual environment, the module loads its libraries
  from the wheel, validates the sample feed, and mypy accepts a typed script
  that uses it.
Exits non-zero with a message on the first failure.
"""
import pathlib
import re
import subprocess
import sys
import tempfile
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
TYPED_SCRIPT = ROOT / "tests" / "typing" / "uses_tramwise.py"
# Libraries the module links that the wheel must bring along.
BUNDLED = ("absl", "icu", "tbb", "fmt", "isal")

SMOKE = """
import io, json, pathlib, sys, zipfile
import tramwise
sample = pathlib.Path(sys.argv[1])
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as archive:
    for path in sorted(sample.glob("*.txt")):
        archive.write(path, path.name)
outcome = json.loads(tramwise.validate(buffer.getvalue(), 20250601))
assert list(outcome) == ["Ok"], outcome
maps = pathlib.Path("/proc/self/maps").read_text()
libraries = sorted({line.split()[-1] for line in maps.splitlines() if ".so" in line})
print("\\n".join(libraries))
"""


def fail(message):
    sys.exit(f"check_wheel: {message}")


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        fail(f"{' '.join(map(str, command))} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def check_auditwheel(wheel):
    shown = " ".join(run([sys.executable, "-m", "auditwheel", "show", str(wheel)]).split())
    tag = re.search(r'consistent with the following platform tag: "([^"]+)"', shown)
    if tag is None or not tag.group(1).startswith("manylinux"):
        fail(f"auditwheel finds no manylinux tag:\n{shown}")
    if "external shared libraries" in shown:
        fail(f"the wheel needs shared libraries from outside it:\n{shown}")
    print(f"check_wheel: auditwheel: {tag.group(1)}")


def check_contents(wheel):
    names = zipfile.ZipFile(wheel).namelist()
    wanted = {
        "module": r"tramwise\.cpython-[^/]+\.so",
        "stub package": r"tramwise-stubs/__init__\.pyi",
        "typed marker": r"tramwise-stubs/py\.typed",
    }
    for what, pattern in wanted.items():
        if not any(re.fullmatch(pattern, name) for name in names):
            fail(f"the wheel has no {what} ({pattern})")
    for library in BUNDLED:
        if not any(re.fullmatch(rf"tramwise\.libs/lib{library}[^/]*\.so[.0-9]*", name) for name in names):
            fail(f"the wheel does not bundle lib{library}")


def check_installed(wheel):
    with tempfile.TemporaryDirectory(prefix="tramwise-wheel-") as temp:
        venv = pathlib.Path(temp) / "venv"
        run([sys.executable, "-m", "venv", str(venv)])
        python = venv / "bin" / "python"
        run([python, "-m", "pip", "install", "-q", "--no-index", "--disable-pip-version-check", str(wheel)])
        # Run from the temporary folder so that nothing of the source tree is imported.
        loaded = run([python, "-c", SMOKE, str(ROOT / "examples" / "sample_feed")], cwd=temp).split()
        for library in BUNDLED:
            paths = [p for p in loaded if re.search(rf"/lib{library}[^/]*\.so", p)]
            if not paths or any("/tramwise.libs/" not in p for p in paths):
                fail(f"lib{library} is not loaded from the wheel: {paths}")
        run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--python-executable", str(python),
             str(TYPED_SCRIPT)], cwd=temp)
    print("check_wheel: installs, validates the sample feed and type-checks")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_wheel.py WHEEL")
    wheel = pathlib.Path(sys.argv[1])
    check_auditwheel(wheel)
    check_contents(wheel)
    check_installed(wheel)


if __name__ == "__main__":
    main()
