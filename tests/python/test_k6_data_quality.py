"""The data-quality job: feed-level checks, the feed_info validity window and
missing recommended files."""
import pytest

from analytics_support import findings, run, stage_notices
from conftest import sample_files

STOPS_HEADER = "stop_id,stop_name,stop_lat,stop_lon,parent_station\n"
FEED_INFO_HEADER = ("feed_publisher_name,feed_publisher_url,feed_lang,feed_start_date,feed_end_date,"
                    "feed_contact_email,feed_contact_url\n")


def codes(result, *rules):
    return [n["rule_id"] for n in stage_notices(result, "k6", *rules)]


@pytest.mark.parametrize("url,reported", [
    ("https://x.example/gtfs/feed.ZIP?key=1#top", False),
    ("https://x.example/feed.zip", False),
    ("https://x.example/feed.zip/latest", True),
    ("https://x.example/gtfs", True),
    ("https://x.example/FEED.zip.old", True),
])
def test_publication_url_must_name_a_zip_file(url, reported):
    got = findings(None, "ARC_028", config={"source_url": url})
    assert got == ([("ARC_028", None, None, url, "kalıcı URL .../dosya.zip")] if reported else [])


def test_stop_name_profile_generic_words_and_parent_names():
    stops = STOPS_HEADER + (
        "A,Main Street Stop,38.42,27.12,\n"
        "B,Bus-station 3,38.42,27.13,\n"
        "C,Union Station,38.42,27.14,\n"
        "D,CENTRAL STATION,38.42,27.15,\n"
        "E,Union Station North,38.42,27.16,\n"
        "F,Stopover,38.42,27.17,\n"
        "P,Central,38.43,27.12,\n"
        "Q,Platform 2,38.43,27.13, P \n"
        "R,Central Platform 2,38.43,27.14,P\n"
        "U,Platform 3,38.43,27.15,NOPE\n")
    got = findings({"stops.txt": stops}, "STP_040", "STP_041", config={"stop_name_best_practices": True})
    assert got == [
        ("STP_040", "A", 2, "Main Street Stop", None),
        ("STP_040", "B", 3, "Bus-station 3", None),
        ("STP_040", "E", 6, "Union Station North", None),
        ("STP_041", "Q", 9, "Platform 2", "Central içermeli"),
    ]
    assert findings({"stops.txt": stops}, "STP_040", "STP_041") == []


@pytest.mark.parametrize("today,dates,reported", [
    (20240601, "20240530,20240531", True),
    (20240601, "20240531,20240601", False),
])
def test_no_service_active_from_today(today, dates, reported):
    rows = "".join(f"WKDY,{d},1\nWKND,{d},1\n" for d in dates.split(","))
    files = {"calendar_dates.txt": "service_id,date,exception_type\n" + rows}
    result = run(files, today=today, drop=("calendar.txt",))
    assert codes(result, "DQ_005") == (["DQ_005"] if reported else [])


def trips(count, with_shape):
    rows = "".join(f"T1,WKDY,X{i},{'SH' if i < with_shape else ''}\n" for i in range(count))
    return {"trips.txt": "route_id,service_id,trip_id,shape_id\n" + rows,
            "stop_times.txt": "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"}


@pytest.mark.parametrize("count,with_shape,expected", [
    (8, 1, [("DQ_006", None, None, "88%", "≤ %80")]),  # 87.5 rounds to the even 88
    (10, 2, []),                                        # exactly 80% is not reported
    (2, 2, [("DQ_013", None, None, "2", "≥ 3")]),
    (1, 1, [("DQ_013", None, None, "1", "≥ 3")]),
    (3, 3, []),
])
def test_trips_without_shape_and_too_few_trips(count, with_shape, expected):
    assert findings(trips(count, with_shape), "DQ_006", "DQ_013") == expected


