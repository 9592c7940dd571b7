"""Shared helpers: build small feed archives in memory and run tramwise on them.

    from conftest import k2_findings, make_feed, sample_files, validate_json

    feed = make_feed({"stops.txt": "stop_id\nS1\n"}, folder="gtfs")
    result = validate_json(feed)["Ok"]
    findings = k2_findings({"stops.txt": "stop_id\nS1\n"}, "stops.txt")
"""
import io
import json
import os
import pathlib
import subprocess
import sys
import warnings
import zipfile

import tramwise

SOURCE_DIR = pathlib.Path(
    os.environ.get("TRAMWISE_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2])
)
SAMPLE_FEED_DIR = SOURCE_DIR / "examples" / "sample_feed"
# Reference date inside the sample feed's service period.
DEFAULT_TODAY = 20250601


def make_feed(files=None, *, folder=None, compression=zipfile.ZIP_DEFLATED, raw_entries=(),
              comment=b""):
    """The bytes of a ZIP archive.

    files: file name -> content (str is written as UTF-8, bytes as they are).
    folder: put every file of ``files`` below this folder ("gtfs" -> "gtfs/stops.txt").
    compression: ZIP_DEFLATED or ZIP_STORED for all files, or a dict from file
        name to method (files not named are deflated).
    raw_entries: extra entries written as given, without the folder: pairs of a
        name or a zipfile.ZipInfo (for permissions, dates, flags) and the content.
        Names may repeat (duplicate entries).
    comment: the archive comment.
    """
    buffer = io.BytesIO()
    with warnings.catch_warnings(), zipfile.ZipFile(buffer, "w") as archive:
        warnings.simplefilter("ignore", UserWarning)  # duplicate names are deliberate
        for name, content in (files or {}).items():
            method = compression.get(name, zipfile.ZIP_DEFLATED) if isinstance(compression, dict) \
                else compression
            path = f"{folder.rstrip('/')}/{name}" if folder else name
            archive.writestr(zipfile.ZipInfo(path, date_time=(2025, 1, 1, 0, 0, 0)),
                             _as_bytes(content), compress_type=method)
        for entry, content in raw_entries:
            if isinstance(entry, zipfile.ZipInfo):
                archive.writestr(entry, _as_bytes(content))
            else:
                archive.writestr(zipfile.ZipInfo(entry, date_time=(2025, 1, 1, 0, 0, 0)),
                                 _as_bytes(content), compress_type=zipfile.ZIP_DEFLATED)
        archive.comment = comment
    return buffer.getvalue()


def _as_bytes(content):
    return content.encode("utf-8") if isinstance(content, str) else bytes(content)


def sample_files():
    """The files of the sample feed in examples/sample_feed, as a new dict of texts."""
    return {p.name: p.read_text(encoding="utf-8") for p in sorted(SAMPLE_FEED_DIR.glob("*.txt"))}


def validate_json(feed, today=DEFAULT_TODAY, **kwargs):
    """tramwise.validate with its JSON result parsed."""
    return json.loads(tramwise.validate(feed, today, **kwargs))


def k2_notices(files, file_name, *, lang="tr", config=None):
    """The per-file findings about one file of the sample feed with ``files``
    replaced or added, as notices ordered by rule and then line (reporting
    reorders the final list; findings without a line come first, ties keep
    their order)."""
    feed_files = sample_files()
    feed_files.update(files)
    result = validate_json(make_feed(feed_files), lang=lang,
                           config_json=json.dumps(config or {}))["Ok"]
    found = [n for n in result["notices"] if n["id"].startswith("k2/") and n["file"] == file_name]
    return sorted(found, key=lambda n: (n["rule_id"], n["line"] or 0))


def k2_findings(files, file_name, config=None):
    """(rule_id, line, field, observed_value, entity_id) of k2_notices, in its order."""
    return [(n["rule_id"], n["line"], n["field"], n["observed_value"], n["entity_id"])
            for n in k2_notices(files, file_name, config=config)]


def run_python(code, *, env_update=None, env_remove=()):
    """Runs code in a fresh interpreter that finds the built module and these
    helpers (``from conftest import ...``); returns the CompletedProcess with
    text stdout and stderr."""
    env = dict(os.environ)
    paths = [str(pathlib.Path(__file__).resolve().parent), env.get("PYTHONPATH", "")]
    env["PYTHONPATH"] = os.pathsep.join(p for p in paths if p)
    env.update(env_update or {})
    for name in env_remove:
        env.pop(name, None)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                          timeout=300)


def validate_on_one_and_all_cpus(path, arguments=""):
    """Validates the archive at path in two fresh interpreters, one pinned to a
    single processor and one on all; both must succeed with the same text,
    which is returned. `arguments` follows the date in the call, as ", lang='tr'"."""
    code = ("import os, sys, tramwise\n"
            "{pin}\n"
            f"sys.stdout.write(tramwise.validate(open({str(path)!r}, 'rb').read(), 20250601"
            f"{arguments}))\n")
    one = run_python(code.format(pin="os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})"))
    every = run_python(code.format(pin=""))
    assert one.returncode == 0 and every.returncode == 0, one.stderr + every.stderr
    assert one.stdout == every.stdout
    return every.stdout
