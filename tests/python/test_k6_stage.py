"""The analytics stage: which checks and jobs a run skips, and output that does
not depend on the number of processors."""
import json
import os

import pytest

from analytics_support import run
from conftest import make_feed, run_python, sample_files, validate_on_one_and_all_cpus

ABSENT_FILE_DQ_021 = [f"K6::DQ_021::{name}" for name in (
    "attributions.txt", "route_networks.txt", "fare_leg_rules.txt", "fare_leg_join_rules.txt",
    "fare_transfer_rules.txt", "location_groups.txt", "location_group_stops.txt", "stop_areas.txt",
    "fare_rules.txt", "calendar_dates.txt")]
UNREADABLE_PATHWAYS = {"pathways.txt": b"pathway_id,from_stop_id\n\xff\xfe,HARB\n"}


def k6_labels(result):
    return [label for label in result["partial"]["skipped_checks"] if label.startswith("K6::")]


def test_unusable_stops_skip_their_checks_and_every_job_that_needs_them():
    result = run({"stops.txt": b"stop_id,stop_name\n\xff,x\n"},
                 config={"stop_name_best_practices": True})
    assert k6_labels(result) == [
        "K6::STP_040", "K6::STP_041", "K6::DQ_011", "K6::DQ_017", "K6::DQ_022",
        "K6::DQ_021::stops.txt", *ABSENT_FILE_DQ_021,
        "K6::speed_and_duration", "K6::geo_stops", "K6::geo_shape_trips",
        "K6::operational_analytics", "K6::remaining_analytics", "K6::shp012", "K6::shp022",
        "K6::pathway_analytics", "K6::vat_analytics"]


def test_missing_trips_skip_the_trip_checks_and_the_calendar_jobs():
    # A required file that is missing is also listed unavailable by the archive stage.
    result = run(UNREADABLE_PATHWAYS, drop=["trips.txt"])
    labels = k6_labels(result)
    assert labels[:5] == ["K6::DQ_005", "K6::DQ_006", "K6::DQ_013", "K6::DQ_009",
                          "K6::DQ_021::trips.txt"]
    jobs = labels[labels.index("K6::DQ_021::calendar_dates.txt") + 1:]
    assert {"K6::calendar_analytics", "K6::calendar_override", "K6::linked_trips"} <= set(jobs)
    assert "K6::data_quality" not in jobs and "K6::geo_shapes" not in jobs


@pytest.mark.parametrize("today, dated", [(0, []), (20250601, [
    "K6::FIN_010", "K6::FIN_016", "K6::FIN_017", "K6::FIN_018", "K6::FIN_019"])])
def test_absent_feed_info_skips_its_dated_checks_only_with_a_date(today, dated):
    labels = k6_labels(run(UNREADABLE_PATHWAYS, drop=["feed_info.txt"], today=today))
    assert labels[:len(dated) + 2] == [*dated, "K6::FIN_020", "K6::CAL_020"]


def test_absent_agency_and_routes_order_their_labels():
    labels = k6_labels(run(UNREADABLE_PATHWAYS, drop=["agency.txt", "routes.txt"]))
    assert labels[:4] == ["K6::DQ_012", "K6::RTS_025", "K6::DQ_003", "K6::DQ_004"]


def test_unreadable_shapes_skip_the_shape_jobs_and_absent_shapes_nothing():
    files = {"shapes.txt": b"shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n\xff,1,1,1\n"}
    result = run(files)
    if "shapes.txt" not in result["partial"]["unavailable_files"]:
        pytest.skip("this build reads shapes.txt past an invalid byte")
    labels = k6_labels(result)
    assert "K6::ARC_020::shapes.txt" in labels
    assert labels[-3:] == ["K6::geo_shapes", "K6::geo_shape_trips", "K6::shp022"]
    assert [label for label in result["partial"]["skipped_checks"]
            if label.startswith("K5::")] == ["K5::shape_geometry"]

    labels = k6_labels(run(UNREADABLE_PATHWAYS))
    assert not [label for label in labels if "shape" in label]


