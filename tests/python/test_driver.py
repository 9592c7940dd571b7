"""The driver: disabled rules, stage timers, partial runs, file statistics and dedup."""
import json
import re

import pytest

import tramwise
from conftest import make_feed, run_python, sample_files, validate_json

# The driver's own timer labels, in the order a run with every file available
# writes them.
DRIVER_TIMERS = [
    "K1-parse", "K2-validate", "K2-service-day-normalize", "K3-entity-map", "K4-cross-ref",
    "K5::shape_geometry", "K5::calendar_bitmap", "K5::spatial_index", "K5::pathway_graph",
    "K5::fare_network", "K5-derived", "K6-analytics", "K7::suppress_whitespace_derivatives",
    "K7::fill_service_ids", "K7::dedup", "K7::agency_breakdown", "K7-reporting",
]
TIMING_LINE = re.compile(r"^\[timing\] (.+): \d+ms$")


def fatal(config, feed=None):
    outcome = validate_json(feed if feed is not None else make_feed(sample_files()),
                            config_json=json.dumps(config), lang="tr")
    assert list(outcome) == ["Fatal"], outcome
    return outcome["Fatal"]


def unknown_rule(code):
    return {"code": "InvalidInput",
            "message": f"disabled_rule_ids: '{code}' bilinen bir kural kimliği değil.",
            "params": {"rule_id": code, "variant": "disabled_rule_unknown"}}


def spec_rule(code):
    return {"code": "InvalidInput",
            "message": f"disabled_rule_ids: '{code}' bir Spec kuralı; yayın kararı bu kurallara "
                       "dayandığı için kapatılamaz.",
            "params": {"rule_id": code, "variant": "disabled_rule_spec"}}


@pytest.mark.parametrize("config, expected", [
    ({"disabled_rule_ids": ["XYZ_999"]}, unknown_rule("XYZ_999")),
    ({"disabled_rule_ids_gtfs_jp": ["XYZ_999"]}, unknown_rule("XYZ_999")),
    # A SPEC rule is refused in the GTFS-JP list too, for a feed that is not GTFS-JP.
    ({"disabled_rule_ids_gtfs_jp": ["ARC_001"]}, spec_rule("ARC_001")),
    # Each list is checked in its sorted order; the general list comes first.
    ({"disabled_rule_ids": ["ZZZ_001", "ARC_007", "ARC_001"]}, spec_rule("ARC_001")),
    ({"disabled_rule_ids": ["ARC_007", "ARC_001"], "disabled_rule_ids_gtfs_jp": ["XYZ_999"]},
     spec_rule("ARC_001")),
    ({"disabled_rule_ids": ["ARC_007"], "disabled_rule_ids_gtfs_jp": ["ARC_004", "XYZ_999"]},
     spec_rule("ARC_004")),
    ({"disabled_rule_ids": ["arc_007"]}, unknown_rule("arc_007")),
])
def test_disabled_rule_check(config, expected):
    assert fatal(config) == expected


def test_disabled_rule_check_comes_before_the_archive():
    assert fatal({"disabled_rule_ids": ["XYZ_999"]}, feed=b"not a zip") == unknown_rule("XYZ_999")


def arc007_files(feed, **kwargs):
    notices = validate_json(feed, **kwargs)["Ok"]["notices"]
    return sorted(n["file"] for n in notices if n["rule_id"] == "ARC_007")


def test_disabled_rules_are_removed_and_the_gtfs_jp_list_only_for_gtfs_jp_feeds():
    plain = make_feed(sample_files(), raw_entries=[("notes.md", "x"), ("map.pdf", "x")])
    files = sample_files()
    files["agency_jp.txt"] = "agency_id,agency_official_name\nKBT,Kestrel Bay Transit\n"
    japanese = make_feed(files, raw_entries=[("notes.md", "x")])

    assert arc007_files(plain) == ["map.pdf", "notes.md"]
    disable = json.dumps({"disabled_rule_ids": [" ARC_007 "]})
    assert arc007_files(plain, config_json=disable) == []
    disable_jp = json.dumps({"disabled_rule_ids_gtfs_jp": ["ARC_007"]})
    assert arc007_files(plain, config_json=disable_jp) == ["map.pdf", "notes.md"]
    assert arc007_files(japanese) == ["notes.md"]
    assert arc007_files(japanese, config_json=disable_jp) == []


def test_duplicate_findings_are_reduced_to_one():
    # Two archive entries with the same name give the same per-file finding twice.
    feed = make_feed(sample_files(), raw_entries=[("notes.md", "x"), ("notes.md", "y")])
    assert arc007_files(feed) == ["notes.md"]


