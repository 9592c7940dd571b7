"""Smoke test: every real feed of the shared collection runs through validate.

Skipped when the collection is not on this machine.
"""
import json
import os
import pathlib

import pytest

import tramwise

from conftest import SOURCE_DIR

# The collection lies beside the repository (../shared/feeds).
FEEDS_DIR = pathlib.Path(os.environ.get("TRAMWISE_FEEDS_DIR", SOURCE_DIR.parent / "shared" / "feeds"))
FEEDS = sorted(FEEDS_DIR.glob("*.zip")) if FEEDS_DIR.is_dir() else []


@pytest.mark.skipif(not FEEDS, reason="shared feed collection not available")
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
