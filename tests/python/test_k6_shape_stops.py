"""Stops measured against the shapes of the trips that serve them: far from the
line, and near several stretches of it."""
import pytest

from analytics_support import STOP_TIMES_HEADER, TRIPS_HEADER, run, stage_notices
from conftest import sample_files

SHAPES_HEADER = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n"
STOPS_HEADER = "stop_id,stop_name,stop_lat,stop_lon\n"


def feed(stops, shapes, route_type=0, stop_times=None):
    routes = sample_files()["routes.txt"].replace("Lighthouse Hill,0,", f"Lighthouse Hill,{route_type},")
    trips = TRIPS_HEADER + "T1,WKDY,T1-WD-0700-OUT,x,0,SH\nT1,WKDY,T1-WD-0730-IN,x,1,SH\n"
    files = {"stops.txt": STOPS_HEADER + stops, "shapes.txt": SHAPES_HEADER + shapes,
             "routes.txt": routes, "trips.txt": trips}
    if stop_times:
        files["stop_times.txt"] = STOP_TIMES_HEADER + stop_times
    return files


@pytest.mark.parametrize("route_type, observed, far_stops", [
    (0, "2 (>100m)", "HILL,LIBR"), (2, "1 (>200m)", "HILL")])
def test_stops_far_from_the_shape_of_their_trips(route_type, observed, far_stops):
    stops = ("HARB,Harbour,40.0,30.0\n"
             "MRKT,Market,40.0005,30.03\n"     # about 56 m off the line
             "LIBR,Library,40.0015,30.06\n"    # about 167 m off
             "HILL,Hill,40.0,30.2\n")          # beyond the shape's end
    shapes = "SH,40.0,30.0,1\nSH,40.0,30.1,2\n"
    [notice] = stage_notices(run(feed(stops, shapes, route_type)), "k6", "SHP_012")
    assert (notice["entity_id"], notice["observed_value"], notice["details"]) == \
        ("SH", observed, {"far_stops": far_stops})


def test_a_stop_between_the_two_directions_of_an_out_and_back_shape():
    stops = ("HARB,Harbour,40.0,30.0\nMRKT,,40.00009,30.02\n"
             "LIBR,Library,40.0,30.05\nHILL,Hill,40.0,30.049\n")
    shapes = "SH,40.0,30.0,1\nSH,40.0,30.05,2\nSH,40.00018,30.05,3\nSH,40.00018,30.0,4\n"
    # Equal stop_sequence values leave the order of the stops to the shape.
    stop_times = ("T1-WD-0700-OUT,07:00:00,07:00:00,HARB,1\n"
                  "T1-WD-0700-OUT,07:04:00,07:04:00,MRKT,2\n"
                  "T1-WD-0700-OUT,07:08:00,07:08:00,LIBR,2\n"
                  "T1-WD-0730-IN,07:30:00,07:30:00,MRKT,1\n"
                  "T1-WD-0730-IN,07:34:00,07:34:00,HARB,2\n")
    # HARB lies at both ends of the shape, MRKT between its two directions;
    # LIBR at the turn is near one stretch only.
    harb, notice = sorted(stage_notices(run(feed(stops, shapes, stop_times=stop_times)), "k6",
                                        "SHP_022"), key=lambda n: n["entity_id"])
    assert (harb["entity_id"], harb["line"]) == ("HARB", 2)
    assert (notice["entity_id"], notice["line"], notice["details"]) == ("MRKT", 3, {"shape_id": "SH"})
    assert notice["message"] == ("'MRKT' (kod: 'MRKT') durağı 'SH' güzergah şeklinin 2 ayrı bölümüne "
                                 "yakın — shape_dist_traveled eksikken hangi bölümle eşleşeceği belirsiz.")

    # Strictly increasing stop_sequence values: the order is known, nothing to report.
    increasing = stop_times.replace("LIBR,2", "LIBR,3")
    increasing = increasing.replace("T1-WD-0730-IN,07:30:00,07:30:00,MRKT,1\n", "")
    assert not stage_notices(run(feed(stops, shapes, stop_times=increasing)), "k6", "SHP_022")


def test_at_most_twenty_five_far_stops_are_listed_in_byte_order():
    stops = "".join(f"F{i:02},Far,40.01,{30.0 + i * 0.001}\n" for i in range(30))
    stop_times = "".join(f"T1-WD-0700-OUT,07:{i:02}:00,07:{i:02}:00,F{29 - i:02},{i + 1}\n"
                         for i in range(30))
    shapes = "SH,40.0,30.0,1\nSH,40.0,30.1,2\n"
    [notice] = stage_notices(run(feed(stops, shapes, stop_times=stop_times)), "k6", "SHP_012")
    assert notice["observed_value"] == "30 (>100m)"
    assert notice["details"] == {"far_stops": ",".join(f"F{i:02}" for i in range(25))}
