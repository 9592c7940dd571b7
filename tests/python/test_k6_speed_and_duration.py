"""The speed and duration job: trip timing, segment speeds and distances, and
the findings gathered across trips."""
import json
import math
import os
import random

import pytest

from analytics_support import STOP_TIMES_HEADER, run, stage_notices
from conftest import make_feed, sample_files, validate_on_one_and_all_cpus

KM_PER_DEGREE = 12742.0 / 2 * 3.141592653589793 / 180  # along a meridian


def north(km):
    """The latitude km kilometres north of 40°N at longitude 30°E."""
    return 40.0 + km / KM_PER_DEGREE


def speed_feed(stops, stop_times, route_type=3, trips=None):
    """stops: stop_id -> km north of the origin; stop_times: rows after the header."""
    trip_ids = trips or sorted({row.split(",")[0] for row in stop_times.strip().split("\n")})
    return {
        "stops.txt": "stop_id,stop_name,stop_lat,stop_lon\n" + "".join(
            f"{stop},{stop} Durağı,{north(km)!r},30.0\n" for stop, km in stops.items()),
        "routes.txt": "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                      f"R,KBT,R9,Road,{route_type}\n",
        "trips.txt": "route_id,service_id,trip_id,trip_headsign,direction_id\n" + "".join(
            f"R,WKDY,{trip},Merkez,1\n" for trip in trip_ids),
        "stop_times.txt": STOP_TIMES_HEADER + stop_times,
    }


def k6(files, *rules, **kwargs):
    return sorted(stage_notices(run(files, **kwargs), "k6", *rules),
                  key=lambda n: (n["rule_id"], n["entity_id"] or "", n["line"] or 0))


@pytest.mark.parametrize("hour, arrival, departure, reported", [
    (0, "08:00:00", "07:59:00", True), (3, "08:00:00", "07:59:00", True),
    (0, "23:50:00", "00:10:00", True), (3, "23:50:00", "00:10:00", False)])
def test_departure_before_arrival_unless_it_wraps_over_midnight(hour, arrival, departure, reported):
    rows = f"T,07:00:00,07:00:00,A,1\nT,{arrival},{departure},B,2\n"
    got = k6(speed_feed({"A": 0, "B": 1}, rows), "STM_007", config={"service_day_start_hour": hour})
    if not reported:
        assert got == []
        return
    [notice] = got
    assert (notice["line"], notice["observed_value"], notice["expected_value"]) == \
        (3, f"{departure} < {arrival}", f">= {arrival}")
    assert notice["details"]["stop_name"] == "B Durağı"
    assert notice["message"] == (f"'R9' hattı 'T' 07:00 kalkışlı seferi: B Durağı durağında (sıra 2) "
                                 f"kalkış {departure} < varış {arrival} — kalkış varıştan önce. (yön 1)")


def test_many_departures_before_arrivals_become_one_feed_notice():
    rows = "".join(f"T,{8 + i // 60:02}:{i % 60:02}:30,{8 + i // 60:02}:{i % 60:02}:00,S{i},{i + 1}\n"
                   for i in range(51))
    [notice] = k6(speed_feed({f"S{i}": i * 0.1 for i in range(51)}, rows), "STM_007")
    assert (notice["entity_type"], notice["observed_value"]) == ("Feed", "51")
    assert notice["details"] == {"affected_rows": "51", "example_trips": "T, T, T, T, T"}


@pytest.mark.parametrize("route_type, last, rule, observed, expected, severity", [
    (3, "32:00:01", "STM_028", "24:00:01", "24:00:00", "MEDIUM"),
    (3, "32:00:00", None, None, None, None),
    (2, "32:00:01", None, None, None, None),
    (2, "56:00:01", "STM_028", "48:00:01", "48:00:00", "INFO"),
    (3, "08:00:59", "STM_029", "59s", "≥ 60s", None),
    (3, "08:01:00", None, None, None, None)])
