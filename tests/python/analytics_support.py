"""Small feeds for the derived-data and analytics stages: the sample feed with
files replaced, and the notices those stages made."""
import json

from conftest import DEFAULT_TODAY, make_feed, sample_files, validate_json

STOP_TIMES_HEADER = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
TRIPS_HEADER = "route_id,service_id,trip_id,trip_headsign,direction_id,shape_id\n"


def run(files=None, *, config=None, today=DEFAULT_TODAY, drop=()):
    """The Ok result of the sample feed with ``files`` replaced or added and the
    files named in ``drop`` removed."""
    feed_files = sample_files()
    feed_files.update(files or {})
    for name in drop:
        feed_files.pop(name, None)
    return validate_json(make_feed(feed_files), today=today, lang="tr",
                         config_json=json.dumps(config or {}))["Ok"]


def stage_notices(result, tag, *rules):
    """Notices made by one stage ("k5", "k6"), optionally of the given rules only."""
    return [n for n in result["notices"]
            if n["id"].startswith(tag + "/") and (not rules or n["rule_id"] in rules)]


def findings(files=None, *rules, tag="k6", **kwargs):
    """(rule_id, entity_id, line, observed_value, expected_value) of a stage's
    notices, sorted: reporting reorders the final list."""
    return sorted(((n["rule_id"], n["entity_id"], n["line"], n["observed_value"],
                    n["expected_value"]) for n in stage_notices(run(files, **kwargs), tag, *rules)),
                  key=repr)
