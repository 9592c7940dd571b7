"""The calendar-override job: routes served twice over by services running the
same trips (OPR_019, OPR_020), configured override windows (OPR_021 to
OPR_023), and the route service patterns (OPR_004, OPR_012, OPR_015)."""
import datetime

import pytest

from analytics_support import STOP_TIMES_HEADER, findings, run, stage_notices

CALENDAR_HEADER = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"


def daily(service, start, end):
    return f"{service},1,1,1,1,1,1,1,{start},{end}\n"


def twin_trips(*trips):
    """Route R's trips (trip_id, service_id, first departure) from HARB to HILL."""
    return {"trips.txt": "route_id,service_id,trip_id,direction_id\n" + "".join(
                f"R,{service},{trip},0\n" for trip, service, _ in trips),
            "stop_times.txt": STOP_TIMES_HEADER + "".join(
                f"{trip},{dep},{dep},HARB,1\n{trip},07:30:00,07:30:00,HILL,2\n" for trip, _, dep in trips),
            "routes.txt": "route_id,agency_id,route_short_name,route_type\nR,KBT,R,3\n"}


TWINS = twin_trips(("A", "S1", "07:00:00"), ("B", "S2", "07:00:00"))


def conflicts(files, **kwargs):
    return [(n["rule_id"], n["observed_value"], n["message"], n["details"])
            for n in stage_notices(run(files, **kwargs), "k6", "OPR_019", "OPR_020")]


def test_two_services_running_the_same_trips_on_one_day():
    calendar = {"calendar.txt": CALENDAR_HEADER + daily("S1", 20240501, 20240501) + daily("S2", 20240501, 20240501)}
    assert conflicts({**TWINS, **calendar}) == [(
        "OPR_019", "1", "'R' hattında 1 günde birden fazla aktif servis var. Örnek tarihler: 20240501.",
        {"active_service_patterns": "S1+S2: 1 gün", "conflict_day_count": "1", "sample_dates": "20240501"})]
    # One second apart at the first stop: different trips.
    shifted = twin_trips(("A", "S1", "07:00:00"), ("B", "S2", "07:00:01"))
    assert conflicts({**shifted, **calendar}) == []
    # A day named in calendar_dates.txt for one of them is an exception day.
    added = {"calendar_dates.txt": "service_id,date,exception_type\nS2,20240501,1\n"}
    assert conflicts({**TWINS, **calendar, **added}) == [(
        "OPR_020", "1",
        "'R' hattında 1 exception gününde birden fazla aktif servis var — override çakışması riski. Örnek "
        "tarihler (parantezde çakışan çalışma takvimleri): 20240501 (S1, S2).",
        {"active_service_patterns": "S1+S2: 1 gün", "conflict_day_count": "1", "sample_dates": "20240501",
         "sample_dates_detail": "20240501 (S1, S2)"})]


def test_only_the_services_active_that_day_decide_an_exception_day():
    # S3 is removed on 20240501: not active, so the day stays ordinary.
    files = {**twin_trips(("A", "S1", "07:00:00"), ("B", "S2", "07:00:00"), ("C", "S3", "09:00:00")),
             "calendar.txt": CALENDAR_HEADER + daily("S1", 20240501, 20240512) + daily("S2", 20240501, 20240512)
             + daily("S3", 20240501, 20240502),
             "calendar_dates.txt": "service_id,date,exception_type\nS3,20240501,2\n"}
    [(rule, observed, message, details)] = conflicts(files)
    assert (rule, observed) == ("OPR_019", "12")
    assert message.endswith("Örnek tarihler: 20240501, 20240502, 20240503.")
    assert details["sample_dates"] == ",".join(str(d) for d in range(20240501, 20240511))
    assert details["active_service_patterns"] == "S1+S2: 11 gün; S1+S2+S3: 1 gün"


def test_a_service_without_stop_times_shares_no_trip():
    files = {**TWINS, "calendar.txt": CALENDAR_HEADER + daily("S1", 20240501, 20240510) + daily("S2", 20240501, 20240510)}
    files["stop_times.txt"] = "\n".join(l for l in files["stop_times.txt"].splitlines() if not l.startswith("B,")) + "\n"
    assert conflicts(files) == []


def overrides(*rules):
    return {"calendar_override_rules": [
        {"route_id": route, "start_date": start, "end_date": end, "base_service_ids": base,
         "override_service_ids": override} for route, start, end, base, override in rules]}


def override_notices(files, config, **kwargs):
    return [(n["rule_id"], n["entity_id"], n["message"], n["details"])
            for n in stage_notices(run(files, config=config, **kwargs), "k6", "OPR_021", "OPR_022", "OPR_023")]


