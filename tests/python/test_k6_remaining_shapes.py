"""The shape groups of the largest analytics job: distances along shapes, stops
against shape geometry, shape direction and stop order, and the point lists
of the shapes themselves."""
import math

import pytest

from analytics_support import STOP_TIMES_HEADER, run, stage_notices
from conftest import sample_files

SHAPES_HEADER = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence,shape_dist_traveled\n"
STOPS_HEADER = "stop_id,stop_name,stop_lat,stop_lon\n"
TRIPS_HEADER = "route_id,service_id,trip_id,direction_id,shape_id\n"
SDT_HEADER = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,shape_dist_traveled\n"


def haversine_km(lat1, lon1, lat2, lon2):
    r = 0.017453292519943295
    a = (math.sin((lat2 - lat1) * r / 2) ** 2
         + math.cos(lat1 * r) * math.cos(lat2 * r) * math.sin((lon2 - lon1) * r / 2) ** 2)
    return 12742 * math.asin(math.sqrt(a))


def routes(*rows):
    return {"routes.txt": "route_id,agency_id,route_short_name,route_long_name,route_type\n" + "".join(
        f"{route_id},KBT,{short},Line {route_id},{route_type}\n" for route_id, short, route_type in rows)}


def notices(files, *rules, config=None):
    return stage_notices(run(files, config=config), "k6", *rules)


def by_entity(found):
    return sorted(found, key=lambda n: (n["rule_id"], n["entity_id"] or "", n["line"] or 0))


def test_repeated_distances_between_consecutive_shape_points():
    shapes = SHAPES_HEADER + (
        "SH,40.0,30.0,1,0\nSH,40.0,30.01,2,1\n"
        "SH,40.0,30.02,3,2\nSH,40.0,30.02,4,2\n"            # same place, same distance
        "SH,40.0,30.03,5,3\nSH,40.0,30.04,6,4\n"
        "SH,40.0,30.05,7,5\nSH,40.0,30.0505,8,5\n"          # about 43 m apart, same distance
        "SH,40.0,30.06,9,6\nSH,40.0,30.06,10,6\n"           # a further repeat adds nothing
        "TINY,41.0,30.0,1,10.0\nTINY,41.000009,30.0,2,10.0000000005\n"  # about 1 m, same distance
        "TINY,41.1,30.0,3,10.000001\nFAR,,30.0,1,0\n")
    trips = TRIPS_HEADER + "T1,WKDY,T1-WD-0700-OUT,0,SH\n"
    found = notices({"shapes.txt": shapes, "trips.txt": trips}, "SHP_023", "SHP_028", "SHP_029")
    got = {n["rule_id"]: (n["entity_id"], n["observed_value"], n["expected_value"], n["message"]) for n in found}
    assert len(found) == 3
    assert got["SHP_023"] == ("SH", "dist=2.0000, (40.000000,30.020000)", None,
                              "[T1] kodlu hatta ait 'SH' şeklinde art arda iki noktanın shape_dist_traveled "
                              "(2.0000) ve koordinatları aynı — tekrar eden nokta.")
    assert got["SHP_028"][:3] == ("SH", "dist=5.0000, (40.000000,30.050000)→(40.000000,30.050500)",
                                  "artan dist")
    gap_m = haversine_km(41.0, 30.0, 41.000009, 30.0) * 1000
    assert got["SHP_029"][:2] == ("TINY", f"dist=10.0000, Δ≈{gap_m:.2f}m")


def test_stop_times_without_distances_on_shapes():
    trips = TRIPS_HEADER + ("T1,WKDY,T1-WD-0700-OUT,0,SH\nT1,WKDY,T1-WD-0730-IN,1,SH\n"
                            "RAIL,WKDY,T1-WD-0800-OUT,0,SH\n")
    shapes = SHAPES_HEADER + "SH,38.4215,27.1289,1,\nSH,38.4326,27.1462,2,\n"
    files = {"trips.txt": trips, "shapes.txt": shapes,
             **routes(("T1", "T1", 0), ("RAIL", "R", 2))}
    # Two affected trips and no distance anywhere: one feed-level notice; the rail trip is left out.
    [feed] = notices(files, "STM_017")
    assert (feed["entity_type"], feed["observed_value"], feed["line"]) == ("Feed", "2", None)
    assert feed["message"].startswith("Feed genelinde shape_dist_traveled hiç kullanılmamış: 1 güzergaha ait 2 sefer")

    # Other rows carry distances: one notice per affected trip, at its first row without one.
    header, *rows = sample_files()["stop_times.txt"].splitlines()
    stop_times = header + ",shape_dist_traveled\n" + "".join(
        row + (",0\n" if row.startswith("T1-WD-0730-IN,07:30:00") else ",\n") for row in rows)
    found = by_entity(notices({**files, "stop_times.txt": stop_times}, "STM_017"))
    assert [(n["entity_id"], n["line"], n["message"]) for n in found] == [
        ("T1-WD-0700-OUT", 2, "'T1' hattının 07:00 seferinde güzergah mesafe bilgisi (shape_dist_traveled) "
                              "eksik — durak konumları doğrulanamıyor."),
        ("T1-WD-0730-IN", 7, "'T1' hattının 07:30 seferinde güzergah mesafe bilgisi (shape_dist_traveled) "
                             "eksik — durak konumları doğrulanamıyor.")]


