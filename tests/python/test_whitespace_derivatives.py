"""Findings that only follow from an identifier padded with white space are
dropped and counted on the padded file's DQ_016 finding."""
import json

from conftest import make_feed, sample_files, validate_json


def padded_route_reference():
    """The sample feed with its first trip naming route " T1" (routes.txt has "T1")."""
    files = sample_files()
    lines = files["trips.txt"].split("\n")
    lines[1] = " " + lines[1]
    files["trips.txt"] = "\n".join(lines)
    return files, lines[1].split(",")[2]


def run(files, **config):
    return validate_json(make_feed(files), lang="tr", config_json=json.dumps(config))["Ok"]


def test_a_padded_route_reference_is_counted_on_the_dq016_of_trips():
    files, trip_id = padded_route_reference()
    result = run(files)
    assert [n for n in result["notices"] if n["rule_id"] == "TRP_002"] == []
    (padding,) = [n for n in result["notices"] if n["rule_id"] == "DQ_016"]
    assert padding["file"] == "trips.txt"
    assert padding["details"]["suppressed_derivative_count"] == "1"
    assert padding["details"]["suppressed_derivative_rules"] == "TRP_002"
    assert "TRP_002" not in result["agency_breakdown"]["rules"]

    # Without DQ_016 there is no padded file to explain it: the finding stays,
    # and its trip reaches KBT through the route found after trimming.
    kept = run(files, disabled_rule_ids=["DQ_016"])
    (trp002,) = [n for n in kept["notices"] if n["rule_id"] == "TRP_002"]
    assert (trp002["entity_id"], trp002["observed_value"]) == (trip_id, " T1")
    assert kept["agency_breakdown"]["rules"]["TRP_002"]["agency_sets"] == [
        {"agency_ids": ["KBT"], "affected_entity_count": 1, "trim_fallback_count": 1}]


def test_counts_of_the_fare_validator_reach_the_dq016_when_nothing_is_dropped():
    files = sample_files()
    files["fare_attributes.txt"] = ("fare_id,price,currency_type,payment_method,transfers\n"
                                    "F1,2.50 ,TRY,0,0\n")  # the price parses only once trimmed
    padding = [n for n in run(files)["notices"] if n["rule_id"] == "DQ_016"]
    assert [n["file"] for n in padding] == ["fare_attributes.txt"]
    details = padding[0]["details"]
    assert details["suppressed_derivative_count"] == "1"
    assert details["suppressed_derivative_rules"] == "FAR_002"
