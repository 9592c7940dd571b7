"""Identifiers declared twice, through the whole run: what the registry's dedup
keeps of them in the final list."""
from conftest import make_feed, sample_files, validate_json


def final_notices(files, rule_ids):
    feed_files = sample_files()
    feed_files.update(files)
    result = validate_json(make_feed(feed_files), lang="tr")["Ok"]
    return [(n["rule_id"], n["entity_type"], n["entity_id"], n["file"], n["line"], n["message"])
            for n in result["notices"] if n["rule_id"] in rule_ids]


def test_dedup_keeps_one_finding_per_entity_or_one_per_line_as_the_rule_says():
    stops = sample_files()["stops.txt"] + ("HARB,105,Again,38.4,27.1,0,1\n"
                                           "HARB,106,Again,38.4,27.1,0,1\n")
    networks = "network_id,network_name\nN1,a\nN1,b\nN1,c\n"
    # STP_001 is keyed by entity: the repeat with the lowest line stays.
    # NET_001 is keyed by file and line: both repeats stay.
    assert final_notices({"stops.txt": stops, "networks.txt": networks},
                         {"STP_001", "NET_001"}) == [
        ("NET_001", "Row", "N1", "networks.txt", 3, "'N1' ağ kodu tekrarlanıyor."),
        ("NET_001", "Row", "N1", "networks.txt", 4, "'N1' ağ kodu tekrarlanıyor."),
        ("STP_001", "Stop", "HARB", "stops.txt", 6,
         "'HARB' durağı tekrarlanıyor (ilk görünüm: satır 2)."),
    ]


def test_english_message_of_a_repeated_trip():
    trips = sample_files()["trips.txt"] + "T1,WKDY,T1-WD-0700-OUT,Lighthouse Hill,0\n"
    feed_files = sample_files()
    feed_files["trips.txt"] = trips
    result = validate_json(make_feed(feed_files), lang="en")["Ok"]
    [notice] = [n for n in result["notices"] if n["rule_id"] == "TRP_001"]
    assert notice["line"] == 7  # header and five trips before it
    assert notice["message"] == \
        "trip_id 'T1-WD-0700-OUT' is missing or not unique ('trips.txt', line 7)."