def test_shape_without_distances_used_with_distances_in_stop_times():
    trips = TRIPS_HEADER + "".join(f"T1,WKDY,{t},0,SH\n" for t in ("A", "B", "C", "D")) + "T1,WKDY,E,0,OK\n"
    shapes = SHAPES_HEADER + ("SH,40.0,30.0,1,0\nSH,40.0,30.01,2,\nSH,40.0,30.02,3,2\n"
                              "OK,40.0,30.0,1,0\nOK,40.0,30.02,2,2\n")
    stop_times = SDT_HEADER + "".join(f"{t},07:00:00,07:00:00,HARB,1,0\n{t},07:10:00,07:10:00,HILL,2,2\n"
                                      for t in ("A", "B", "C", "E")) + \
        "D,07:00:00,07:00:00,HARB,1,\nD,07:10:00,07:10:00,HILL,2,\n"
    [notice] = notices({"trips.txt": trips, "shapes.txt": shapes, "stop_times.txt": stop_times}, "SHP_030")
    assert (notice["entity_id"], notice["observed_value"]) == ("SH", "2/3 shape noktası")
    assert notice["details"] == {"shape_point_count": "3", "shape_points_with_dist": "2",
                                 "shape_points_missing_dist": "1", "affected_trip_count": "3",
                                 "representative_trip_ids": "A,B,C"}


@pytest.mark.parametrize("route_type, reported", [(3, True), (2, False)])
def test_critical_shape_jumps(route_type, reported):
    # 0.315 degrees of latitude: about 35 km, over three times the 10 km bus limit.
    shapes = SHAPES_HEADER + "SH,40.0,30.0,1,\nSH,40.315,30.0,2,\nSH,40.315,30.01,3,\n"
    files = {"shapes.txt": shapes, "trips.txt": TRIPS_HEADER + "T1,WKDY,T1-WD-0700-OUT,0,SH\n",
             **routes(("T1", "T1", route_type))}
    found = notices(files, "GEO_007")
    if not reported:
        assert found == []
        return
    [notice] = found
    km = haversine_km(40.0, 30.0, 40.315, 30.0)
    assert (notice["observed_value"], notice["expected_value"]) == (f"{km:.2f} km (segment 0→1)", "≤ 30 km")


def far_stop_feed(second_shape=None, second_route="T1", directions=(1, 1)):
    stops = STOPS_HEADER + "HARB,Harbour,40.0,30.0\nFAR,Far Stop,40.0027,30.05\nHILL,Hill,40.0,30.1\n"
    shapes = SHAPES_HEADER + "SH,40.0,30.0,1,\nSH,40.0,30.1,2,\n"
    trips = TRIPS_HEADER + (f"T1,WKDY,A,{directions[0]},SH\nT1,WKDY,B,{directions[1]},SH\n")
    stop_times = STOP_TIMES_HEADER + ("A,08:00:00,08:00:00,HARB,1\nA,08:15:40,08:15:40,FAR,2\n"
                                      "B,07:50:00,07:50:00,HARB,1\nB,07:59:59,07:59:59,FAR,2\n")
    if second_shape:
        shapes += second_shape
        trips += f"{second_route},WKDY,C,1,NEAR\n"
        stop_times += "C,09:00:00,,FAR,1\n"
    return {"stops.txt": stops, "shapes.txt": shapes, "trips.txt": trips, "stop_times.txt": stop_times}


def test_stop_far_from_a_shape_that_serves_it():
    [notice] = notices(far_stop_feed(), "GEO_009")
    gap_m = haversine_km(40.0027, 30.05, 40.0, 30.05) * 1000
    assert (notice["entity_id"], notice["line"], notice["observed_value"], notice["expected_value"]) == \
        ("FAR", 3, f"{gap_m:.1f}m (shape 'SH')", "≤ 100m")
    assert notice["message"] == (f"'FAR' kodlu 'Far Stop' durağı 'T1' hattının dönüş yönü güzergahından "
                                 f"{gap_m:.1f}m uzakta, örn. 07:59 kalkışlı sefer (eşik: 100m).")
    assert notice["details"] == {"shape_id": "SH", "example_dep": "07:59"}

    # Mixed directions drop the direction words.
    [mixed] = notices(far_stop_feed(directions=(0, 1)), "GEO_009")
    assert "'T1' hattının güzergahından" in mixed["message"]