def test_trip_duration_limits(route_type, last, rule, observed, expected, severity):
    rows = f"T,08:00:00,08:00:00,A,1\nT,{last},{last},B,2\n"
    got = k6(speed_feed({"A": 0, "B": 0.5}, rows, route_type), "STM_028", "STM_029")
    if rule is None:
        assert got == []
        return
    [notice] = got
    assert (notice["rule_id"], notice["line"], notice["observed_value"], notice["expected_value"]) == \
        (rule, 3, observed, expected)
    if severity == "INFO":
        assert notice["severity"] == "INFO"
    elif severity:
        assert notice["severity"] != "INFO"


def test_arrival_before_an_earlier_departure_skips_rows_without_times():
    rows = "T,08:00:00,08:00:00,A,1\nT,,,B,2\nT,07:55:00,07:56:00,C,3\n"
    [notice] = k6(speed_feed({"A": 0, "B": 1, "C": 2}, rows), "STM_008")
    # The per-trip aggregate keeps the first finding's line and details.
    assert (notice["line"], notice["observed_value"], notice["expected_value"]) == \
        (4, "1", "monotonic trip chronology")
    assert notice["details"]["seq_a"] == "1" and notice["details"]["stop_b"] == "C"
    assert notice["details"]["affected_segments"] == "1"


def test_trips_past_midnight_with_and_without_the_service_day_shift():
    rows = ("N,23:40:00,23:40:00,A,1\nN,23:55:00,23:55:00,B,2\n"
            "N,00:10:00,00:10:00,C,3\nN,00:25:00,00:25:00,D,4\n"
            "E,08:00:00,08:00:00,A,1\nE,08:00:00,08:00:00,B,2\nE,08:00:10,08:00:10,C,3\n")
    files = speed_feed({"A": 0, "B": 5, "C": 10, "D": 15}, rows)
    shifted = k6(files, config={"service_day_start_hour": 3})
    plain = k6(files, config={"service_day_start_hour": 0})
    # Without the shift the trip runs backwards at midnight; with it, it does not.
    assert [(n["rule_id"], n["entity_id"], n["line"]) for n in plain if n["entity_id"] == "N"] == \
        [("STM_008", "N", 4)]
    assert [n for n in shifted if n["entity_id"] == "N"] == []
    # Findings of a trip that stays within one day do not depend on the setting.
    def daytime(notices):
        return [(n["rule_id"], n["line"], n["observed_value"], n["message"])
                for n in notices if n["entity_id"] == "E"]
    assert daytime(shifted) == daytime(plain) != []


def test_segment_rules_each_on_its_own_trip():
    stops = {"A": 0, "A2": 0, "B": 0.3, "C": 2.5, "D": 0.01, "F": 50.1, "G": 12, "H": 12.01}
    rows = ("ZM,08:00:00,08:00:00,A,1\nZM,08:00:00,08:00:00,C,2\n"     # zero time over 2.5 km
            "ZS,08:00:10,08:00:10,A,1\nZS,08:00:10,08:00:10,B,2\n"     # zero time to the second
            "SAME,08:00:00,08:00:00,A,1\nSAME,08:01:00,08:01:00,A,2\n"
            "TWIN,08:00:00,08:00:00,A,1\nTWIN,08:01:00,08:01:00,A2,2\n"
            "SHORT,08:00:00,08:00:00,A,1\nSHORT,08:00:09,08:00:09,D,2\n"
            "FAR,08:00:00,08:00:00,A,1\nFAR,09:00:00,09:00:00,F,2\n"
            "JET,08:00:00,08:00:00,A,1\nJET,08:01:00,08:01:00,G,2\n")
    got = [(n["rule_id"], n["entity_id"], n["line"], n["field"], n["observed_value"],
            n["expected_value"]) for n in k6(speed_feed(stops, rows),
                                            "STM_012", "STM_020", "STM_021", "STM_025", "STM_026",
                                            "STM_035")]
    assert got == [
        ("STM_012", "JET", 15, "arrival_time", "720 km/h", "<= 700 km/h"),
        ("STM_012", "ZM", 3, "arrival_time", "sıfır süre, 2.5 km", "< 2.0 km (within the same minute)"),
        ("STM_020", "ZS", 5, "arrival_time", "0s (300m mesafe)", "> 0s"),
        ("STM_021", "TWIN", 9, "stop_id", "A → A2", "> 0 m"),
        ("STM_025", "SHORT", 11, "arrival_time", "9s", "inceleyin"),
        ("STM_026", "FAR", 13, "stop_id", "50.1 km", "<= 50 km"),
        ("STM_035", "SAME", 7, "stop_id", "A", None),
    ]