def test_trips_without_any_stop_times_record():
    got = findings(trips(3, 3), "DQ_009")
    assert got == [("DQ_009", None, None, "0 stop_times kaydı", None)]
    empty = {"trips.txt": "route_id,service_id,trip_id\n",
             "stop_times.txt": "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"}
    assert findings(empty, "DQ_009") == []


def agencies(n):
    return "agency_id,agency_name,agency_url,agency_timezone\n" + "".join(
        f"A{i},Agency {i},https://a{i}.example/,Europe/Istanbul\n" for i in range(n))


def routes(*agency_ids):
    return "route_id,agency_id,route_short_name,route_long_name,route_type\n" + "".join(
        f"R{i},{a},{'S' + str(i) if i else ''},Long {i},3\n" for i, a in enumerate(agency_ids))


def test_routes_without_agency_by_number_of_agencies():
    one = run({"agency.txt": agencies(1), "routes.txt": routes("", " ", "A0")})
    assert [(n["rule_id"], n["entity_id"], n["message"]) for n in stage_notices(one, "k6", "RTS_025", "DQ_012")] == [
        ("RTS_025", "R0", "'R0' hattında agency_id boş — önerilen alan; tek işletici olsa bile doldurulması "
                          "iyi uygulamadır."),
        ("RTS_025", "R1", "'S1' hattında agency_id boş — önerilen alan; tek işletici olsa bile doldurulması "
                          "iyi uygulamadır."),
    ]
    assert codes(run({"agency.txt": agencies(3), "routes.txt": routes("", "")}), "RTS_025", "DQ_012") == []
    six = run({"agency.txt": agencies(6), "routes.txt": routes("", "")})
    assert [n["message"] for n in stage_notices(six, "k6", "RTS_025", "DQ_012")] == [
        "Feed'de 6 işletici var ancak hiçbir rotada agency_id atanmamış."]


def test_routes_without_description_or_url():
    files = {"routes.txt": "route_id,agency_id,route_short_name,route_long_name,route_type,route_desc,route_url\n"
                           "R1,KBT,,Harbour Line,3,,\n"
                           "R2,KBT,2,,3, ,https://r2.example/\n"
                           "R3,KBT,3,,3,Described,\n"}
    notices = stage_notices(run(files), "k6", "DQ_003", "DQ_004")
    assert [(n["rule_id"], n["entity_id"]) for n in notices] == [
        ("DQ_003", "R1"), ("DQ_003", "R2"), ("DQ_004", "R1"), ("DQ_004", "R3")]
    assert notices[0]["message"] == ("'R1' (Harbour Line) hattında route_desc alanı boş; kullanıcılar hat "
                                     "hakkında ek bilgi alamıyor.")


def test_stop_counts_null_island_and_shared_names():
    def stops(*rows):
        return {"stops.txt": STOPS_HEADER + "".join(f"{r}\n" for r in rows)}
    assert findings(stops("A,One,0.5,-0.3,"), "DQ_011", "DQ_017") == [
        ("DQ_011", None, None, "1", "≥ 2"), ("DQ_017", None, None, "1", None)]
    assert findings(stops("A,One,1.0,0.0,", "B,Two,38,27,"), "DQ_011", "DQ_017") == []
    same = [f"S{i},Test,38.{i},27," for i in range(5)]
    result = run(stops(*same))
    assert [(n["observed_value"], n["message"]) for n in stage_notices(result, "k6", "DQ_022")] == [
        ("100%", "Durakların 5/5 tanesinin adı 'Test' — yer tutucu veya test verisi olabilir.")]
    assert findings(stops(*same[:4]), "DQ_022") == []
    assert findings(stops(*same[:4], "S9,Other,38.9,27,"), "DQ_022") == []


def feed_info(start, end, email="data@x.example", url=""):
    return {"feed_info.txt": FEED_INFO_HEADER + f"P,https://p.example/,en,{start},{end},{email},{url}\n"
                                                "Q,https://q.example/,en,20000101,20000102,,\n"}