def test_configured_overrides():
    # The sample: WKDY on weekdays, WKND on weekends, all of 2025.
    config = overrides(
        ("T1", 20250602, 20250608, ["WKDY", "WKDY"], ["WKND"]),  # Monday to Sunday
        ("NOPE", 20250607, 20250608, ["MISSING"], ["WKND"]),    # as declared on both days
    )
    got = override_notices({}, config)
    assert got == [
        ("OPR_022", "T1", "'T1' hattında 5 günde override servisi (WKND) bekleniyor ancak aktif değil; base servis "
         "(WKDY,WKDY) çalışıyor. İlk gün: 20250602.",
         {"base_services": "WKDY,WKDY", "conflict_day_count": "5", "override_services": "WKND",
          "sample_dates": "20250602,20250603,20250604,20250605,20250606"})]
    both = override_notices({}, overrides(("T1", 20250601, 20250630, ["WKDY", "WKND"], ["WKND"])))
    assert [(r, d["conflict_day_count"], d["sample_dates"].split(",")[:2]) for r, _, _, d in both] == [
        ("OPR_021", "9", ["20250601", "20250607"]), ("OPR_022", "21", ["20250602", "20250603"])]
    assert both[0][2] == ("'T1' hattında 9 günde override servisi (WKND) aktif ancak base servisi (WKDY,WKND) de "
                          "aktif kalmış. İlk gün: 20250601.")
    # Without any service dates every day of every window is served by neither.
    empty = override_notices({"calendar.txt": CALENDAR_HEADER}, overrides(
        ("T1", 20250601, 20250612, ["WKDY"], ["WKND"]), ("X", 20991231, 20991231, ["A"], ["B"])))
    assert [(r, e, d["conflict_day_count"], len(d["sample_dates"].split(","))) for r, e, _, d in empty] == [
        ("OPR_023", "T1", "12", 10), ("OPR_023", "X", "1", 1)]
    assert empty[1][2] == ("'X' hattında 1 günde ne base (A) ne override (B) servisi aktif — hat servissiz kalmış. "
                           "İlk gün: 20991231.")


def test_many_long_override_windows_stay_fast():
    ids = [f"S{i}" for i in range(2000)]
    # A century-long window per rule; dedup keeps one notice per rule and route.
    config = overrides(*[(f"R{i}", 20000101, 20991231, ids + ["WKDY", "WKND"], ids + ["WKND"]) for i in range(20)])
    got = override_notices({}, config)
    assert sorted((r, e, d["conflict_day_count"]) for r, e, _, d in got) == sorted(
        (rule, f"R{i}", count) for i in range(20)
        for rule, count in [("OPR_021", "104"), ("OPR_022", "261"), ("OPR_023", str(36525 - 365))])


def test_routes_without_weekend_service():
    files = {"trips.txt": "route_id,service_id,trip_id\nT1,WKDY,T1-WD-0700-OUT\nWE,WKDY,T1-WD-0730-IN\n"
                          "WE,WKND,T1-WD-0800-OUT\nGONE,NOWHERE,T1-WE-0900-OUT\n",
             "routes.txt": "route_id,agency_id,route_short_name,route_type\nT1,KBT,Line 1,3\nWE,KBT,,3\n"}
    got = [(n["entity_id"], n["message"], n["details"]) for n in stage_notices(run(files), "k6", "OPR_004")]
    assert sorted(got) == [
        ("GONE", "'GONE' kodlu hattın aktif servislerinde hafta sonu (Cumartesi/Pazar) günü yok.",
         {"route_label": "GONE"}),
        ("T1", "'Line 1' kodlu hattın aktif servislerinde hafta sonu (Cumartesi/Pazar) günü yok.",
         {"route_label": "Line 1"})]
    # Without any service dates the check does not run at all.
    no_dates = {**files, "calendar_dates.txt": "service_id,date,exception_type\n"}
    assert stage_notices(run(no_dates, drop=("calendar.txt",)), "k6", "OPR_004") == []


@pytest.mark.parametrize("dates, expected", [
    ([20240101, 20240110], [("OPR_012", "S", None, "8", "≤ 7")]),
    ([20240101, 20240108], []),
    ([20240101, 20240109], []),  # exactly service_gap_days: within the expected value
    ([20240101, 20240112, 20240123], [("OPR_012", "S", None, "10", "≤ 7")]),
    ([20240101], []),
])
def test_long_gaps_in_a_service(dates, expected):
    files = {"calendar_dates.txt": "service_id,date,exception_type\n" + "".join(f"S,{d},1\n" for d in dates),
             "trips.txt": "route_id,service_id,trip_id\nT1,S,T1-WD-0700-OUT\n"}
    assert findings(files, "OPR_012", drop=("calendar.txt",)) == expected
    if expected:
        [n] = stage_notices(run(files, drop=("calendar.txt",)), "k6", "OPR_012")
        assert n["message"] == f"'S' servisinde 20240101-{dates[1]} arasında {expected[0][3]} günlük servis boşluğu var."


