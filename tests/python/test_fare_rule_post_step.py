"""Stops without zone_id (STP_033) are kept only when the fares could depend on zones."""
import pytest

from conftest import make_feed, sample_files, validate_json

FARES = "fare_id,price,currency_type,payment_method,transfers\n"
RULES = "fare_id,route_id,origin_id,destination_id,contains_id\n"
TWO_ROUTES = {
    "routes.txt": "route_id,agency_id,route_short_name,route_type\nT1,KBT,T1,0\nT2,KBT,T2,0\n",
    "trips.txt": "route_id,service_id,trip_id\nT1,WKDY,A\nT2,WKDY,B\n",
}


def zone_findings(files):
    feed_files = sample_files()
    feed_files.update(files)
    notices = validate_json(make_feed(feed_files))["Ok"]["notices"]
    return [n for n in notices if n["rule_id"] == "STP_033"]


@pytest.mark.parametrize("files, kept", [
    ({}, False),
    ({"fare_rules.txt": RULES}, False),
    ({"fare_rules.txt": RULES + "F,T1,,,\n"}, True),
    ({"fare_attributes.txt": FARES + "F,-1.00,EUR,0,\nG,,EUR,0,\nH,2,ZZZ,0,\n",
      "fare_rules.txt": RULES + "F,,,,\nG,,,,\nH,,,,\n"}, True),
    ({"fare_attributes.txt": FARES + "F,0,EUR,0,\n", "fare_rules.txt": RULES + "F,,,,\n"}, False),
    ({"fare_attributes.txt": FARES + "F,2,EUR,0,\n", "fare_rules.txt": RULES + "F,,Z1,,\n"}, True),
    ({"fare_attributes.txt": FARES + "F,2,EUR,0,\n", "fare_rules.txt": RULES + "F,T1,,,\n"}, False),
    ({"fare_attributes.txt": FARES + "F,2,ZZZ,0,\n", "fare_rules.txt": RULES + "F,T1,,,\n"}, True),
    ({"fare_attributes.txt": FARES + "F,2,EUR,0,\n", "fare_rules.txt": RULES + "F,T1,Z1,,\n"}, True),
    ({**TWO_ROUTES, "fare_attributes.txt": FARES + "F,2,EUR,0,\n",
      "fare_rules.txt": RULES + "F,T1,,,\nF,T2,,,\n"}, False),
    ({**TWO_ROUTES, "fare_attributes.txt": FARES + "F,2,EUR,0,\n",
      "fare_rules.txt": RULES + "F,T1,,,\n"}, True),
    ({"trips.txt": "route_id,service_id,trip_id\nX,WKDY,A\n",
      "fare_attributes.txt": FARES + "F,2,EUR,0,\n", "fare_rules.txt": RULES + "F,T1,,,\n"}, True),
], ids=["no fare_rules.txt", "fare_rules.txt without rows", "rules without fares",
        "no priced fare", "priced rule without selectors", "origin-only rule",
        "the used route priced alone", "unknown currency", "route rule naming a zone",
        "both used routes priced alone", "one of two used routes priced alone",
        "trips on undeclared routes only"])
def test_zone_findings_follow_the_fare_model(files, kept):
    assert bool(zone_findings(files)) == kept