@pytest.mark.parametrize("today,start,end,expected", [
    (20240601, 20240101, 20240531, [("FIN_010", "2024-05-31", "≥ today")]),
    (20240601, 20240101, 20240601, [("FIN_019", "2024-06-01", "> +7")]),
    (20240601, 20240101, 20240608, [("FIN_019", "2024-06-08", "> +7")]),
    (20240601, 20240101, 20240609, []),
    (20240101, 20231201, 20251231, []),
    (20240101, 20231201, 20260101, [("FIN_017", "2026-01-01", "≤ +2 years")]),
    (20240601, 20240602, 20241231, [("FIN_016", "2024-06-02", "≤ today")]),
    (20240601, 20240501, 20240501, [("FIN_010", "2024-05-01", "≥ today"), ("FIN_020", "0", "≥7")]),
    (20240601, 20240701, 20240601, [("FIN_016", "2024-07-01", "≤ today"), ("FIN_019", "2024-06-01", "> +7"),
                                    ("FIN_020", "0", "≥7")]),
    (0, 20200101, 20200107, [("FIN_020", "6", "≥7")]),
    (0, 20200101, 20200108, []),
    (0, 20200101, 20241231, [("CAL_020", "5 years", "≤5 years")]),
    (0, 20200101, 20241230, []),
    (1231, 20240101, 20240201, [("FIN_016", "2024-01-01", "≤ today"), ("FIN_017", "2024-02-01", "≤ +2 years")]),
])
def test_feed_validity_window(today, start, end, expected):
    result = run(feed_info(start, end), today=today)
    got = stage_notices(result, "k6", "FIN_010", "FIN_016", "FIN_017", "FIN_018", "FIN_019", "FIN_020", "CAL_020")
    assert sorted((n["rule_id"], n["observed_value"], n["expected_value"]) for n in got) == sorted(expected)


def test_expiry_warning_details_and_message():
    result = run(feed_info(20240101, 20240608), today=20240601)
    [notice] = stage_notices(result, "k6", "FIN_019")
    assert notice["details"] == {"days_left": "7", "warning_days": "7"}
    assert notice["message"] == ("Feed'in geçerlilik süresi 2024-06-08 tarihinde doluyor — 7 gün kaldı "
                                 "(uyarı eşiği: 7 gün).")


@pytest.mark.parametrize("email,url,reported", [("  ", "", True), ("a@x.example", "", False),
                                                ("", "https://c.example/", False)])
def test_technical_contact(email, url, reported):
    result = run(feed_info(20240101, 20241231, email, url), today=20240601)
    assert codes(result, "FIN_018") == (["FIN_018"] if reported else [])
    assert codes(run(feed_info(20240101, 20241231, email, url), today=0), "FIN_018") == []


@pytest.mark.parametrize("files,drop,expected_file", [
    ({}, ("feed_info.txt",), "shapes.txt/feed_info.txt"),
    ({}, (), "shapes.txt"),
    ({"shapes.txt": "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n"}, ("feed_info.txt",), "feed_info.txt"),
    ({"routes.txt": "route_id,agency_id,route_short_name,route_type,continuous_pickup\nT1,KBT,T1,0,0\n"}, (), None),
    ({"routes.txt": "route_id,agency_id,route_short_name,route_type,continuous_pickup\nT1,KBT,T1,0,1\n"}, (),
     "shapes.txt"),
])
def test_missing_recommended_files(files, drop, expected_file):
    got = [n["file"] for n in stage_notices(run(files, drop=drop), "k6", "ARC_020")]
    assert got == ([expected_file] if expected_file else [])


def test_flexible_locations_need_no_shapes():
    stop_times = ("trip_id,stop_id,location_group_id,stop_sequence,start_pickup_drop_off_window,"
                  "end_pickup_drop_off_window\n"
                  + "".join(f"{t},,G1,{s},08:00:00,09:00:00\n" for t in ("T1-WD-0700-OUT",) for s in (1, 2)))
    assert codes(run({"stop_times.txt": stop_times}), "ARC_020") == []