def test_over_limit_segments_and_distant_pairs_are_reported_once_per_place():
    stops = {"A": 0, "B": 10, "C": 20}
    rows = "".join(f"{trip},08:00:00,08:00:00,A,1\n{trip},08:01:00,08:01:00,B,2\n"
                   f"{trip},08:02:00,08:02:00,C,3\n" for trip in ("T1", "T2"))
    got = k6(speed_feed(stops, rows), "STM_014", "STM_061", "OPR_008")
    summary = [(n["rule_id"], n["entity_id"], n["line"], n["observed_value"], n["expected_value"])
               for n in got]
    assert summary == [
        ("OPR_008", "T1", 3, "600.0 km/h", "≤ 120 km/h"),
        ("OPR_008", "T2", 6, "600.0 km/h", "≤ 120 km/h"),
        ("STM_014", "R:1:A→B", 3, "600.0 km/h (A → B)", "≤ 120 km/h"),
        ("STM_014", "R:1:B→C", 4, "600.0 km/h (B → C)", "≤ 120 km/h"),
        ("STM_061", "R:1:A→C", 4, "600 km/h (20.0 km)", "<= 120 km/h"),
    ]
    opr = got[0]
    assert opr["details"] == {"bad_seg_0_a": "A", "bad_seg_0_b": "B", "bad_seg_1_a": "B",
                              "bad_seg_1_b": "C", "departure": "08:00", "dep_suffix": " (08:00)"}
    stm014 = got[2]
    assert stm014["details"] == {"stop_a": "A", "stop_b": "B", "route_id": "R", "route_label": "R9",
                                 "direction_id": "1", "trip_count": "2", "speed_min": "600.0",
                                 "speed_max": "600.0", "trips": "T1,T2"}
    assert stm014["message"].startswith("'R9' kodlu hattın 1 yönünde durak sırası 1-2 arası hız eşiği 2 seferde")


def test_scattered_rows_and_repeated_times():
    rows = ("S,08:00:00,08:00:00,A,1\nS,08:05:00,08:05:00,B,2\n"
            "Q,09:00:00,09:00:00,A,1\nQ,09:00:00,09:00:00,A2,2\nQ,09:00:00,09:00:00,A,3\n"
            "S,08:10:00,08:10:00,C,3\n")
    got = k6(speed_feed({"A": 0, "A2": 0, "B": 1, "C": 2}, rows), "STM_036", "STM_053")
    # STM_036 findings become one feed-level aggregate naming the trip.
    assert [(n["rule_id"], n["entity_id"], n["line"], n["observed_value"]) for n in got] == [
        ("STM_036", None, None, "1"),
        ("STM_053", "R", 4, "1 trips; max 3 consecutive stops")]
    assert got[0]["details"] == {"affected_trips": "1", "example_trips": "S"}


def test_speeds_explained_by_a_route_found_only_after_trimming_are_marked():
    # trips.txt names route "R " while routes.txt has the rail route "R": the trip
    # keeps the bus limit, but its speeds stay within the rail limit of the route.
    rows = ("T,08:00:00,08:00:00,A,1\nT,08:03:00,08:03:00,B,2\nT,08:06:00,08:06:00,C,3\n")
    files = speed_feed({"A": 0, "B": 10, "C": 20}, rows, route_type=2)
    files["trips.txt"] = files["trips.txt"].replace("R,WKDY", "R ,WKDY")
    # With DQ_016 disabled trips.txt is no padding root, so the marked findings stay.
    got = {(n["rule_id"], n["entity_id"]): n
           for n in k6(files, "OPR_008", "STM_014", "STM_061",
                       config={"disabled_rule_ids": ["DQ_016"]})}
    assert sorted(got) == [("OPR_008", "T"), ("STM_014", "R :1:A→B"), ("STM_014", "R :1:B→C"),
                           ("STM_061", "R :1:A→C")]
    assert got["OPR_008", "T"]["observed_value"] == "200.0 km/h"
    assert got["OPR_008", "T"]["details"]["whitespace_join_file"] == "trips.txt"
    assert got["STM_014", "R :1:A→B"]["details"]["whitespace_join_file"] == "trips.txt"
    assert "whitespace_join_file" not in got["STM_061", "R :1:A→C"]["details"]


