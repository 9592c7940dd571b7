"""Fare and GTFS-JP cross-checks seen through validate: details, profiles and translated texts."""
import json

from conftest import make_feed, sample_files, validate_json


def notices(files, lang="tr", config=None):
    feed_files = sample_files()
    feed_files.update(files)
    result = validate_json(make_feed(feed_files), lang=lang, config_json=json.dumps(config or {}))
    return [n for n in result["Ok"]["notices"] if n["id"].startswith("k4/")]


def by_rule(found, prefix):
    return [n for n in found if n["rule_id"].startswith(prefix)]


FARES_V1 = {
    "stops.txt": "stop_id,stop_name,stop_lat,stop_lon,zone_id\n"
                 "HARB,Harbour Square,38.4215,27.1289,Z1\nMRKT,Market Hall,38.4248,27.1346,Z2\n"
                 "LIBR,Old Library,38.4283,27.1401,Z3\nHILL,Lighthouse Hill,38.4326,27.1462,Z3\n",
    "fare_attributes.txt": "fare_id,price,currency_type,payment_method,transfers\n"
                           "A,2.50,EUR,0,\nB,3.00,EUR,0,\n",
    "fare_rules.txt": "fare_id,route_id,origin_id,destination_id,contains_id\n"
                      "A,T1,Z1,Z2,\nB,T1,Z1,Z2,\nX,T9,,,\nA,,Q,,\n",
}


def test_fare_rules_findings_reach_the_result_with_their_details():
    found = {n["rule_id"]: n for n in by_rule(notices(FARES_V1), "FRL_")}
    assert sorted(found) == ["FRL_001", "FRL_002", "FRL_003", "FRL_009"]
    frl_009 = found["FRL_009"]
    assert frl_009["details"]["missing_pairs"] == frl_009["observed_value"]
    assert frl_009["details"]["example_pairs"].startswith("route_id=T1, origin_id=Z1, destination_id=Z3")
    assert found["FRL_001"]["details"]["affected_rows"] == "1"
    assert found["FRL_003"]["observed_value"] == "Q"


def test_fares_v2_references_are_translated_with_their_values():
    files = {
        "fare_products.txt": "fare_product_id,fare_product_name,amount,currency\nP1,Single,2.50,EUR\n",
        "fare_leg_rules.txt": "leg_group_id,fare_product_id,from_area_id\nG1,P9,A9\nG2,,\n",
    }
    found = notices(files, lang="en")
    assert sorted(n["rule_id"] for n in by_rule(found, "FLG_")) == ["FLG_001", "FLG_003", "FLG_008"]
    assert by_rule(found, "FLG_001")[0]["message"] == (
        "fare_leg_rules.txt line 2: fare_product_id 'P9' is not defined in fare_products.txt.")


JAPANESE = {
    "agency.txt": "agency_id,agency_name,agency_url,agency_timezone,agency_lang\n"
                  "1234567890123,港バス,https://bus.example.jp/,Asia/Tokyo,ja\n",
    "routes.txt": "route_id,agency_id,route_short_name,route_long_name,route_type\nT1,1234567890123,,港線,0\n",
    "feed_info.txt": "feed_publisher_name,feed_publisher_url,feed_lang,feed_version,feed_start_date,"
                     "feed_end_date\nPort,https://bus.example.jp/,ja,1,20250101,20251231\n",
    "fare_attributes.txt": "fare_id,price,currency_type,payment_method,transfers\nF1,200,USD,0,\n",
    "translations.txt": "table_name,field_name,language,translation,record_id\n"
                        "agency,agency_name,ja-Hrkt,みなとばす,1234567890123\n",
}


def test_gtfs_jp_findings_follow_the_profile_and_select_its_texts():
    for profile, codes in [("auto", ["JPN_008"]), ("v3", ["JPN_008", "JPN_026", "JPN_027"]),
                           ("v4", ["JPN_008", "JPN_026"])]:
        found = by_rule(notices(JAPANESE, lang="en", config={"gtfs_jp_profile": profile}), "JPN_")
        assert sorted(n["rule_id"] for n in found) == codes, profile
        assert all(n["details"]["jp_profile"] == profile for n in found)
    v3 = sorted(by_rule(notices(JAPANESE, lang="en", config={"gtfs_jp_profile": "v3"}), "JPN_"),
                key=lambda n: n["rule_id"])
    assert v3[0]["message"] == ("Route 'T1': route_long_name has no kana (ja-Hrkt) reading in "
                                "translations.txt; the selected GTFS-JP profile (V3) requires one.")
    assert v3[1]["message"] == ("GTFS-JP V3 requires currency_type JPY, but 1 fare records use 'USD'. "
                                "Examples: F1.")


def test_feeds_not_treated_as_gtfs_jp_get_no_gtfs_jp_finding():
    assert by_rule(notices({}, config={"gtfs_jp_profile": "v3"}), "JPN_") == []
