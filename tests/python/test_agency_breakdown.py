"""The agency breakdown of a feed with two agencies: findings per rule and agency,
shared stops, unattributed reasons and each agency's notice positions."""
from collections import Counter

from conftest import make_feed, sample_files, validate_json


def two_agency_files():
    """Tram KBT and ferry FRY share the stop HARB; route X1 names its agency
    with a leading blank, N1 an agency that does not exist."""
    files = sample_files()
    files["agency.txt"] = ("agency_id,agency_name,agency_url,agency_timezone\n"
                           "KBT,Kestrel Bay Transit,https://k.example/,Europe/Istanbul\n"
                           "FRY,Bay Ferries,https://f.example/,Europe/Istanbul\n")
    files["routes.txt"] = ("route_id,agency_id,route_short_name,route_long_name,route_type\n"
                           "T1,KBT,T1,Harbour - Lighthouse Hill,0\n"
                           "F1,FRY,F1,Harbour - Island,4\n"
                           "X1, FRY,X1,Express,4\n"
                           "N1,ZZZ,N1,Nowhere,3\n")
    files["trips.txt"] = ("route_id,service_id,trip_id,trip_headsign,direction_id\n"
                          "T1,WKDY,TA,Lighthouse Hill,0\n"
                          "F1,WKDY,FA,Island,0\n"
                          "F1,WKDY,FB,Island,1\n")
    files["stop_times.txt"] = ("trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                               "TA,07:00:00,07:00:00,HARB,1\nTA,07:10:00,07:10:00,MRKT,2\n"
                               "FA,08:00:00,08:00:00,HARB,1\nFA,08:30:00,08:30:00,ISLE,2\n")
    # Stops without names: one STP_003 finding per stop, attributed by stop_id.
    files["stops.txt"] = ("stop_id,stop_name,stop_lat,stop_lon\n"
                          "HARB,,38.4215,27.1289\n"
                          "MRKT,,38.4248,27.1346\n"
                          "ISLE,,38.4800,27.0500\n"
                          "LONE,,38.4300,27.1400\n")
    # A level without a name: LVL_003 is attributed by level_id, which no agency owns.
    files["levels.txt"] = "level_id,level_index,level_name\nL1,0,\n"
    return files


def sets(rule):
    return [(s["agency_ids"], s["affected_entity_count"], s["trim_fallback_count"])
            for s in rule["agency_sets"]]


def test_two_agencies_with_a_shared_stop_a_padded_agency_and_unknown_ones():
    result = validate_json(make_feed(two_agency_files()), lang="tr")["Ok"]
    breakdown = result["agency_breakdown"]
    rules = breakdown["rules"]
    notices = result["notices"]

    assert breakdown["complete"] is True
    assert [(a["agency_id"], a["agency_name"], a["trip_count"]) for a in breakdown["agencies"]] == [
        ("KBT", "Kestrel Bay Transit", 1), ("FRY", "Bay Ferries", 2)]

    # Stops: HARB is served by both agencies, MRKT by the tram, ISLE by the
    # ferry, LONE by no trip (with two agencies there is no default).
    stp003 = rules["STP_003"]
    assert sets(stp003) == [(["KBT"], 1, 0), (["KBT", "FRY"], 1, 0), (["FRY"], 1, 0)]
    assert stp003["unattributed"] == {"UnusedEntity": 1}
    # Routes: X1 reaches FRY only after trimming, N1's agency is unknown.
    assert sets(rules["RTS_012"]) == [(["FRY"], 1, 1)]
    assert rules["RTS_012"]["unattributed"] == {"UnknownAgency": 1}
    assert rules["RTS_002"]["unattributed"] == {"UnknownAgency": 1}
    # A service no trip uses, a level (an attribution column the breakdown does
    # not follow), and a finding about the whole stops file.
    assert rules["CAL_011"]["unattributed"] == {"UnusedEntity": 1}
    assert (rules["LVL_003"]["unsupported"], rules["LVL_003"]["agency_sets"]) == (1, [])
    assert rules["STP_022"]["unattributed"] == {"FeedLevelSummary": 1}

    # Every rule of the final list has its entry and every finding is counted once.
    assert set(rules) == {n["rule_id"] for n in notices}
    per_rule = Counter(n["rule_id"] for n in notices)
    for code, rule in rules.items():
        assert rule["finding_count"] == rule["displayed_sample_count"] == per_rule[code]
        counted = (sum(s["affected_entity_count"] for s in rule["agency_sets"])
                   + sum(rule["unattributed"].values()) + rule["unsupported"]
                   + rule["not_applicable"])
        assert counted == rule["affected_entity_count"] == per_rule[code], code

    # Notice positions in the final list, ascending, a shared stop or service
    # under both agencies. Every finding here is scoped by its own entity.
    kbt = {("Route", "T1"), ("Trip", "TA"), ("Stop", "HARB"), ("Stop", "MRKT"), ("Service", "WKDY")}
    fry = {("Route", "F1"), ("Route", "X1"), ("Trip", "FA"), ("Trip", "FB"), ("Stop", "HARB"),
           ("Stop", "ISLE"), ("Service", "WKDY")}
    positions = [[i for i, n in enumerate(notices) if (n["entity_type"], n["entity_id"]) in owned]
                 for owned in (kbt, fry)]
    assert [a["notice_indices"] for a in breakdown["agencies"]] == positions
    # FB has no stop times: its finding reaches FRY through its route.
    assert ("XFL_002", "FB") in [(notices[i]["rule_id"], notices[i]["entity_id"]) for i in positions[1]]


def test_one_agency_without_id_owns_every_route_trip_and_stop():
    files = sample_files()
    files["agency.txt"] = files["agency.txt"].replace("agency_id,", "", 1).replace("KBT,", "", 1)
    files["routes.txt"] = files["routes.txt"].replace(",KBT,", ",,")
    breakdown = validate_json(make_feed(files), lang="tr")["Ok"]["agency_breakdown"]
    trips = sum(1 for line in files["trips.txt"].strip().split("\n")[1:])
    assert [(a["agency_id"], a["trip_count"]) for a in breakdown["agencies"]] == [("", trips)]
    for code, rule in breakdown["rules"].items():
        assert rule["unattributed"].keys() <= {"FeedLevelSummary", "MissingScopeKey"}, code
        for agency_set in rule["agency_sets"]:
            assert agency_set["agency_ids"] == [""]


def test_an_aggregate_counts_its_members_per_agency():
    files = two_agency_files()
    files["trips.txt"] = files["trips.txt"].replace("WKDY", "NOPE")  # no trip's service exists
    result = validate_json(make_feed(files), lang="tr")["Ok"]
    (aggregate,) = [i for i, n in enumerate(result["notices"]) if n["rule_id"] == "TRP_003"]
    assert result["notices"][aggregate]["entity_id"] is None
    rule = result["agency_breakdown"]["rules"]["TRP_003"]
    assert (rule["finding_count"], rule["displayed_sample_count"], rule["affected_entity_count"]) == (1, 1, 3)
    assert sets(rule) == [(["KBT"], 1, 0), (["FRY"], 2, 0)]
    for agency in result["agency_breakdown"]["agencies"]:
        assert agency["notice_indices"].count(aggregate) == 1