def test_findings_gathered_across_many_trips_do_not_depend_on_the_processor_count(tmp_path):
    # Enough trips for the trip loop to be cut into runs on more than one
    # processor; the trips that report sit at both ends of the file.
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("needs two processors")
    special = {
        0: "{t},08:00:00,08:00:00,A,1\n{t},08:01:00,08:01:00,B,2\n{t},08:02:00,08:02:00,C,3\n",
        2199: "{t},08:00:00,08:00:00,A,1\n{t},08:02:00,08:02:00,B,2\n{t},08:04:00,08:04:00,C,3\n",
        1: "{t},09:00:00,09:00:00,A,1\n{t},09:00:00,09:00:00,A2,2\n{t},09:00:00,09:00:00,A3,3\n",
        2198: "{t},09:00:00,09:00:00,A,1\n{t},09:00:00,09:00:00,A2,2\n{t},09:00:00,09:00:00,A3,3\n",
        2: "{t},08:00:00,08:00:00,A,1\n{t},08:10:30,08:10:00,B,2\n{t},08:20:00,08:20:00,C,3\n",
        2197: "{t},08:00:00,08:00:00,A,1\n{t},08:10:30,08:10:00,B,2\n{t},08:20:00,08:20:00,C,3\n",
    }
    plain = "{t},08:00:00,08:00:00,A,1\n{t},08:10:00,08:10:00,B,2\n{t},08:20:00,08:20:00,C,3\n"
    rows = "".join(special.get(i, plain).format(t=f"T{i:04}") for i in range(2200))
    feed_files = sample_files()
    feed_files.update(speed_feed({"A": 0, "A2": 0, "A3": 0, "B": 10, "C": 20}, rows))
    path = tmp_path / "feed.zip"
    path.write_bytes(make_feed(feed_files))
    text = validate_on_one_and_all_cpus(path, ", lang='tr'")

    got = {(n["rule_id"], n["entity_id"]): n
           for n in stage_notices(json.loads(text)["Ok"], "k6",
                                  "STM_014", "STM_061", "STM_053", "STM_007")}
    assert sorted(got) == [("STM_007", "T0002"), ("STM_007", "T2197"), ("STM_014", "R:1:A→B"),
                           ("STM_014", "R:1:B→C"), ("STM_053", "R"), ("STM_061", "R:1:A→C")]
    ab = got["STM_014", "R:1:A→B"]
    assert (ab["line"], ab["observed_value"]) == (3, "300.0-600.0 km/h (A → B)")
    assert (ab["details"]["trips"], ab["details"]["trip_count"]) == ("T0000,T2199", "2")
    assert got["STM_014", "R:1:B→C"]["line"] == 4
    ac = got["STM_061", "R:1:A→C"]
    assert (ac["line"], ac["observed_value"]) == (4, "300-600 km/h (20.0 km)")
    assert ac["details"]["trips"] == "T0000,T2199"
    repeated = got["STM_053", "R"]
    assert (repeated["line"], repeated["observed_value"]) == (5, "2 trips; max 3 consecutive stops")
    assert "örnek: 'T0001'" in repeated["message"]
    assert (got["STM_007", "T0002"]["line"], got["STM_007", "T2197"]["line"]) == (9, 6594)


