"""Cross-file rules through the whole run: translations in both of their table
forms, overlapping and disjoint flexible zones, findings without a line that
dedup must keep apart, and references into files that could not be read."""
import json
import re

import pytest

from conftest import make_feed, sample_files, validate_json

PLACEHOLDER = re.compile(r"\{[a-z_0-9]+\}")


def notices(result, codes):
    return [n for n in result["notices"] if n["rule_id"] in codes]


def assert_texts_filled(result, codes):
    for n in notices(result, codes):
        assert not PLACEHOLDER.search(n["message"]), n
        assert not PLACEHOLDER.search(n["remediation"]), n


TRANSLATION_CODES = {"TRN_004", "TRN_005", "TRN_006", "TRN_007", "TRN_010", "TRN_016",
                     "XFL_014", "XFL_016"}


def test_translations_by_record_id_and_by_field_value():
    files = sample_files()
    files["translations.txt"] = (
        "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
        # By record: a declared stop, an undeclared one, a stop_times row by sequence.
        "stops,stop_name,tr,Liman Meydanı,HARB,,\n"
        "stops,stop_name,tr,Hayalet,NOPE,,\n"
        "stop_times,stop_headsign,tr,Tepe,T1-WD-0700-OUT,7,\n"
        "stop_times,stop_headsign,tr,Tepe,T1-WD-0700-OUT,+2,\n"
        # By value: one matches a stop name, one matches none (twice).
        "stops,stop_name,tr,Çarşı,,,Market Hall\n"
        "stops,stop_name,tr,Merkez,,,Central\n"
        "stops,stop_name,de,Zentrum,,,Central\n"
        # The first key again with another translation, then with the first one.
        "stops,stop_name,tr,Liman,HARB,,\n"
        "stops,stop_name,tr,Liman Meydanı,HARB,,\n"
        # In the feed language itself.
        "routes,route_long_name,en,Harbour,T1,,\n")
    result = validate_json(make_feed(files), lang="tr")["Ok"]
    found = sorted((n["rule_id"], n["line"], n["observed_value"])
                   for n in notices(result, TRANSLATION_CODES))
    assert found == [
        ("TRN_004", 3, "NOPE"),
        ("TRN_005", 10, "stops/stop_name/tr"),
        ("TRN_006", 9, "stops/stop_name/tr"),
        ("TRN_007", 11, "en"),
        ("TRN_010", 4, "7"),
        ("TRN_016", None, "1"),
        ("XFL_014", None, "stops:NOPE"),
    ]
    trn_016 = notices(result, {"TRN_016"})[0]
    assert trn_016["details"] == {"examples": "stops.stop_name=Central", "unmatched_values": "1"}
    for lang in ("en", "ja", "fr"):
        assert_texts_filled(validate_json(make_feed(files), lang=lang)["Ok"], TRANSLATION_CODES)


def zone(feature_id, west, south, size=0.01):
    ring = [[west, south], [west + size, south], [west + size, south + size],
            [west, south + size], [west, south]]
    return {"type": "Feature", "id": feature_id, "properties": {},
            "geometry": {"type": "Polygon", "coordinates": [ring]}}


def test_overlapping_zones_of_one_trip_are_reported_disjoint_ones_are_not():
    files = sample_files()
    files["locations.geojson"] = json.dumps({"type": "FeatureCollection", "features": [
        zone("Z1", 27.10, 38.40),
        zone("Z2", 27.105, 38.405),  # overlaps Z1
        zone("Z3", 27.20, 38.40),    # far from both
        # A triangle whose box meets Z1's while the two areas stay apart.
        {"type": "Feature", "id": "Z4", "properties": {}, "geometry": {
            "type": "Polygon", "coordinates": [[[27.105, 38.42], [27.125, 38.42],
                                                [27.125, 38.40], [27.105, 38.42]]]}},
    ]})
    files["trips.txt"] += "T1,WKDY,FLEX-A,,0\nT1,WKDY,FLEX-B,,0\n"
    files["stop_times.txt"] = (
        "trip_id,arrival_time,departure_time,stop_id,location_id,stop_sequence,"
        "start_pickup_drop_off_window,end_pickup_drop_off_window,pickup_type,drop_off_type\n"
        # FLEX-A: Z1 and Z3 first (disjoint), then Z2 overlapping Z1 at the same time.
        "FLEX-A,,,,Z1,1,08:00:00,10:00:00,2,2\n"
        "FLEX-A,,,,Z3,2,08:00:00,10:00:00,2,2\n"
        "FLEX-A,,,,Z2,3,09:00:00,11:00:00,2,2\n"
        "FLEX-A,,,,Z2,4,09:00:00,11:00:00,2,2\n"
        # FLEX-B: overlapping zones, but the windows only touch; then a zone
        # whose box alone meets Z1's.
        "FLEX-B,,,,Z1,1,08:00:00,09:00:00,2,2\n"
        "FLEX-B,,,,Z2,2,09:00:00,10:00:00,2,2\n"
        "FLEX-B,,,,Z4,3,08:00:00,09:00:00,2,2\n")
    result = validate_json(make_feed(files), lang="tr")["Ok"]
    found = [(n["entity_id"], n["line"], n["observed_value"])
             for n in notices(result, {"STM_060"})]
    assert found == [("FLEX-A", 4, "'Z1' ve 'Z2' bölgeleri")]
    assert_texts_filled(validate_json(make_feed(files), lang="en")["Ok"], {"STM_060"})


