"""agency.txt and stops.txt through the whole run: record numbers, the feed
summary built from the agency records, and GTFS-JP detection from agencies and
stop names."""
import json

import pytest

from conftest import k2_findings, make_feed, sample_files, validate_json

AGENCY_HEADER = ("agency_id,agency_name,agency_url,agency_timezone,agency_lang,agency_phone,"
                 "agency_email,agency_fare_url\n")
STOPS_HEADER = "stop_id,stop_code,stop_name,stop_lat,stop_lon,location_type,wheelchair_boarding\n"


def run(files, lang="tr", **config):
    return validate_json(make_feed(files), config_json=json.dumps(config), lang=lang)["Ok"]


def with_files(**changes):
    files = sample_files()
    files.update({f"{stem}.txt": text for stem, text in changes.items()})
    return files


def test_findings_after_a_dropped_record_carry_its_record_number():
    # Record 6 repeats the header and is dropped; the blank line is no record.
    stops = sample_files()["stops.txt"] + STOPS_HEADER + "\nBAD,105,Bad,27.1,27.1,0,7\n"
    notices = run(with_files(stops=stops))["notices"]
    assert [(n["rule_id"], n["line"]) for n in notices if n["rule_id"] in ("ARC_034", "STP_013")] \
        == [("ARC_034", 6), ("STP_013", 7)]


def test_agency_findings_carry_record_numbers():
    # Record 3 repeats the header and is dropped.
    agency = (AGENCY_HEADER
              + "KBT,Kestrel Bay Transit,http://transit.kestrelbay.example/,Europe/Istanbul,en,,,\n"
              + AGENCY_HEADER
              + "FER,Ferry,https://ferry.example/,europe/istanbul,en,888.281.2681,,\n")
    assert k2_findings({"agency.txt": agency}, "agency.txt") == [
        ("AGN_004", 4, "agency_timezone", "europe/istanbul", "FER"),
        ("AGN_015", 2, "agency_url", "http://transit.kestrelbay.example/", "KBT"),
        ("AGN_016", 4, "agency_phone", "888.281.2681", "FER"),
    ]


def test_feed_summary_lists_agencies_with_cleaned_texts_and_the_first_feed_info():
    agency = (AGENCY_HEADER
              + "KBT, Kestrel Bay Transit ,https://transit.kestrelbay.example/ ,Europe/Istanbul,"
                "en, +90 232 555 0100 ,info@kestrelbay.example,\n"
              + "FER,   ,   , Europe/Istanbul ,,,, https://ferry.example/fares\n")
    feed_info = sample_files()["feed_info.txt"] + \
        "Someone Else,https://else.example/,fr,20250101,20251231,9,x@else.example\n"
    summary = run(with_files(agency=agency, feed_info=feed_info))["feed_summary"]
    # Member order matters as well as the values.
    assert list(summary) == ["agency_count", "agencies", "feed_info"]
    assert summary["agency_count"] == 2
    assert [list(a.items()) for a in summary["agencies"]] == [
        [("agency_id", "KBT"), ("agency_name", "Kestrel Bay Transit"),
         ("agency_url", "https://transit.kestrelbay.example/"),
         ("agency_timezone", "Europe/Istanbul"), ("agency_lang", "en"),
         ("agency_phone", "+90 232 555 0100"), ("agency_email", "info@kestrelbay.example")],
        # A name of blanks stays as the empty text; a URL of blanks is left out.
        [("agency_id", "FER"), ("agency_name", ""), ("agency_timezone", "Europe/Istanbul"),
         ("agency_fare_url", "https://ferry.example/fares")],
    ]
    assert list(summary["feed_info"].items()) == [
        ("feed_publisher_name", "Kestrel Bay Transit"),
        ("feed_publisher_url", "https://transit.kestrelbay.example/"),
        ("feed_lang", "en"), ("feed_version", "2025.1"),
        ("feed_contact_email", "data@kestrelbay.example"),
    ]


def test_feed_summary_without_agency_file_or_feed_info():
    files = sample_files()
    del files["agency.txt"], files["feed_info.txt"]
    assert run(files)["feed_summary"] == {"agency_count": 0}


def agency_row(name="Kestrel Bay Transit", zone="Europe/Istanbul", lang="en"):
    return (AGENCY_HEADER
            + f"KBT,{name},https://transit.kestrelbay.example/,{zone},{lang},,,\n")


def stops_with_name(name):
    return STOPS_HEADER + f"HARB,101,{name},38.4215,27.1289,0,1\n"


# ARC_011 (file sizes) is reported for every feed; the GTFS-JP list removes it
# only from feeds treated as GTFS-JP.
JP_ONLY = {"disabled_rule_ids_gtfs_jp": ["ARC_011"]}


@pytest.mark.parametrize("changes, is_gtfs_jp", [
    pytest.param({"agency": agency_row(zone="Asia/Tokyo", lang="ja")}, True, id="ja in Tokyo"),
    pytest.param({"agency": agency_row(zone="asia/tokyo", lang="JA-jp")}, True,
                 id="ja in tokyo, any case"),
    pytest.param({"agency": agency_row(zone="Asia/Seoul", lang="ja")}, False, id="ja in Seoul"),
    pytest.param({"agency": agency_row(zone="Asia/Tokyo", lang="ko")}, False, id="ko in Tokyo"),
    pytest.param({"agency": agency_row(name="みなと交通")}, True, id="hiragana agency"),
    pytest.param({"agency": agency_row(name="港ﾊﾞｽ")}, True, id="half-width katakana agency"),
    pytest.param({"agency": agency_row(name="港交通")}, False, id="ideographs only"),
    pytest.param({"stops": stops_with_name("ミナト駅")}, True, id="katakana stop"),
    pytest.param({"stops": stops_with_name("港駅")}, False, id="ideograph stop"),
])
def test_gtfs_jp_detected_from_agencies_and_stop_names(changes, is_gtfs_jp):
    files = with_files(**changes)
    assert any(n["rule_id"] == "ARC_011" for n in run(files)["notices"])
    removed = not any(n["rule_id"] == "ARC_011" for n in run(files, **JP_ONLY)["notices"])
    assert removed == is_gtfs_jp
