"""The service calendar job: services active on few days, gaps between active
dates, calendar end dates, the feed_info window, exception-heavy services and
the feed's state relative to today."""
import pytest

from analytics_support import findings, run, stage_notices

CALENDAR_HEADER = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"


def dates(services):
    """calendar_dates.txt adding every listed date of each service."""
    return {"calendar_dates.txt": "service_id,date,exception_type\n" + "".join(
        f"{service},{d},1\n" for service, ds in services.items() for d in ds)}


def only_dates(services, *rules, **kwargs):
    """Findings of a feed whose services come from calendar_dates.txt alone."""
    return findings(dates(services), *rules, drop=("calendar.txt",), **kwargs)


def notices(files, *rules, **kwargs):
    return stage_notices(run(files, **kwargs), "k6", *rules)


@pytest.mark.parametrize("services, expected", [
    # A span of 31 days: a service needs more than service_gap_days (7) active days.
    ({"SEVEN": range(20250101, 20250108), "EIGHT": range(20250101, 20250109), "ONE": [20250131]},
     [("CAL_010", "ONE", None, "1", "> 7"), ("CAL_010", "SEVEN", None, "7", "> 7")]),
    # A span of 10 days: fewer than a fifth of the days (1 < 2.0; 2 < 2.0 is false).
    ({"A": [20250101], "B": [20250101, 20250110]}, [("CAL_010", "A", None, "1/10 days (10%)", "≥ %20")]),
    # 1 day of 8 is 12.5%, shown rounded to the even neighbour.
    ({"A": [20250101], "B": [20250101, 20250108]}, [("CAL_010", "A", None, "1/8 days (12%)", "≥ %20")]),
])
def test_services_active_on_few_days(services, expected):
    assert only_dates(services, "CAL_010", today=0) == expected


def test_gaps_are_grouped_and_near_term_gaps_told_apart():
    services = {"b": [20240101, 20240116], "a": [20240101, 20240116], "c": [20240101, 20240115]}
    [gap] = stage_notices(run(dates(services), drop=("calendar.txt",), today=0), "k6", "CAL_007", "CAL_012")
    assert (gap["rule_id"], gap["entity_id"], gap["observed_value"], gap["expected_value"]) == \
        ("CAL_007", "20240101-20240116", "14", "< 14")
    assert gap["message"] == "20240101-20240116 arası 14 günlük boşluk 2 serviste: a, b."
    assert gap["details"] == {"services": "a,b"}

    near = {"S": [20250301, 20250320]}
    # The first missing day, 20250302, lies 30 days after 20250131 and 31 after 20250130.
    assert only_dates(near, "CAL_007", "CAL_012", today=20250131) == [
        ("CAL_012", "20250301-20250320", None, "18", "< 14")]
    assert only_dates(near, "CAL_007", "CAL_012", today=20250130) == [
        ("CAL_007", "20250301-20250320", None, "18", "< 14")]
    [one] = notices(dates(near), "CAL_012", drop=("calendar.txt",), today=20250131)
    assert one["message"] == "20250301-20250320 arası 18 günlük yakın dönem inaktif aralık 'S' servisinde."


def test_a_gap_shared_by_many_services_is_one_finding():
    services = {f"S{k:03}": [20240101, 20240116] for k in range(300)}
    [gap] = notices(dates(services), "CAL_007", "CAL_012", drop=("calendar.txt",), today=0)
    assert gap["details"] == {"services": ",".join(sorted(services))}


def test_a_service_spanning_today_without_upcoming_days():
    # WKDY has the sample's three weekday trips; WKND ended yesterday; IDLE has no trip.
    services = {"WKDY": [20250501, 20250701], "WKND": [20250501, 20250531],
                "IDLE": [20250501, 20250701], "SOON": [20250501, 20250608, 20250701]}
    files = {**dates(services), "trips.txt": "route_id,service_id,trip_id\n"
             "T1,WKDY,T1-WD-0700-OUT\nT1,WKDY,T1-WD-0730-IN\nT1,WKDY,T1-WD-0800-OUT\n"
             "T1,WKND,T1-WE-0900-OUT\nT1,SOON,T1-SOON\n"}
    [n] = notices(files, "CAL_021", drop=("calendar.txt",))
    assert (n["entity_id"], n["observed_value"], n["expected_value"]) == ("WKDY", "0 / 7", "≥ 1 / 7")
    assert n["message"] == ("'WKDY' servisi bugünü kapsıyor ama önümüzdeki 7 günde aktif günü yok "
                            "(3 sefer etkileniyor).")


