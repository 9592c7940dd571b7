"""References between files through the whole run: the stop_times references
as parsed from a real archive (with locations.geojson filled in by the
driver), and feeds whose declaring file is present but unreadable."""
import json

import pytest

from conftest import make_feed, run_python, sample_files, validate_json

STOP_TIMES_HEADER = ("trip_id,arrival_time,departure_time,stop_id,location_id,location_group_id,"
                     "stop_sequence,start_pickup_drop_off_window,end_pickup_drop_off_window,"
                     "pickup_type,drop_off_type\n")


def zone(feature_id):
    ring = [[27.1, 38.4], [27.1, 38.5], [27.2, 38.5], [27.2, 38.4], [27.1, 38.4]]
    return {"type": "Feature", "id": feature_id, "properties": {},
            "geometry": {"type": "Polygon", "coordinates": [ring]}}


STOP_TIME_REFERENCE_RULES = {"STM_001", "STM_002", "XFL_024", "XFL_025"}


def cross_reference_notices(result):
    return sorted((n["rule_id"], n["entity_id"], n["line"], n.get("details"))
                  for n in result["notices"]
                  if n["id"].startswith("k4/") and n["rule_id"] in STOP_TIME_REFERENCE_RULES)


def test_stop_times_references_of_a_parsed_archive():
    files = sample_files()
    files["locations.geojson"] = json.dumps({"type": "FeatureCollection",
                                             "features": [zone("Z1")]})
    files["location_groups.txt"] = "location_group_id,location_group_name\nG1,Group\n"
    files["stop_times.txt"] = STOP_TIMES_HEADER + (
        # An undeclared, padded trip named by two records: one finding at the first.
        " GHOST,07:00:00,07:00:00,HARB,,,1,,,,\n"
        " GHOST,07:05:00,07:05:00,MRKT,,,2,,,,\n"
        # Flexible rows: Z1 and G1 are declared, Z9 and G9 are not.
        "T1-WD-0700-OUT,,,,Z1,,1,08:00:00,09:00:00,2,2\n"
        "T1-WD-0700-OUT,,,,Z9,,2,08:00:00,09:00:00,2,2\n"
        "T1-WD-0700-OUT,,,,Z9,G9,3,08:00:00,09:00:00,2,2\n"
        "T1-WD-0700-OUT,,,,,G1,4,08:00:00,09:00:00,2,2\n")
    result = validate_json(make_feed(files), lang="en")["Ok"]
    assert cross_reference_notices(result) == [
        ("STM_001", " GHOST", 2, {"whitespace_candidate": "true"}),
        ("XFL_024", "G9", 6, None),
        ("XFL_025", "Z9", 5, None),
    ]
    messages = {n["rule_id"]: n["message"] for n in result["notices"]}
    assert messages["STM_001"] == ("stop_times.txt uses trip_id ' GHOST', which is not defined "
                                   "in trips.txt (first at line 2).")
    assert messages["XFL_025"] == ("stop_times.txt line 5: location_id 'Z9' is not defined in "
                                   "locations.geojson.")


# A declaring file that cannot be read: its steps are skipped and nothing that
# needs it is reported as undeclared (the readable feed would have had none of
# these findings either).
UNREADABLE_CASES = {
    "stops.txt": (["K4::stop_times::stop_cross_reference", "K4::stops", "K4::pathways",
                   "K4::transfers", "K4::fare_rules", "K4::levels", "K5::spatial_index",
                   "K5::pathway_graph"], {"STM_002"}),
    "agency.txt": (["K4::agency"], {"RTS_002"}),
    "calendar.txt": (["K4::calendar"], {"TRP_003", "CLD_004"}),
}


@pytest.mark.parametrize("name", sorted(UNREADABLE_CASES))
def test_an_unreadable_declaring_file_runs_partial_without_false_findings(name):
    labels, absent_codes = UNREADABLE_CASES[name]
    files = sample_files()
    # A service that only removes dates, so that calendar dates alone would
    # leave the trips' services without an added date.
    files["calendar_dates.txt"] = "service_id,date,exception_type\nWKND,20250105,2\n"
    files[name] = files[name].encode() + b"\xff,x\n"
    result = validate_json(make_feed(files), lang="tr")["Ok"]
    assert result["validation_status"] == "PARTIAL"
    assert result["partial"]["unavailable_files"] == [name]
    # The analytics labels that follow are checked with the analytics stage.
    assert [label for label in result["partial"]["skipped_checks"]
            if not label.startswith("K6::")] == labels
    assert not [n for n in result["notices"] if n["rule_id"] in absent_codes]


def stage_timers(feed_expr):
    """The timer labels from K3 to the end of K4, in the order they end."""
    done = run_python(f"""
import os, tramwise
from conftest import make_feed, sample_files
feed = {feed_expr}
os.environ.pop("GTFS_QUIET")
tramwise.validate(feed, 20250601)
""")
    assert done.returncode == 0, done.stderr
    labels = [line.split("] ", 1)[1].rsplit(": ", 1)[0] for line in done.stderr.splitlines()]
    return labels[labels.index("K3-entity-map"):labels.index("K4-cross-ref") + 1]


def test_three_steps_are_timed_and_a_skipped_step_is_not():
    assert stage_timers("make_feed(sample_files())") == [
        "K3-entity-map", "K4::stop_times", "K4::gtfs_jp", "K4::cemv_fares", "K4-cross-ref"]
    unreadable = ("make_feed({**sample_files(), "
                  "'stop_times.txt': sample_files()['stop_times.txt'].encode() + b'\\xff\\n'})")
    assert stage_timers(unreadable) == [
        "K3-entity-map", "K4::gtfs_jp", "K4::cemv_fares", "K4-cross-ref"]
