"""The small analytics jobs: frequency headways, first and last stop times,
shape jumps, feed and trip size, and linked trip continuations."""
import math

import pytest

from analytics_support import STOP_TIMES_HEADER, TRIPS_HEADER, findings, run, stage_notices
from conftest import sample_files

# Degrees of latitude per kilometre on the 12742 km sphere.
KM_PER_DEGREE = 12742.0 / 2 * math.pi / 180


def frequencies(*headways):
    return {"frequencies.txt": "trip_id,start_time,end_time,headway_secs\n" + "".join(
        f"{trip},07:00:00,08:00:00,{h}\n" for trip, h in headways)}


def test_frequency_headways_too_long_or_bunching():
    got = findings(frequencies(("T1-WD-0700-OUT", 14401), ("T1-WD-0730-IN", 14400),
                               ("T1-WD-0800-OUT", 120), ("T1-WE-0900-OUT", 121),
                               ("T1-WD-0700-OUT", ""), ("", 60)), "FRQ_006", "FRQ_010")
    assert got == [("FRQ_006", "T1-WD-0700-OUT", 2, "14401s (240dk)", "≤ 14400s"),
                   ("FRQ_010", "T1-WD-0800-OUT", 4, "120s", "> 120s")]


def test_first_and_last_stop_times_without_arrival():
    stop_times = STOP_TIMES_HEADER + (
        "ONE,,07:00:00,HARB,1\n"                                  # 2: one row, no arrival
        "LATE,25:05:00,25:05:00,HARB,1\nLATE,,25:20:00,MRKT,2\n"  # 3-4
        "BAD,99:99:99,07:00:00,HARB,1\nBAD,07:10:00,07:10:00,MRKT,2\n")
    result = run({"stop_times.txt": stop_times})
    got = [(n["rule_id"], n["entity_id"], n["line"], n["message"])
           for n in stage_notices(result, "k6", "STM_015", "STM_016")]
    assert sorted(got) == [
        ("STM_015", "ONE", 2, "trip_id 'ONE' seferinin ilk durağında arrival_time eksik."),
        ("STM_016", "LATE", 4, "trip_id 'LATE' 25:05 kalkışlı seferinin son durağında arrival_time eksik."),
        ("STM_016", "ONE", 2, "trip_id 'ONE' 07:00 kalkışlı seferinin son durağında arrival_time eksik."),
    ]


def test_a_pickup_window_excuses_a_missing_arrival():
    stop_times = ("trip_id,arrival_time,departure_time,stop_id,location_group_id,stop_sequence,"
                  "start_pickup_drop_off_window,end_pickup_drop_off_window\n"
                  "FLEX,,,,G1,1,08:00:00,09:00:00\nFLEX,,,,G1,2,08:00:00,09:00:00\n"
                  "ZONE,,,,G1,1,,\nZONE,,,,G1,2,,\n")
    got = {(r, e) for r, e, *_ in findings({"stop_times.txt": stop_times}, "STM_015", "STM_016")}
    assert got == {("STM_015", "ZONE"), ("STM_016", "ZONE")}


def shape_rows(shape_id, points):
    return "".join(f"{shape_id},{lat},{lon},{i + 1}\n" for i, (lat, lon) in enumerate(points))


def test_shape_jumps_between_the_threshold_and_three_times_it():
    step = 0.111  # 12.34 km of latitude
    bus = [(40.0, 30.0), (40.01, 30.0), (40.02, 30.0), (40.03, 30.0), (40.03 + step, 30.0),
           (40.03 + step + 0.3, 30.0), (40.03 + step + 0.3 + 0.089, 30.0)]
    shapes = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n" + shape_rows("BUS", bus) + \
        shape_rows("RAIL", [(50.0, 10.0), (50.0 + step, 10.0), (50.0 + step + 0.54, 10.0)])
    routes = sample_files()["routes.txt"] + "R2,KBT,R2,Rail,2,,\n"
    trips = TRIPS_HEADER + "T1,WKDY,T1-WD-0700-OUT,x,0,BUS\nR2,WKDY,RT,x,0,RAIL\n"
    got = findings({"shapes.txt": shapes, "routes.txt": routes, "trips.txt": trips}, "GEO_006")
    rail_step = 0.54 * KM_PER_DEGREE
    assert got == [("GEO_006", "BUS", None, "12.34 km (segment 3→4)", "≤ 10 km"),
                   ("GEO_006", "RAIL", None, f"{rail_step:.2f} km (segment 1→2)", "≤ 30 km")]