@pytest.mark.parametrize("end, expected", [
    (20280101, [("CAL_023", "S", 2, "20280101", "< 20280101")]),  # 3 years after 2025
    (20271231, []),
    (20250601, []),                                               # ends today
    # Feed-level aggregation folds CAL_008 into one notice per end date.
    (20250602, [("CAL_008", None, None, "20250602", "> 30")]),
    (20250701, [("CAL_008", None, None, "20250701", "> 30")]),    # 30 days left
    (20250702, []),
])
def test_calendar_end_dates_far_ahead_or_close(end, expected):
    # CAL_008 keeps one notice per feed, so each end date runs alone.
    calendar = {"calendar.txt": CALENDAR_HEADER + f"S,1,1,1,1,1,1,1,20250101,{end}\n"}
    assert findings(calendar, "CAL_023", "CAL_008") == expected
    assert findings(calendar, "CAL_023", "CAL_008", today=0) == []


def test_end_date_aggregate_in_the_message():
    calendar = {"calendar.txt": CALENDAR_HEADER + "S,1,1,1,1,1,1,1,20250101,20250602\n"}
    [n] = notices(calendar, "CAL_008")
    assert (n["field"], n["message"]) == (
        "end_date", "calendar.txt içinde 1 servisinin end_date değeri 20250602 tarihinde sona eriyor.")


def test_services_active_outside_the_feed_info_window():
    files = {**dates({"WKDY": list(range(20231225, 20231232)) + list(range(20240101, 20240111)),
                      "INSIDE": [20240105], "NOTRIPS": [20231201]}),
             "feed_info.txt": "feed_publisher_name,feed_publisher_url,feed_lang,feed_start_date,feed_end_date\n"
                              "P,https://p.example/,en,20240101,20241231\n",
             "trips.txt": "route_id,service_id,trip_id\nT1,WKDY,T1-WD-0700-OUT\nT1,INSIDE,T1-WD-0730-IN\n"}
    [n] = notices(files, "CAL_014", drop=("calendar.txt",), today=0)
    assert (n["entity_id"], n["field"], n["observed_value"], n["expected_value"]) == \
        ("WKDY", "feed_start_date|feed_end_date", "20231225..20240110", "20240101..20241231")
    assert n["details"] == {"days_after": "0", "days_before": "7"}
    assert n["message"].endswith("dışına taşıyor: 7 gün önce, 0 gün sonra.")


def test_services_defined_mostly_by_exceptions():
    # Mondays from 20250106: FIVE has 2 of them and 3 added days (3 > 5 / 2),
    # SIX has 3 and 3 added days (3 > 3 is false); NODAYS sets no weekday.
    calendar = CALENDAR_HEADER + ("FIVE,1,0,0,0,0,0,0,20250106,20250113\n"
                                  "SIX,1,0,0,0,0,0,0,20250106,20250120\n"
                                  "NODAYS,0,0,0,0,0,0,0,20250106,20250120\n")
    added = {s: [20250107, 20250108, 20250109] for s in ("FIVE", "SIX", "NODAYS", "NOCAL")}
    got = findings({"calendar.txt": calendar, **dates(added)}, "CLD_007", today=0)
    assert got == [("CLD_007", "FIVE", None, "3 exception", None)]


def test_a_feed_whose_services_all_start_after_today():
    services = {"Y": [20250801], "X": [20250701, 20250702]}
    assert only_dates(services, "CAL_015", "CAL_017") == [
        ("CAL_015", None, None, "20250701", "≤ 20250601"),
        ("CAL_017", "X", None, "20250701", "≤ 20250601"),
        ("CAL_017", "Y", None, "20250801", "≤ 20250601")]
    # One service already running: no CAL_017 for the others, no CAL_015.
    assert only_dates({**services, "RUN": [20250601]}, "CAL_015", "CAL_017") == []


def test_ended_services_grouped_by_last_date_and_a_far_last_date():
    services = {"B": [20240101, 20240110], "A": [20240105, 20240110], "C": [20240301], "NOW": [20240401]}
    got = notices(dates(services), "CAL_013", drop=("calendar.txt",), today=20240401)
    assert [(n["entity_id"], n["details"]["services"]) for n in got] == [("20240110", "A,B"), ("20240301", "C")]
    assert got[0]["message"] == ("Son aktif tarihi 20240110 olan 2 servisin süresi dolmuş: A, B — bu servislere "
                                 "ait seferler bugün için bulunamaz.")
    assert got[1]["message"] == ("'C' takviminin süresi dolmuş (son aktif tarih: 20240301) — bu servise ait "
                                 "seferler bugün için bulunamaz.")

    # 730 days after 20240101 is 20251231.
    assert only_dates({"S": [20240101, 20251231]}, "CAL_016", today=20240101) == []
    assert only_dates({"S": [20240101, 20260101]}, "CAL_016", today=20240101) == [
        ("CAL_016", None, None, "20260101", "≤ +2 years")]
