"""Smoke test: every real feed of the shared collection runs through validate.

Skipped when the collection is not on this machine; TRAMWISE_FEEDS_DIR names another folder of feed zips.
"""
import json
import os
import pathlib
import re

import pytest

import tramwise

from conftest import SOURCE_DIR

# The collection lies beside the repository (../shared/feeds).
FEEDS_DIR = pathlib.Path(os.environ.get("TRAMWISE_FEEDS_DIR", SOURCE_DIR.parent / "shared" / "feeds"))
FEEDS = sorted(FEEDS_DIR.glob("*.zip")) if FEEDS_DIR.is_dir() else []
NO_FEEDS = (f"no feed archives in {FEEDS_DIR}: set TRAMWISE_FEEDS_DIR to a folder of "
            "GTFS .zip files to run these tests")


@pytest.mark.skipif(not FEEDS, reason=NO_FEEDS)
@pytest.mark.parametrize("path", FEEDS, ids=lambda p: p.stem)
def test_real_feed_validates_without_crash(path):
    out = json.loads(tramwise.validate(path.read_bytes(), 20250601, lang="en"))
    assert list(out) in (["Ok"], ["Fatal"])
    if "Ok" in out:
        result = out["Ok"]
        assert result["validation_status"] in ("COMPLETE", "PARTIAL")
        assert all(n["id"].count("#") == 1 for n in result["notices"])
    else:
        assert out["Fatal"]["code"] in ("ZipUnreadable", "DecompressionLimit", "ResourceLimit")


# Count key that marks a notice as an aggregate, by rule.
AGGREGATE_COUNT_KEYS = {
    "STM_036": "affected_trips", "DQ_021": "affected_duplicates", "ARC_012": "affected_rows",
    "CLD_003": "affected_rows", "SHP_005": "affected_shapes", "STM_008": "affected_segments",
    "STM_047": "affected_rows", "PTH_007": "affected_rows", "TRP_003": "affected_trips",
    "TRN_001": "affected_rows", "STP_004": "affected_stops", "STP_005": "affected_stops",
    "TRF_005": "affected_rows", "PTH_012": "affected_platforms", "STP_042": "affected_stops",
    "STP_032": "affected_platforms", "TRP_005": "affected_trips", "STM_022": "affected_rows",
    "FRQ_007": "affected_trips", "TRF_019": "affected_transfers", "CAL_008": "affected_services",
    "GGL_001": "affected_transfers", "FAR_010": "affected_rows",
}
NOTICE_FIELDS = ("file", "line", "field", "entity_id", "observed_value", "expected_value")
PLACEHOLDER_RUN = re.compile(r"(?:\{[A-Za-z0-9_]+\})+")


def dictionary(lang):
    return json.loads((SOURCE_DIR / "src" / "core" / "dictionaries" / f"{lang}.json").read_text("utf-8"))


def unfilled_placeholders(template, notice):
    """Runs of adjacent placeholders ("{a}{b}") of which none has a value."""
    details = notice.get("details") or {}
    def value(name):
        if name in details:
            return details[name]
        return notice.get(name) if name in NOTICE_FIELDS else None
    runs = PLACEHOLDER_RUN.findall(template)
    return [run for run in runs if all(value(name) is None for name in re.findall(r"\{(\w+)\}", run))]


@pytest.mark.skipif(not FEEDS, reason=NO_FEEDS)
@pytest.mark.parametrize("path", FEEDS, ids=lambda p: p.stem)
def test_real_feed_aggregates_fill_their_messages_and_reports_are_complete(path):
    data = path.read_bytes()
    for lang in ("en", "ja", "fr"):
        messages, english = dictionary(lang)["messages"], dictionary("en")["messages"]
        out = json.loads(tramwise.validate(data, 20250601, lang=lang))
        if "Ok" not in out:
            continue
        result = out["Ok"]
        assert list(result["reports"]) == ["r1", "r2", "r3", "r4", "r5", "r7", "r8", "r9"]
        assert len(result["reports"]["r2"]["items"]) == len(result["notices"])
        assert all(0 < v <= 100 for v in result["reports"]["r5"].values())
        assert result["metrics"]["overall_score"] == result["reports"]["r5"]["score"]
        for n in result["notices"]:
            key = AGGREGATE_COUNT_KEYS.get(n["rule_id"])
            if key is None or key not in (n.get("details") or {}):
                continue
            template = messages.get(n["rule_id"], english.get(n["rule_id"]))
            assert not unfilled_placeholders(template, n), (lang, n)