def test_a_long_trip_judged_in_parts_matches_one_processor(tmp_path):
    # One trip long enough for its segments to be judged, and its far pairs
    # searched, in parts side by side. Equal findings sit on both sides of the
    # cuts of two, three and four parts: the first of equal highest speeds
    # (OPR_008), of equal farthest zero-time segments (STM_020) and of equal
    # fastest far pairs (STM_061) must still win.
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("needs two processors")
    short = {101, 17_499, 17_500, 23_333, 35_001, 46_667, 52_500, 69_990}  # 0.3 km in 5 s
    zero = {203, 17_501, 23_335, 34_999, 52_501, 69_001}  # 1 km in no time, off the minute
    far = {40_001, 60_001}  # 30 km away
    rows, departure = [], 0
    for k in range(70_000):
        stop = "Z" if k in zero else "F" if k in far else "PQ"[k % 2]
        arrival = departure + (0 if k in zero else 5 if k in short else 60) if k else 0
        departure = arrival + (30 if k + 1 in zero else 0)
        rows.append(f"L,{arrival // 3600:02}:{arrival // 60 % 60:02}:{arrival % 60:02},"
                    f"{departure // 3600:02}:{departure // 60 % 60:02}:{departure % 60:02},"
                    f"{stop},{k + 1}\n")
    feed_files = sample_files()
    feed_files.update(speed_feed({"P": 0, "Q": 0.3, "Z": 1.0, "F": 30.0}, "".join(rows)))
    path = tmp_path / "feed.zip"
    path.write_bytes(make_feed(feed_files))
    text = validate_on_one_and_all_cpus(path, ", lang='tr'")

    got = stage_notices(json.loads(text)["Ok"], "k6",
                        "STM_025", "OPR_008", "STM_020", "STM_061")
    lines = {rule: [n["line"] for n in got if n["rule_id"] == rule]
             for rule in ("STM_025", "OPR_008", "STM_020", "STM_061")}
    assert lines == {"STM_025": sorted(k + 2 for k in short), "OPR_008": [min(short) + 2],
                     "STM_020": [min(zero) + 2], "STM_061": [min(far) + 2]}


def clock(minutes):
    return "" if minutes is None else f"{8 + minutes // 60:02}:{minutes % 60:02}:00"


def trip_rows(trip, visits):
    """visits: (stop_id, minutes after 08:00 or None) per row, stop_sequence from 1."""
    return "".join(f"{trip},{clock(m)},{clock(m)},{stop},{k + 1}\n"
                   for k, (stop, m) in enumerate(visits))


# Trips longer than the blocks the far-pair search skips by, with A and B
# 30 km apart (C 60 km) and the bus limit of 120 km/h: a scan from row i stops
# at the first row leaving time to cover the trip's extent, 15 minutes later
# (30 minutes with C).
@pytest.mark.parametrize("visits, line, observed, sequences", [
    # Only the last rows reach B before the scan stops: (38, 40), 2 minutes.
    ([("A", k) for k in range(40)] + [("B", 40)], 42, "900 km/h (30.0 km)", "39 ile 41"),
    # (18, 20) A→B and (39, 41) B→A, in another block, are equally fast: the first stays.
    ([("A", k) for k in range(20)] + [("B", k) for k in range(20, 40)]
     + [("A", k) for k in range(40, 60)], 22, "900 km/h (30.0 km)", "19 ile 21"),
    # B at row 35 is reached at the time row 33 leaves: no elapsed time, so
    # (32, 35) in one minute is the fastest; C without times and Z without
    # coordinates pair with nothing.
    ([("A", k) for k in range(35)] + [("B", 33), ("C", None), ("Z", 34)]
     + [("B", k) for k in range(36, 50)], 37, "1800 km/h (30.0 km)", "33 ile 36"),
])
def test_fastest_far_pair_of_a_long_trip(visits, line, observed, sequences):
    rows = trip_rows("T", visits)
    [notice] = k6(speed_feed({"A": 0, "B": 30, "C": 60}, rows), "STM_061")
    stop_a = visits[int(sequences.split()[0]) - 1][0]
    assert (notice["entity_id"], notice["line"], notice["observed_value"]) == \
        (f"R:1:{stop_a}→B", line, observed)
    assert f"stop_sequence {sequences} arası" in notice["message"]


