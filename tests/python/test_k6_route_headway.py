"""Route headways: long irregular gaps between trip starts (OPR_001) and trips
of one pattern starting too close together (OPR_003)."""
from analytics_support import STOP_TIMES_HEADER, findings, stage_notices, run

ROUTES_HEADER = "route_id,agency_id,route_short_name,route_type\n"


def clock(seconds):
    return f"{seconds // 3600:02}:{seconds // 60 % 60:02}:{seconds % 60:02}"


def timetable(trips, routes):
    """trips: (route_id, direction_id, shape_id, start seconds); routes: (route_id, name, type)."""
    trips_txt = "route_id,service_id,trip_id,direction_id,shape_id\n"
    stop_times = STOP_TIMES_HEADER
    for i, (route, direction, shape, start) in enumerate(trips):
        trips_txt += f"{route},WKDY,X{i},{direction},{shape}\n"
        stop_times += f"X{i},{clock(start)},{clock(start)},HARB,1\nX{i},{clock(start + 600)},{clock(start + 600)},HILL,2\n"
    return {"trips.txt": trips_txt, "stop_times.txt": stop_times,
            "routes.txt": ROUTES_HEADER + "".join(f"{r},KBT,{n},{t}\n" for r, n, t in routes)}


H = 3600
IRREGULAR = [6 * H, 7 * H, 8 * H, 15 * H]  # headways 60, 60, 420 min: std / mean about 0.94


def test_long_irregular_gaps_by_route_type():
    trips = [(r, 0, "", s) for r in ("BUS", "RAIL", "EXT") for s in IRREGULAR]
    trips += [("EVEN", 0, "", s * H) for s in (1, 6, 11, 16, 21)]  # every 5 hours: regular
    trips += [("TWO", 0, "", s) for s in (6 * H, 6 * H, 12 * H)]   # 2 distinct starts
    routes = [("BUS", "B1", 3), ("RAIL", "", 2), ("EXT", "E", 118), ("EVEN", "", 3), ("TWO", "", 3)]
    files = timetable(trips, routes)
    assert findings(files, "OPR_001", "OPR_003") == [
        ("OPR_001", "BUS", None, "420", "≤ 240"), ("OPR_001", "EXT", None, "420", "≤ 240")]
    [bus] = [n for n in stage_notices(run(files), "k6", "OPR_001") if n["entity_id"] == "BUS"]
    assert bus["message"] == ("'B1' kodlu hattın 0 yönünde WKDY çalışma takviminde maksimum sefer aralığı "
                              "420dk — eşik 240dk.")
    assert bus["service_id"] == "WKDY"
    # The rail limit is a setting of its own.
    assert findings(files, "OPR_001", config={"max_headway_warning_min_rail": 400}) == [
        ("OPR_001", "BUS", None, "420", "≤ 240"), ("OPR_001", "EXT", None, "420", "≤ 240"),
        ("OPR_001", "RAIL", None, "420", "≤ 400")]


def test_rural_routes_skip_long_gaps_but_not_bunching():
    trips = [("R", 0, "", s) for s in IRREGULAR + [6 * H + 90]]
    files = timetable(trips, [("R", "", 3)])
    assert findings(files, "OPR_001", "OPR_003") == [
        ("OPR_001", "R", None, "420", "≤ 240"), ("OPR_003", "R", None, "2", "> 2")]
    assert findings(files, "OPR_001", "OPR_003", config={"rural_route_ids": ["R"]}) == [
        ("OPR_003", "R", None, "2", "> 2")]


def test_bunching_within_one_pattern():
    trips = [("NEAR", 1, "", 6 * H), ("NEAR", 1, "", 6 * H + 90),       # 90 s apart
             ("EXACT", 1, "", 6 * H), ("EXACT", 1, "", 6 * H + 120),    # 2 minutes: not below
             ("SHAPES", 1, "P1", 6 * H), ("SHAPES", 1, "P2", 6 * H + 30),  # two patterns
             ("HALF", 1, "", 6 * H), ("HALF", 1, "", 6 * H + 150),
             ("SAME", 1, "", 6 * H), ("SAME", 1, "", 6 * H)]           # repeats are one start
    routes = [(r, "", 3) for r in ("NEAR", "EXACT", "SHAPES", "HALF", "SAME")]
    files = timetable(trips, routes)
    assert findings(files, "OPR_003") == [("OPR_003", "NEAR", None, "2", "> 2")]
    # 150 s is 2.5 minutes, shown rounded to the even neighbour.
    assert findings(files, "OPR_003", config={"bunching_threshold_min": 3}) == [
        ("OPR_003", "EXACT", None, "2", "> 3"), ("OPR_003", "HALF", None, "2", "> 3"),
        ("OPR_003", "NEAR", None, "2", "> 3")]
    [near] = stage_notices(run(files), "k6", "OPR_003")
    assert near["message"] == ("'NEAR' kodlu hattın 1 yönünde WKDY çalışma takviminde minimum sefer aralığı "
                               "2dk ≤ sıkışma eşiği 2dk.")


def test_a_padded_route_id_that_misses_its_rail_route():
    trips = [("R1 ", "", "", s) for s in IRREGULAR]
    files = timetable(trips, [("R1", "", 2)])
    # DQ_016 disabled: trips.txt would otherwise be a padding root and the
    # marked finding its suppressed derivative.
    [n] = stage_notices(run(files, config={"disabled_rule_ids": ["DQ_016"]}), "k6", "OPR_001")
    assert (n["entity_id"], n["expected_value"]) == ("R1 ", "≤ 240")
    assert n["details"] == {"whitespace_join_file": "trips.txt"}
    assert n["message"].startswith("'R1 ' kodlu hattın - yönünde WKDY")
