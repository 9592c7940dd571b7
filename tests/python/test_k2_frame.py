"""The per-file stage: visit order of its file timers and GTFS-JP detection."""
import json
import re

import pytest

from conftest import make_feed, run_python, sample_files, validate_json

# The per-file stage's timers in visit order (stop_times.txt last).
K2_FILE_ORDER = [
    "agency", "agency_jp", "office_jp", "pattern_jp", "routes_jp", "attributions", "calendar",
    "calendar_dates", "feed_info", "fare_attributes", "fare_rules", "frequencies", "levels",
    "pathways", "routes", "shapes", "stops", "transfers", "translations", "trips", "areas",
    "booking_rules", "stop_areas", "location_groups", "location_group_stops", "networks",
    "rider_categories", "fare_media", "fare_products", "fare_leg_rules", "fare_transfer_rules",
    "timeframes", "fare_leg_join_rules", "route_networks", "stop_times",
]
# The per-file timers; the stop_times finalisation sub-steps (K2::st::...) are
# timed inside K2::stop_times and are not files.
TIMING_LINE = re.compile(r"^\[timing\] (K2::(?!st::).+): \d+ms$")
STEP_OR_FILE_LINE = re.compile(r"^\[timing\] (K2::.+): \d+ms$")


def k2_timers(files, pattern=TIMING_LINE):
    """The K2::... timer labels a run over these files writes, in order."""
    code = (
        "import os, tramwise\n"
        "from conftest import make_feed\n"
        f"feed = make_feed({files!r})\n"
        "os.environ.pop('GTFS_QUIET')  # the import set it\n"
        "tramwise.validate(feed, 20250601)\n"
    )
    proc = run_python(code, env_remove=("GTFS_QUIET",))
    assert proc.returncode == 0, proc.stderr
    return [m.group(1) for line in proc.stderr.splitlines() if (m := pattern.match(line))]


def test_timers_follow_the_visit_order_for_every_file():
    # Header-only files are enough: each present file gets its timer.
    files = {f"{stem}.txt": "id\n" for stem in K2_FILE_ORDER}
    files.update(sample_files())
    assert k2_timers(files) == [f"K2::{stem}" for stem in K2_FILE_ORDER]


def test_absent_files_get_no_timer():
    files = sample_files()
    del files["stop_times.txt"]
    files["pattern_jp.txt"] = "jp_pattern_id\n"
    assert k2_timers(files) == [
        "K2::agency", "K2::pattern_jp", "K2::calendar", "K2::feed_info", "K2::routes",
        "K2::stops", "K2::trips",
    ]


def test_stop_times_steps_are_written_before_the_trips_line():
    # stop_times.txt is read from the stage's start, but its step lines keep
    # their place: after the files before trips.txt, before the trips line.
    labels = k2_timers(sample_files(), STEP_OR_FILE_LINE)
    steps = [label for label in labels if label.startswith("K2::st::")]
    assert steps[:2] == ["K2::st::read_parse", "K2::st::merge"]
    at = labels.index(steps[0])
    assert labels[:at] == ["K2::agency", "K2::calendar", "K2::feed_info", "K2::routes", "K2::stops"]
    assert labels[at + len(steps):] == ["K2::trips", "K2::stop_times"]


def rule_ids(files, **config):
    result = validate_json(make_feed(files), config_json=json.dumps(config), lang="tr")["Ok"]
    return {n["rule_id"] for n in result["notices"]}


JP_ONLY = {"disabled_rule_ids_gtfs_jp": ["ARC_011"]}


def with_change(name, content):
    files = sample_files()
    files[name] = content
    return files


@pytest.mark.parametrize("files", [
    pytest.param(with_change("agency_jp.txt", "agency_id\nKBT\n"), id="extension file"),
    pytest.param(with_change("feed_info.txt", sample_files()["feed_info.txt"].replace(",en,", ",ja,")),
                 id="feed_lang ja"),
    pytest.param(with_change("translations.txt",
                             "table_name,field_name,language,translation,field_value\n"
                             "stops,stop_name,ja-HRKT,えき,Central\n"),
                 id="reading-language translation"),
])
def test_gtfs_jp_list_applies_to_a_gtfs_jp_feed(files):
    assert "ARC_011" in rule_ids(files)
    assert "ARC_011" not in rule_ids(files, **JP_ONLY)
    # The general list still applies.
    assert "ARC_011" not in rule_ids(files, disabled_rule_ids=["ARC_011"])


def test_gtfs_jp_list_is_ignored_for_other_feeds():
    files = sample_files()
    files["translations.txt"] = ("table_name,field_name,language,translation,field_value\n"
                                 "stops,stop_name,ja,駅,Central\n")
    assert "ARC_011" in rule_ids(files, **JP_ONLY)