def test_stop_ids_location_groups_and_zone_ids_share_one_namespace():
    files = sample_files()
    # HARB is a stop, a zone and a location group; MRKT a stop and a group; Z9 a zone and a group.
    files["locations.geojson"] = json.dumps({"type": "FeatureCollection", "features": [
        zone("HARB", 27.10, 38.40), zone("Z9", 27.20, 38.40)]})
    files["location_groups.txt"] = "location_group_id\nZ9\nHARB\nMRKT\n"
    result = validate_json(make_feed(files), lang="tr")["Ok"]
    clashes = notices(result, {"XFL_031"})
    # One finding per clash, by identifier and then by what it clashes with.
    assert [n["message"].split(" ile çakışıyor")[0] for n in clashes] == [
        "'HARB' kimliği 'stops.stop_id'",
        "'HARB' kimliği 'stops.stop_id (locations.geojson id ile)'",
        "'MRKT' kimliği 'stops.stop_id'",
        "'Z9' kimliği 'locations.geojson id'",
    ]
    assert {(n["file"], n["field"], n["line"]) for n in clashes} == {
        ("location_groups.txt", "location_group_id", None)}
    assert_texts_filled(validate_json(make_feed(files), lang="en")["Ok"], {"XFL_031"})


def test_findings_without_line_about_different_entities_survive_dedup():
    files = sample_files()
    del files["calendar.txt"]
    # Only removed dates for another service: the trips' services have no
    # active day (CLD_004, both without a calendar_dates line).
    files["calendar_dates.txt"] = "service_id,date,exception_type\nOTHER,20250105,2\n"
    # Two location groups named like two stops.
    files["location_groups.txt"] = "location_group_id\nHARB\nMRKT\n"
    # Two shapes in kilometres while stop_times counts metres.
    files["shapes.txt"] = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence,shape_dist_traveled\n" + "".join(
        f"{shape},38.42,27.12,{seq},{dist}\n"
        for shape in ("SA", "SB") for seq, dist in ((1, 0), (2, 1.5)))
    files["trips.txt"] = ("route_id,service_id,trip_id,shape_id\n"
                          "T1,WKDY,TA,SA\nT1,WKND,TB,SB\n")
    files["stop_times.txt"] = ("trip_id,arrival_time,departure_time,stop_id,stop_sequence,"
                               "shape_dist_traveled\n"
                               "TA,07:00:00,07:00:00,HARB,1,0\nTA,07:05:00,07:05:00,MRKT,2,1500\n"
                               "TB,08:00:00,08:00:00,HARB,1,0\nTB,08:05:00,08:05:00,MRKT,2,1500\n")
    result = validate_json(make_feed(files), lang="tr")["Ok"]
    found = sorted((n["rule_id"], n["entity_id"], n["line"])
                   for n in notices(result, {"STM_024", "XFL_031", "CLD_004"}))
    assert found == [
        ("CLD_004", "WKDY", None), ("CLD_004", "WKND", None),
        ("STM_024", "TA", None), ("STM_024", "TB", None),
        ("XFL_031", "HARB", None), ("XFL_031", "MRKT", None),
    ]
    stm_024 = notices(result, {"STM_024"})[0]
    assert (stm_024["observed_value"], stm_024["expected_value"]) == ("1500.00", "1.50")
    assert "oran 1000.00×" in stm_024["message"]


# A file present but unreadable: nothing that only it could declare is
# reported as undeclared, unused or missing.
UNREADABLE = {
    "agency.txt": {"ATR_010", "FAR_008", "XFL_015"},
    "calendar.txt": {"BKR_015", "XFL_006", "TRN_004", "XFL_014"},
    "routes.txt": {"ATR_011"},
}


@pytest.mark.parametrize("name", sorted(UNREADABLE))
def test_references_into_an_unreadable_file_are_not_reported(name):
    files = sample_files()
    files["attributions.txt"] = ("attribution_id,agency_id,route_id,organization_name,is_operator\n"
                                 "A1,KBT,,Kestrel,1\nA2,,T1,Kestrel,1\n")
    files["fare_attributes.txt"] = ("fare_id,price,currency_type,payment_method,transfers,agency_id\n"
                                    "F1,2.00,EUR,0,0,KBT\n")
    files["calendar_dates.txt"] = "service_id,date,exception_type\nWKDY,20250105,2\n"
    files["booking_rules.txt"] = ("booking_rule_id,booking_type,prior_notice_service_id,"
                                  "prior_notice_last_day\nB1,2,WKND,1\n")
    files["translations.txt"] = ("table_name,field_name,language,translation,record_id\n"
                                 "calendar,service_id,tr,Hafta sonu,WKND\n")
    readable = validate_json(make_feed(files), lang="tr")["Ok"]
    assert not notices(readable, UNREADABLE[name])
    files[name] = files[name].encode() + b"\xff,x\n"
    result = validate_json(make_feed(files), lang="tr")["Ok"]
    assert result["partial"]["unavailable_files"] == [name]
    assert not notices(result, UNREADABLE[name])