def test_routes_running_both_ways_on_one_shape():
    trips = "route_id,service_id,trip_id,direction_id,shape_id\n" + "".join(
        f"{r},WKDY,{r}-{d},{d},{shape}\n" for r, shape in
        [("BUS", "P"), ("TRAM", "P"), ("EXT", "P"), ("TWO", "P{d}"), ("NODIR", "P")] for d in (0, 1))
    trips = trips.replace("NODIR,WKDY,NODIR-0,0", "NODIR,WKDY,NODIR-0,").replace("NODIR,WKDY,NODIR-1,1", "NODIR,WKDY,NODIR-1,")
    trips = trips.replace("P{d}", "PX", 1).replace("P{d}", "PY", 1)
    routes = "route_id,agency_id,route_short_name,route_type\n" + "".join(
        f"{r},KBT,{r.lower()},{t}\n" for r, t in [("BUS", 3), ("TRAM", 0), ("EXT", 100), ("TWO", 3), ("NODIR", 3)])
    shapes = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n" + "".join(
        f"{s},38.42,27.13,1\n{s},38.43,27.14,2\n" for s in ("P", "PX", "PY"))
    got = stage_notices(run({"trips.txt": trips, "routes.txt": routes, "shapes.txt": shapes}), "k6", "OPR_015")
    assert sorted((n["entity_id"], n["observed_value"], n["details"]["route_label"]) for n in got) == [
        ("BUS", "1 shape (P)", "bus"), ("EXT", "1 shape (P)", "ext")]
    bus = next(n for n in got if n["entity_id"] == "BUS")
    assert bus["message"] == "'bus' kodlu hattın tüm seferleri tek bir güzergah şekli kullanıyor (P)."
    assert bus["details"] == {"route_label": "bus", "shape_id": "P"}


def test_several_routes_with_an_exception_day_inside_a_run():
    # Routes Z and A (Z first in trips.txt) each run one trip under S1 and under S2;
    # 20240502 is also listed in calendar_dates.txt, between two ordinary days.
    trips = [(f"{route}{n}", service, route) for route in "ZA" for n, service in ((1, "S1"), (2, "S2"))]
    files = {"trips.txt": "route_id,service_id,trip_id,direction_id\n"
                          + "".join(f"{route},{service},{trip},0\n" for trip, service, route in trips),
             "stop_times.txt": STOP_TIMES_HEADER + "".join(
                 f"{trip},07:00:00,07:00:00,HARB,1\n{trip},07:30:00,07:30:00,HILL,2\n" for trip, _, _ in trips),
             "routes.txt": "route_id,agency_id,route_short_name,route_type\nZ,KBT,Z,3\nA,KBT,A,3\n",
             "calendar.txt": CALENDAR_HEADER + daily("S1", 20240501, 20240503) + daily("S2", 20240501, 20240503),
             "calendar_dates.txt": "service_id,date,exception_type\nS2,20240502,1\n"}
    found = stage_notices(run(files), "k6", "OPR_019", "OPR_020")
    assert sorted((n["rule_id"], n["entity_id"], n["observed_value"], n["details"]["sample_dates"],
                   n["details"]["active_service_patterns"], n["details"].get("sample_dates_detail"))
                  for n in found) == [
        ("OPR_019", "A", "2", "20240501,20240503", "S1+S2: 2 gün", None),
        ("OPR_019", "Z", "2", "20240501,20240503", "S1+S2: 2 gün", None),
        ("OPR_020", "A", "1", "20240502", "S1+S2: 1 gün", "20240502 (S1, S2)"),
        ("OPR_020", "Z", "1", "20240502", "S1+S2: 1 gün", "20240502 (S1, S2)")]


def test_many_routes_each_with_their_own_services():
    # Route Rk runs one trip under Ak and one under Bk, both daily for k + 1
    # days: each route's own service list decides its day count.
    start = datetime.date(2024, 5, 1)
    count = 70
    trips = [(f"R{k:02}", f"{side}{k}", f"{side}{k}t") for k in range(count) for side in "AB"]
    files = {"trips.txt": "route_id,service_id,trip_id,direction_id\n"
                          + "".join(f"{route},{service},{trip},0\n" for route, service, trip in trips),
             "stop_times.txt": STOP_TIMES_HEADER + "".join(
                 f"{trip},07:00:00,07:00:00,HARB,1\n{trip},07:30:00,07:30:00,HILL,2\n" for _, _, trip in trips),
             "routes.txt": "route_id,agency_id,route_short_name,route_type\n"
                           + "".join(f"R{k:02},KBT,R{k:02},3\n" for k in range(count)),
             "calendar.txt": CALENDAR_HEADER + "".join(
                 daily(service, start.strftime("%Y%m%d"),
                       (start + datetime.timedelta(days=int(service[1:]))).strftime("%Y%m%d"))
                 for _, service, _ in trips)}
    found = stage_notices(run(files), "k6", "OPR_019", "OPR_020")
    assert [(n["rule_id"], n["entity_id"], n["observed_value"], n["details"]["active_service_patterns"])
            for n in found] == [("OPR_019", f"R{k:02}", f"{k + 1}", f"A{k}+B{k}: {k + 1} gün") for k in range(count)]