def haversine_km(a, b):
    r = 0.017453292519943295
    s_lat = math.sin((b[0] - a[0]) * r / 2.0)
    s_lon = math.sin((b[1] - a[1]) * r / 2.0)
    h = s_lat * s_lat + math.cos(a[0] * r) * math.cos(b[0] * r) * (s_lon * s_lon)
    return 12742.0 * math.asin(math.sqrt(min(h, 1.0)))


def fastest_far_pair(coords, times, limit=120.0):
    """Every pair of rows in order, as the rule is written: for each row, the
    later rows but the next, up to one leaving time to cover the trip's extent
    at the limit; the first pair of the highest speed above it, more than
    10 km apart."""
    known = [c for c in coords if c is not None]
    extent = haversine_km((min(c[0] for c in known), min(c[1] for c in known)),
                          (max(c[0] for c in known), max(c[1] for c in known)))
    if not extent > 10:
        return None
    kept = None
    for i in range(len(coords)):
        if coords[i] is None or times[i] is None:
            continue
        for j in range(i + 2, len(coords)):
            if times[j] is None or times[j] <= times[i]:
                continue
            hours = (times[j] - times[i]) / 3600.0
            if extent <= limit * hours:
                break
            if coords[j] is None:
                continue
            d = haversine_km(coords[i], coords[j])
            if d > 10 and d / hours > limit and (kept is None or d / hours > kept[3]):
                kept = (i, j, d, d / hours)
    return kept


def test_fastest_far_pair_matches_every_pair_scan_on_random_trips():
    # Trips of a few hundred rows moving near the limit, with jumps, times
    # running backwards or repeated, rows without times and stops without
    # coordinates; each trip on its own route so that each reports alone.
    rng = random.Random(7)
    stops = {f"S{k}": (40.0 + rng.uniform(0, 1.5), 30.0 + rng.uniform(0, 1.5)) for k in range(60)}
    stop_ids = sorted(stops)
    routes, trips, rows, expected = [], [], [], {}
    for t in range(24):
        trip = f"T{t}"
        second = 8 * 3600
        visits = []
        for _ in range(rng.randrange(40, 400)):
            second = max(0, second + rng.choice([0, 60, 120, 300, 600, -900]))
            stop = rng.choice(stop_ids + ["NOWHERE"]) if rng.random() < 0.3 else \
                (visits[-1][0] if visits else stop_ids[0])
            if rng.random() < 0.2:
                stop = stop_ids[(stop_ids.index(visits[-1][0]) + 1) % len(stop_ids)] \
                    if visits and visits[-1][0] in stops else stop_ids[0]
            visits.append((stop, None if rng.random() < 0.05 else second))
        routes.append(f"R{t},KBT,R{t},Road,3\n")
        trips.append(f"R{t},WKDY,{trip},Merkez,1\n")
        for k, (stop, s) in enumerate(visits):
            text = "" if s is None else f"{s // 3600:02}:{s // 60 % 60:02}:{s % 60:02}"
            rows.append(f"{trip},{text},{text},{stop},{k + 1}\n")
        kept = fastest_far_pair([stops.get(stop) for stop, _ in visits], [s for _, s in visits])
        if kept:
            i, j, d, speed = kept
            expected[f"R{t}:1:{visits[i][0]}→{visits[j][0]}"] = \
                (len(rows) - len(visits) + j + 2, f"{speed:.0f} km/h ({d:.1f} km)")
    files = {
        "stops.txt": "stop_id,stop_name,stop_lat,stop_lon\n" + "".join(
            f"{s},{s},{lat!r},{lon!r}\n" for s, (lat, lon) in stops.items()),
        "routes.txt": "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                      + "".join(routes),
        "trips.txt": "route_id,service_id,trip_id,trip_headsign,direction_id\n" + "".join(trips),
        "stop_times.txt": STOP_TIMES_HEADER + "".join(rows),
    }
    assert len(expected) >= 12
    got = {n["entity_id"]: (n["line"], n["observed_value"]) for n in k6(files, "STM_061")}
    assert got == expected