def test_null_island_once_per_shape_in_file_order():
    shapes = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n" + (
        "N,1.0,1.0,1\nN,0.05,0.05,3\nN,0.0,0.09,2\n"   # the record of sequence 3 comes first
        "EDGE,0.1,0.0,1\nEDGE,5.0,5.0,2\n"
        "HALF,,0.0,1\nHALF,5.0,5.0,2\n"
        "ONE,0.0,0.0,1\n")
    got = findings({"shapes.txt": shapes}, "GEO_017")
    assert got == [("GEO_017", "N", 3, "0.050000,0.050000", None),
                   ("GEO_017", "ONE", 9, "0.000000,0.000000", None)]


def test_degenerate_shapes_in_shape_id_order():
    shapes = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n" + (
        "Z,0.05,12.0,1\nZ,0.05,12.0,2\n"
        "A,10.0,12.0,1\nA,10.000000001,12.0,2\nA,,,3\n"
        "NULL,0.05,-0.05,1\nNULL,0.05,-0.05,2\n"
        "SINGLE,10.0,12.0,1\nSINGLE,,,2\n"
        "MOVES,10.0,12.0,1\nMOVES,10.0,12.1,2\n")
    got = findings({"shapes.txt": shapes}, "GEO_020")
    assert got == [("GEO_020", "A", None, "10.000000,12.000000", None),
                   ("GEO_020", "Z", None, "0.050000,12.000000", None)]


@pytest.mark.parametrize("shared, expected", [(4, "40%"), (3, None)])
def test_stops_sharing_coordinates(shared, expected):
    stops = sample_files()["stops.txt"]
    stops += "".join(f"SH{i},,Shared,39.0,28.0,0,\n" for i in range(shared))
    stops += "".join(f"OWN{i},,Own,39.{i + 1},28.0,,\n" for i in range(6 - shared))
    stops += "ST1,,Station,39.0,28.0,1,\n"
    got = findings({"stops.txt": stops}, "GEO_021")
    assert got == ([("GEO_021", None, None, expected, "≤30%")] if expected else [])


@pytest.mark.parametrize("hour, departure, expected", [
    (3, "27:00:00", None), (3, "27:00:01", "≤27:00:00"),
    (0, "26:00:00", None), (0, "26:00:01", "≤26:00:00")])
def test_departure_beyond_the_service_day_window(hour, departure, expected):
    stop_times = STOP_TIMES_HEADER + f"T1-WD-0700-OUT,{departure},{departure},HARB,1\n" \
        f"T1-WD-0700-OUT,{departure},{departure},MRKT,2\n"
    got = findings({"stop_times.txt": stop_times}, "STM_045",
                   config={"service_day_start_hour": hour})
    assert got == ([("STM_045", "T1-WD-0700-OUT", 2, departure, expected)] if expected else [])


@pytest.mark.parametrize("rail_hours, expected", [
    (24, [("STM_045", "RAIL", 2, "25:00:00", "≤24:00:00")]),
    (48, [])])
def test_rail_trips_have_their_own_service_day_window(rail_hours, expected):
    # Each trip has a row past one window only and a later row past both.
    files = sample_files()
    files["routes.txt"] += "R,KBT,R,Rail line,2,,\n"
    files["trips.txt"] += "R,WKDY,RAIL,Somewhere,0\n"
    files["stop_times.txt"] = STOP_TIMES_HEADER + "".join(
        f"{trip},{t},{t},{stop},{seq}\n" for trip in ("RAIL", "T1-WD-0700-OUT")
        for t, stop, seq in (("25:00:00", "HARB", 1), ("30:00:00", "MRKT", 2)))
    got = findings(files, "STM_045", config={"service_day_window_hours_rail": rail_hours})
    assert got == expected + [("STM_045", "T1-WD-0700-OUT", 5, "30:00:00", "≤27:00:00")]