@pytest.mark.parametrize("second_route, reported", [("T1", set()), ("T2", {"SH"})])
def test_a_near_shape_of_the_same_route_excuses_a_far_one(second_route, reported):
    near = "NEAR,40.0027,30.0,1,\nNEAR,40.0027,30.1,2,\n"
    found = notices(far_stop_feed(near, second_route), "GEO_009")
    assert {n["details"]["shape_id"] for n in found} == reported


def test_stop_far_from_the_point_its_distance_designates():
    stops = STOPS_HEADER + "HARB,Harbour,40.0,30.0\nMID,Mid,40.0,30.005\nEND,End,40.0,30.02\n"
    shapes = SHAPES_HEADER + "SH,40.0,30.0,1,0\nSH,40.0,30.01,2,1000\nSH,40.0,30.02,3,2000\n"
    trips = TRIPS_HEADER + "T1,WKDY,A,0,SH\nT1,WKDY,B,0,SH\n"
    # MID lies at distance 500 but says 1500: the point halfway between the second and third points.
    stop_times = SDT_HEADER + ("A,08:00:00,08:00:00,HARB,1,0\nA,08:05:00,08:05:00,MID,2,1500\n"
                               "A,08:10:00,08:10:00,END,3,2500\n"
                               "B,09:00:00,09:00:00,HARB,1,0\nB,09:05:00,09:05:00,MID,2,1500\n")
    found = notices({"stops.txt": stops, "shapes.txt": shapes, "trips.txt": trips,
                     "stop_times.txt": stop_times}, "SHP_024")
    [mid] = [n for n in found if n["entity_id"] == "MID"]
    gap_m = haversine_km(40.0, 30.005, 40.0, 30.015) * 1000
    assert (mid["line"], mid["observed_value"]) == (3, f"{gap_m:.1f}m shape 'SH'daki sdt=1500.000")
    assert mid["message"] == (f"'Mid' durağı (shape_dist_traveled=1500.000) shape_dist_traveled konumundan "
                              f"{gap_m:.1f}m uzakta (eşik: 100m).")
    # END (2500, beyond the last point) is measured to the last point: it is there.
    assert {n["entity_id"] for n in found} == {"MID"}


@pytest.mark.parametrize("reach, reported", [("10.005", False), ("10.02", True)])
def test_stop_time_distances_beyond_the_shape_length(reach, reported):
    shapes = SHAPES_HEADER + "SH,40.0,30.0,1,0\nSH,40.0,30.1,2,10.0\n"
    trips = TRIPS_HEADER + "T1,WKDY,A,0,SH\n"
    stop_times = SDT_HEADER + f"A,08:00:00,08:00:00,HARB,1,0\nA,08:10:00,08:10:00,HILL,2,{reach}\n"
    found = notices({"shapes.txt": shapes, "trips.txt": trips, "stop_times.txt": stop_times}, "SHP_025")
    assert [(n["entity_id"], n["observed_value"], n["expected_value"]) for n in found] == \
        ([("A", "10.020", "≤ 10.000")] if reported else [])


def test_shape_drawn_against_the_direction_of_travel():
    stops = STOPS_HEADER + "A,Start,40.0,30.0\nB,End,40.0,30.1\n"
    shapes = SHAPES_HEADER + "REV,40.0,30.1,1,\nREV,40.0,30.05,2,\nREV,40.0,30.0,3,\n"
    trips = TRIPS_HEADER + "T1,WKDY,Y2,0,REV\nT1,WKDY,Y1,0,REV\n"
    stop_times = STOP_TIMES_HEADER + "".join(f"{t},08:00:00,08:00:00,A,1\n{t},08:10:00,08:10:00,B,2\n"
                                             for t in ("Y2", "Y1"))
    files = {"stops.txt": stops, "shapes.txt": shapes, "trips.txt": trips, "stop_times.txt": stop_times}
    [notice] = notices(files, "SHP_016")
    length_m = 2 * haversine_km(40.0, 30.0, 40.0, 30.05) * 1000
    assert notice["details"] == {"first_stop": "A", "trip_id": "Y1"}
    assert notice["message"] == (f"'T1' hattının 'REV' güzergahı ters yönde çizilmiş — bu shape'i kullanan tüm "
                                 f"seferlerin ilk durağı shape'in başından değil sonuna yakın projekte oluyor "
                                 f"(en yakını {length_m:.0f}m / {length_m:.0f}m).")
    # The same shape also used by a trip that starts at its beginning is not reported.
    files["trips.txt"] += "T1,WKDY,Y3,1,REV\n"
    files["stop_times.txt"] += "Y3,09:00:00,09:00:00,B,1\nY3,09:10:00,09:10:00,A,2\n"
    assert notices(files, "SHP_016") == []