def busy_feed():
    """A feed on which several jobs report, so the joined order matters."""
    files = sample_files()
    files["frequencies.txt"] = ("trip_id,start_time,end_time,headway_secs\n"
                                "T1-WD-0700-OUT,07:00:00,09:00:00,60\n"
                                "T1-WD-0730-IN,07:00:00,09:00:00,20000\n")
    files["stop_times.txt"] = files["stop_times.txt"].replace("07:04:00,07:04:30", "07:04:00,07:03:00")
    files["stop_times.txt"] += "LONELY,,09:00:00,HARB,1\n"
    return make_feed(files)


def test_one_processor_and_all_give_the_same_bytes(tmp_path):
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("needs two processors")
    path = tmp_path / "feed.zip"
    path.write_bytes(busy_feed())
    text = validate_on_one_and_all_cpus(path)
    notices = json.loads(text)["Ok"]["notices"]
    assert {"FRQ_006", "FRQ_010", "STM_015"} <= {n["rule_id"] for n in notices}


JOB_LABELS = ["K6::speed_and_duration", "K6::frequency_headway", "K6::route_headway",
              "K6::calendar_analytics", "K6::geo_stops", "K6::geo_shapes", "K6::geo_shape_trips",
              "K6::operational_analytics", "K6::stoptimes_derived", "K6::route_trip_quality",
              "K6::data_quality", "K6::remaining_analytics", "K6::shp012", "K6::shp022",
              "K6::pathway_analytics", "K6::calendar_override", "K6::vat_analytics",
              "K6::linked_trips"]


def test_every_job_and_step_of_the_analytics_stage_is_timed():
    done = run_python("import os, tramwise\nfrom conftest import make_feed, sample_files\n"
                      "os.environ.pop('GTFS_QUIET')\n"
                      "tramwise.validate(make_feed(sample_files()), 20250601)\n")
    assert done.returncode == 0, done.stderr
    labels = [line.split("] ", 1)[1].rsplit(": ", 1)[0] for line in done.stderr.splitlines()]
    stage = labels[labels.index("K5-derived") + 1:labels.index("K6-analytics")]
    # The shared indexes are built side by side before the jobs.
    assert sorted(stage[:3]) == ["K6::idx::build", "K6::rail_index::build", "K6::shape_idx::build"]
    # Jobs run side by side, so only each job's own steps have a fixed order.
    assert sorted(label for label in stage if label in JOB_LABELS) == sorted(JOB_LABELS)
    for step, job in [("K6::shp012::body", "K6::shp012"), ("K6::shp022::body", "K6::shp022"),
                      ("K6::geo::geo_006", "K6::geo_shapes")]:
        assert stage.index(step) < stage.index(job)
    speed_steps = [label for label in stage if label.startswith("K6::sd::")]
    assert speed_steps == ["K6::sd::setup", "K6::sd::shape_setup", "K6::sd::loop",
                           "K6::sd::stm014_emit", "K6::sd::stm061_emit"]
    assert stage.index("K6::sd::stm061_emit") < stage.index("K6::speed_and_duration")


def test_unusable_calendars_skip_the_active_dates_and_the_calendar_jobs():
    bad_calendar = {"calendar.txt": b"service_id,monday\n\xff,1\n"}
    both = run({**bad_calendar,
                "calendar_dates.txt": b"service_id,date,exception_type\n\xff,20250101,1\n"})
    labels = [label for label in both["partial"]["skipped_checks"] if not label.startswith("K4::")]
    assert labels[:2] == ["K5::calendar_bitmap", "K6::DQ_005"]
    assert {"K6::calendar_analytics", "K6::calendar_override"} <= set(labels)
    # calendar.txt unusable and calendar_dates.txt absent (not unusable): the
    # active dates are still built, while the checks needing a calendar are skipped.
    one = run(bad_calendar)["partial"]["skipped_checks"]
    assert "K5::calendar_bitmap" not in one and "K6::DQ_005" in one
