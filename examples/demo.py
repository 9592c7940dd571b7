"""Validates the sample feed of Kestrel Bay and prints a short summary."""
import collections
import io
import json
import pathlib
import zipfile

import tramwise

SAMPLE_DIR = pathlib.Path(__file__).resolve().parent / "sample_feed"
# A fixed reference date keeps the output the same from day to day.
REFERENCE_DATE = 20250601
SHOWN_NOTICES = 5
SEVERITIES = ("CRITICAL", "HIGH", "MEDIUM", "LOW", "INFO")


def zip_directory(directory: pathlib.Path) -> bytes:
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(directory.glob("*.txt")):
            archive.write(path, path.name)
    return buffer.getvalue()


def main() -> None:
    feed = zip_directory(SAMPLE_DIR)
    outcome = json.loads(tramwise.validate(feed, REFERENCE_DATE))
    print(f"tramwise {tramwise.__version__}: {SAMPLE_DIR.name} ({len(feed)} bytes zipped)")
    if "Fatal" in outcome:
        fatal = outcome["Fatal"]
        print(f"fatal: {fatal['code']}: {fatal['message']}")
        return

    result = outcome["Ok"]
    notices = result["notices"]
    print(f"status: {result['validation_status']}")
    counts = collections.Counter(n["severity"] for n in notices)
    print("notices: " + ", ".join(f"{s} {counts[s]}" for s in SEVERITIES) + f" (total {len(notices)})")
    for notice in notices[:SHOWN_NOTICES]:
        where = notice["file"] or "-"
        if notice["line"] is not None:
            where += f":{notice['line']}"
        print(f"  {notice['severity']:<8} {notice['rule_id']:<8} {where:<20} {notice['message']}")
    if len(notices) > SHOWN_NOTICES:
        print(f"  ... and {len(notices) - SHOWN_NOTICES} more")


if __name__ == "__main__":
    main()