def test_trip_and_shape_size_limits():
    stops = ["HARB", "MRKT", "LIBR", "HILL"]
    stop_times = STOP_TIMES_HEADER + "".join(
        f"{trip},07:00:00,07:00:00,{stops[i % 4]},{i + 1}\n"
        for trip, count in (("T1-WD-0700-OUT", 201), ("T1-WD-0730-IN", 200), ("UNLISTED", 300))
        for i in range(count))
    shapes = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n" + \
        "".join(f"BIG,{40 + i * 1e-4},30.0,{i + 1}\n" for i in range(5000)) + "BIG,,,5001\n" + \
        "".join(f"OK,{40 + i * 1e-4},31.0,{i + 1}\n" for i in range(5000))
    got = findings({"stop_times.txt": stop_times, "shapes.txt": shapes}, "STM_043", "SHP_026")
    assert got == [("SHP_026", "BIG", None, "5001", "≤5000"),
                   ("STM_043", "T1-WD-0700-OUT", None, "201", "≤200")]
    [stm043] = stage_notices(run({"stop_times.txt": stop_times}), "k6", "STM_043")
    assert stm043["message"] == \
        "'T1-WD-0700-OUT' 07:00 kalkışlı seferinde 201 durak var — olası veri birleştirme hatası."


def test_continuations_into_and_from_trips_of_services_running_on_one_day():
    files = sample_files()
    calendar = files["calendar.txt"] + "DAILY,1,1,1,1,1,1,1,20250101,20251231\n"
    trips = files["trips.txt"] + "T1,DAILY,TD,x,0\nT1,WKND,TE,x,0\n"
    transfers = ("from_stop_id,to_stop_id,from_trip_id,to_trip_id,transfer_type\n"
                 "HILL,HARB,T1-WD-0700-OUT,TD,4\n"             # 2
                 "HILL,HARB,T1-WD-0700-OUT,T1-WD-0730-IN,5\n"  # 3
                 "HILL,HARB,T1-WD-0700-OUT,TE,4\n"             # 4: weekend, no shared day with WKDY
                 "HILL,HARB,TD,T1-WE-0900-OUT,4\n"             # 5
                 "HILL,HARB,T1-WD-0800-OUT,T1-WE-0900-OUT,4\n"  # 6
                 "HILL,HARB,T1-WD-0800-OUT,T1-WD-0800-OUT,4\n"  # 7: same trip
                 "HILL,HARB,TE,TD,2\n")                        # 8: not a continuation
    result = run({"calendar.txt": calendar, "trips.txt": trips, "transfers.txt": transfers})
    got = sorted((n["rule_id"], n["entity_id"], n["line"], n["observed_value"], n["message"])
                 for n in stage_notices(result, "k6", "TRF_022", "TRF_023"))
    assert got == [
        ("TRF_022", "T1-WD-0700-OUT", 2, "T1-WD-0730-IN (WKDY) / TD (DAILY)",
         "'T1-WD-0700-OUT' seferi birden çok sefere bağlanıyor ama devam seferlerinin takvimleri "
         "çelişiyor: 'T1-WD-0730-IN' → WKDY, 'TD' → DAILY; ikisi de 20250101 günü aktif."),
        ("TRF_023", "T1-WE-0900-OUT", 5, "T1-WD-0800-OUT (WKDY) / TD (DAILY)",
         "'T1-WE-0900-OUT' seferine birden çok sefer bağlanıyor ama gelen seferlerin takvimleri "
         "çelişiyor: 'T1-WD-0800-OUT' → WKDY, 'TD' → DAILY; ikisi de 20250101 günü aktif."),
    ]


def test_the_first_pair_of_services_sharing_a_day_is_reported():
    files = sample_files()
    calendar = files["calendar.txt"] + ("SATONLY,0,0,0,0,0,1,0,20250101,20251231\n"
                                        "SAT2,0,0,0,0,0,1,0,20250301,20251231\n")
    # Partners in trip_id order: A (WKDY), B (SATONLY), C (SAT2); A shares no
    # day with B or C, so the pair reported is (B, C) on C's first Saturday.
    trips = files["trips.txt"] + "T1,WKDY,A,x,0\nT1,SATONLY,B,x,0\nT1,SAT2,C,x,0\n"
    transfers = ("from_stop_id,to_stop_id,from_trip_id,to_trip_id,transfer_type\n"
                 "HILL,HARB,T1-WD-0700-OUT,C,4\nHILL,HARB,T1-WD-0700-OUT,B,4\n"
                 "HILL,HARB,T1-WD-0700-OUT,A,4\nHILL,HARB,T1-WD-0700-OUT,C,4\n")
    got = findings({"calendar.txt": calendar, "trips.txt": trips, "transfers.txt": transfers},
                   "TRF_022", "TRF_023")
    assert got == [("TRF_022", "T1-WD-0700-OUT", 2, "B (SATONLY) / C (SAT2)", None)]