def timing_labels(config="{}", feed_expr="make_feed(sample_files())", quiet=None):
    code = f"""
import os, tramwise
from conftest import make_feed, sample_files
feed = {feed_expr}
{"os.environ.pop('GTFS_QUIET')" if quiet is None else f"os.environ['GTFS_QUIET'] = {quiet!r}"}
tramwise.validate(feed, 20250601, {config!r})
"""
    done = run_python(code)
    assert done.returncode == 0, done.stderr
    lines = done.stderr.splitlines()
    assert all(TIMING_LINE.match(line) for line in lines), lines
    return [TIMING_LINE.match(line).group(1) for line in lines]


def test_stage_timers_in_order():
    labels = timing_labels()
    assert [label for label in labels if label in DRIVER_TIMERS] == DRIVER_TIMERS
    # Also when the service day starts at midnight (no shift at all).
    labels = timing_labels(config='{"service_day_start_hour": 0}')
    assert [label for label in labels if label in DRIVER_TIMERS] == DRIVER_TIMERS


def test_timers_of_runs_that_end_early():
    assert timing_labels(feed_expr="b'not a zip'") == ["K1-parse"]
    assert timing_labels(config='{"disabled_rule_ids": ["XYZ_999"]}') == []


def test_gtfs_quiet_with_any_value_silences_timers():
    assert timing_labels(quiet="") == []


# Duplicate-key checks that cannot run on the sample feed, which lacks these files.
ABSENT_FILE_DQ_021 = [f"K6::DQ_021::{name}" for name in (
    "attributions.txt", "route_networks.txt", "fare_leg_rules.txt", "fare_leg_join_rules.txt",
    "fare_transfer_rules.txt", "location_groups.txt", "location_group_stops.txt", "stop_areas.txt",
    "fare_rules.txt", "calendar_dates.txt")]


def test_skipped_sub_steps_are_labelled_in_a_partial_run():
    files = sample_files()
    files["pathways.txt"] = b"pathway_id,from_stop_id\n\xff\xfe,HARB\n"
    result = validate_json(make_feed(files))["Ok"]
    assert result["validation_status"] == "PARTIAL"
    assert result["partial"] == {"root_structural_errors": [], "unavailable_files": ["pathways.txt"],
                                 "skipped_stages": [],
                                 "skipped_checks": ["K4::pathways", "K4::levels",
                                                    "K5::pathway_graph", *ABSENT_FILE_DQ_021,
                                                    "K6::pathway_analytics"]}
    assert result["metrics"]["coverage_complete"] is True

    files = sample_files()
    files["stops.txt"] = b"stop_id,stop_name\n\xff,x\n"
    result = validate_json(make_feed(files))["Ok"]
    assert result["partial"]["skipped_checks"][:8] == [
        "K4::stop_times::stop_cross_reference", "K4::stops", "K4::pathways", "K4::transfers",
        "K4::fare_rules", "K4::levels", "K5::spatial_index", "K5::pathway_graph"]
    assert result["metrics"]["coverage_complete"] is False


def test_complete_and_rooted_runs():
    result = validate_json(make_feed(sample_files()))["Ok"]
    assert result["validation_status"] == "COMPLETE"
    assert "partial" not in result
    assert result["metrics"]["coverage_complete"] is True

    result = validate_json(make_feed(sample_files(), folder="gtfs"))["Ok"]
    assert result["validation_status"] == "PARTIAL"
    assert result["partial"]["root_structural_errors"] == \
        ["GTFS dosyaları ZIP kökünde değil; kök öneki 'gtfs/'"]
    # Only the duplicate-key checks of the files the sample feed lacks are skipped.
    assert result["partial"]["skipped_checks"] == ABSENT_FILE_DQ_021
    assert result["metrics"]["coverage_complete"] is False


def test_file_statistics_of_the_files_read_whole():
    files = sample_files()
    stats = validate_json(make_feed(files))["Ok"]["metrics"]["file_stats"]
    assert [s["name"] for s in stats] == sorted(files)
    whole = {s["name"]: (s["rows"], s["bytes"]) for s in stats
             if s["name"] not in ("trips.txt", "stop_times.txt")}
    assert whole == {name: (text.count("\n") - 1, len(text.encode()))
                     for name, text in files.items() if name not in ("trips.txt", "stop_times.txt")}


def test_notice_ids_follow_the_final_order():
    feed = make_feed(sample_files(), raw_entries=[("notes.md", "x")])
    notices = validate_json(feed)["Ok"]["notices"]
    assert notices
    for position, notice in enumerate(notices, start=1):
        tag = notice["id"].split("/", 1)[0]
        assert notice["id"] == f"{tag}/{notice['rule_id']}#{position}"
    keys = [(n["rule_id"], n["entity_type"].lower(), n["entity_id"] or "", n["line"] or 0,
             n["file"] or "") for n in notices]
    assert keys == sorted(keys)
