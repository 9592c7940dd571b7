"""Validates the sample feed of Kestrel Bay and prints what a reader looks at first:
the verdict, the score, the findings by severity and the first rules to fix."""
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
SHOWN_FIXES = 3
SEVERITIES = ("CRITICAL", "HIGH", "MEDIUM", "LOW", "INFO")


def zip_directory(directory: pathlib.Path) -> bytes:
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(directory.glob("*.txt")):
            archive.write(path, path.name)
    return buffer.getvalue()


def findings(count: int) -> str:
    return f"{count} finding{'' if count == 1 else 's'}"


def describe(notice: dict) -> str:
    where = notice["file"] or "-"
    if notice["line"] is not None:
        where += f":{notice['line']}"
    return f"  {notice['severity']:<8} {notice['rule_id']:<8} {where:<16} {notice['message']}"


def main() -> None:
    feed = zip_directory(SAMPLE_DIR)
    outcome = json.loads(tramwise.validate(feed, REFERENCE_DATE))
    print(f"tramwise {tramwise.__version__}: {SAMPLE_DIR.name} ({len(feed)} bytes zipped), "
          f"reference date {REFERENCE_DATE}")
    if "Fatal" in outcome:
        fatal = outcome["Fatal"]
        print(f"fatal: {fatal['code']}: {fatal['message']}")
        return

    result = outcome["Ok"]
    notices = result["notices"]
    reports = result["reports"]
    by_id = {n["id"]: n for n in notices}

    print(f"status: {result['validation_status']}")
    if "partial" in result:
        print(f"  unavailable files: {', '.join(result['partial']['unavailable_files']) or '-'}")
    r1 = reports["r1"]
    if r1["publishable"]:
        print("publishable: yes")
    else:
        reason = "" if r1["coverage_complete"] else " (a core file could not be read)"
        print(f"publishable: no{reason}; blocked by {findings(len(r1['blocker_notice_ids']))}:")
        for notice_id in r1["blocker_notice_ids"][:SHOWN_NOTICES]:
            print(describe(by_id[notice_id]))

    r5 = reports["r5"]
    print(f"score: {r5['score']} of 100 (publication {r5['pub_score']}, spec {r5['spec_score']}, "
          f"interop {r5['interop_score']}, quality {r5['quality_score']}, "
          f"analytics {r5['analytics_score']})")

    counts = collections.Counter(n["severity"] for n in notices)
    print(f"findings: {len(notices)} (" + ", ".join(f"{s} {counts[s]}" for s in SEVERITIES)
          + "), most severe first:")
    # Report order groups findings by rule; the reader wants the worst first.
    worst_first = sorted(notices, key=lambda n: SEVERITIES.index(n["severity"]))
    for notice in worst_first[:SHOWN_NOTICES]:
        print(describe(notice))
    if len(notices) > SHOWN_NOTICES:
        print(f"  ... and {len(notices) - SHOWN_NOTICES} more")

    print("fix first:")
    for item in reports["r9"]["items"][:SHOWN_FIXES]:
        print(f"  {item['rule_id']:<8} {findings(item['affected_instance_count'])}, "
              f"score +{item['score_delta']}, {', '.join(item['labels'])}: "
              f"{by_id[item['notice_ids'][0]]['title']}")


if __name__ == "__main__":
    main()