def stop_order_feed(distances):
    stops = STOPS_HEADER + "".join(f"S{i},Stop {i},40.0,{30.0 + 0.01 * i}\n" for i in range(len(distances)))
    shapes = SHAPES_HEADER + "SH,40.0,30.0,1,\nSH,40.0,30.2,2,\n"
    trips = TRIPS_HEADER + "T1,WKDY,A,0,SH\nT1,WKDY,B,0,SH\n"
    stop_times = SDT_HEADER + "".join(
        f"{t},08:{i:02}:00,08:{i:02}:00,S{i},{i + 1},{d}\n" for t in ("A", "B") for i, d in enumerate(distances))
    return {"stops.txt": stops, "shapes.txt": shapes, "trips.txt": trips, "stop_times.txt": stop_times}


def test_stop_falling_back_along_its_shape():
    [notice] = notices(stop_order_feed([0, 2.0, 4.0, 1.6, 1.8, 2.0, 2.2]), "SHP_017")
    assert (notice["entity_id"], notice["scope_key"], notice["line"], notice["observed_value"]) == \
        ("A", "SH", 5, "4")
    assert notice["message"] == ("'T1' hattının 08:00 seferinde 'Stop 3' (kod: 'S3') 4. sıradaki durak güzergah "
                                 "sırası bozuk — başlangıca uzaklığı önceki durağın gerisinde (1600m < 4000m).")
    assert notice["details"] == {"bad_stop": "S3", "ctx_a": "S4,S5,S6", "ctx_b": "S0,S1,S2",
                                 "seq_a": "5,6,7", "seq_b": "1,2,3", "shape_id": "SH"}


@pytest.mark.parametrize("distances", [
    [0, 2.0, 4.0, 1.6, 6.0],   # a single stray stop
    [0, 2.0, 4.0, 3.5, 3.6],   # a drop of exactly 0.5 km is not a backward step
    [0, 2.0, 4.0, 1.6, ""],    # distances on some rows only
])
def test_stop_order_findings_that_do_not_hold(distances):
    assert notices(stop_order_feed(distances), "SHP_017") == []


def test_shape_ends_far_from_the_nearest_end_stops():
    # The first stop lies 0.000909 degrees of latitude (about 101 m) from the shape's start.
    stops = STOPS_HEADER + "A,Start,40.000909,30.0\nB,End,40.0,30.1\n"
    shapes = SHAPES_HEADER + "SH,40.0,30.0,1,\nSH,40.0,30.1,2,\n"
    trips = TRIPS_HEADER + "T1,WKDY,A1,0,SH\n"
    stop_times = STOP_TIMES_HEADER + "A1,08:00:00,08:00:00,A,1\nA1,08:10:00,08:10:00,B,2\n"
    files = {"stops.txt": stops, "shapes.txt": shapes, "trips.txt": trips, "stop_times.txt": stop_times}
    [notice] = notices(files, "SHP_014")
    assert (notice["observed_value"], notice["expected_value"]) == ("101m", "≤ 100m")
    assert notice["details"] == {"endpoint": "start", "problem_stop": "A", "trip_id": "A1"}
    assert notice["message"] == ("[T1] kodlu hatta ait 'SH' güzergah şeklinin başlangıç noktası, en yakın seferin "
                                 "ilk durağı 'Start' (kod: 'A') konumundan 101m uzakta.")
    # A rail shape allows 200 m.
    assert notices({**files, **routes(("T1", "T1", 2))}, "SHP_014") == []
    # Equally near trips: the first in stop_times.txt is named, whatever its trip_id.
    tie = {**files, "trips.txt": trips + "T1,WKDY,A0,0,SH\n",
           "stop_times.txt": STOP_TIMES_HEADER + "A1,08:00:00,08:00:00,A,1\nA0,09:00:00,09:00:00,A,1\n"}
    assert [n["details"]["trip_id"] for n in notices(tie, "SHP_014")] == ["A1"]


@pytest.mark.parametrize("lat_span, points, reported", [(0.2248, 4, True), (0.2248, 5, False),
                                                        (0.008, 2, False)])
def test_sparse_shapes(lat_span, points, reported):
    shapes = SHAPES_HEADER + "".join(f"SH,{40.0 + lat_span * i / (points - 1)},30.0,{i + 1},\n"
                                     for i in range(points))
    found = notices({"shapes.txt": shapes}, "SHP_015")
    km = haversine_km(40.0, 30.0, 40.0 + lat_span, 30.0)
    assert [n["observed_value"] for n in found] == ([f"{points} / {km:.1f}km"] if reported else [])


def test_points_repeated_a_few_points_later_merge_by_position():
    def shape(shape_id, repeat_at):
        rows = [(40.0, 30.0 + 0.001 * i) for i in range(14)]
        rows[repeat_at[1]] = rows[repeat_at[0]]
        return "".join(f"{shape_id},{lat},{lon},{i + 1},\n" for i, (lat, lon) in enumerate(rows))
    shapes = SHAPES_HEADER + shape("ZB", (3, 5)) + shape("AB", (3, 5)) + shape("FAR", (3, 13)) + \
        "NB,41.0,30.0,1,\nNB,41.0,30.0,2,\n"
    found = notices({"shapes.txt": shapes}, "SHP_020")
    [notice] = found
    assert (notice["entity_id"], notice["observed_value"]) == ("AB", "3/5: (40.000000,30.003000)")
    assert notice["details"] == {"affected_shapes": "1", "example_shapes": "AB", "repeated_shapes": "2",
                                 "shapes": "AB,ZB"}
    assert notice["message"].endswith("— tekrarlayan nokta. Aynı konum 2 güzergah şeklinde tekrarlanıyor "
                                      "(istasyon/makas geometrisi).")


CROSSING = [(0, 0), (1, 1), (1, 0), (0, 1), (0, 2)]


def crossing_shape(shape_id, lon0=0.0, points=CROSSING):
    return "".join(f"{shape_id},{40 + lat},{30 + lon0 + lon},{i + 1},\n" for i, (lat, lon) in enumerate(points))


def test_self_crossing_shapes():
    shapes = SHAPES_HEADER + crossing_shape("X") + crossing_shape("FOUR", 5, CROSSING[:4]) + \
        crossing_shape("RING", 10, [(0, 0), (0, 1), (1, 1), (1, 0), (0, 0)])
    [notice] = notices({"shapes.txt": shapes}, "SHP_009")
    assert (notice["entity_id"], notice["observed_value"]) == ("X", "segment 0-1 ∩ 2-3")
    assert notice["message"] == "'X' güzergah şekli segment 0→1 ile segment 2→3 arasında kendisiyle kesişiyor."
    assert notice["details"] == {"affected_shapes": "1", "example_shapes": "X"}
    # Used by two routes: their labels in byte order lead the message.
    files = {"shapes.txt": shapes, **routes(("R10", "10", 3), ("R2", "2", 3)),
             "trips.txt": TRIPS_HEADER + "R2,WKDY,A,0,X\nR10,WKDY,B,0,X\nR10,WKDY,C,1,X\n"}
    [notice] = notices(files, "SHP_009")
    assert notice["message"].startswith("[10, 2] kodlu hatlara ait 'X' güzergah şekli")


@pytest.mark.parametrize("groups, feed_level", [(50, False), (51, True)])
def test_more_than_fifty_crossings_collapse_to_one_feed_notice(groups, feed_level):
    shapes = SHAPES_HEADER + "".join(crossing_shape(f"S{i:02}", 0.01 * i) for i in range(groups))
    found = notices({"shapes.txt": shapes}, "SHP_009")
    if not feed_level:
        assert len(found) == 50 and all(n["entity_type"] == "Shape" for n in found)
        return
    [notice] = found
    assert (notice["entity_type"], notice["observed_value"]) == ("Feed", "51")
    assert notice["details"] == {"affected_shapes": "51", "example_shapes": "S00, S01, S02, S03, S04"}


def test_sparse_shape_with_a_point_without_sequence_is_measured_in_its_own_order():
    # The analytics sort a point without shape_pt_sequence first, the shape
    # geometry of the derived data last: its lengths must not be reused here.
    shapes = SHAPES_HEADER + "SH,40.0,30.0,,\nSH,40.1,30.0,1,\nSH,40.2,30.0,2,\nSH,40.3,30.0,3,\n"
    found = notices({"shapes.txt": shapes}, "SHP_015")
    km = sum(haversine_km(40.0 + 0.1 * i, 30.0, 40.0 + 0.1 * (i + 1), 30.0) for i in range(3))
    assert [n["observed_value"] for n in found] == [f"4 / {km:.1f}km"]
