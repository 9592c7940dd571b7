"""The name index: returned only when asked for, its members and key orders, and
the narrowed selection of feeds with more than 60,000 trips."""
import json

import pytest

import tramwise
from conftest import DEFAULT_TODAY, make_feed, sample_files

MEMBERS = ["stops", "routes", "trips", "trip_routes", "trip_directions", "stop_coords",
           "trip_first_dep", "shape_routes", "shape_coords", "trip_shapes", "trip_stops",
           "shape_trips", "route_shapes", "map_data_deferred"]


def name_index(files, **kwargs):
    text = tramwise.validate(make_feed(files), DEFAULT_TODAY, **kwargs)
    return json.loads(text)["Ok"]["name_index"]


def byte_sorted(keys):
    return sorted(keys, key=lambda k: k.encode("utf-8"))


def test_the_index_is_written_only_when_asked_for():
    files = sample_files()
    files["shapes.txt"] = ("shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n"
                           "SH,38.43,27.14,2\nSH,38.42,27.13,1\n")
    files["trips.txt"] = files["trips.txt"].replace("direction_id\n", "direction_id,shape_id\n", 1)
    lines = files["trips.txt"].strip().split("\n")
    files["trips.txt"] = "\n".join([lines[0]] + [line + ",SH" for line in lines[1:]]) + "\n"

    empty = name_index(files)
    assert list(empty) == MEMBERS
    assert all(empty[m] == {} for m in MEMBERS[:-1]) and empty["map_data_deferred"] is False

    index = name_index(files, include_name_index=True)
    assert list(index) == MEMBERS
    trip_ids = [line.split(",")[2] for line in lines[1:]]
    for member in MEMBERS[:-1]:
        assert list(index[member]) == byte_sorted(index[member]), member
    assert list(index["trip_routes"]) == byte_sorted(trip_ids)
    assert set(index["trip_routes"].values()) == {"T1"}
    assert index["stops"]["HARB"] == "Harbour Square"
    assert index["stop_coords"]["HARB"] == [38.4215, 27.1289]
    assert index["routes"] == {"T1": "T1"}
    assert index["trip_first_dep"]["T1-WD-0700-OUT"] == "07:00"
    assert index["trip_stops"]["T1-WD-0700-OUT"][:2] == ["HARB", "MRKT"]
    assert index["shape_coords"] == {"SH": [[38.42, 27.13], [38.43, 27.14]]}
    assert index["shape_routes"] == {"SH": [["T1", "Gidiş"], ["T1", "Dönüş"]]}
    assert index["route_shapes"] == {"T1": ["SH"]}
    assert index["shape_trips"] == {"SH": trip_ids[0]}
    assert index["map_data_deferred"] is False


def many_trips(count):
    """The sample feed with `count` trips of one route and two stop times each;
    trip X00007 names a route that does not exist, so a finding points at it."""
    files = sample_files()
    trips = ["route_id,service_id,trip_id"]
    stop_times = ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"]
    for i in range(count):
        trip_id = f"X{i:05}"
        trips.append(f"{'NOROUTE' if i == 7 else 'T1'},WKDY,{trip_id}")
        stop_times.append(f"{trip_id},08:00:00,08:00:00,HARB,1")
        stop_times.append(f"{trip_id},08:04:00,08:04:00,MRKT,2")
    files["trips.txt"] = "\n".join(trips) + "\n"
    files["stop_times.txt"] = "\n".join(stop_times) + "\n"
    return files


def referenced(notices):
    """Entity ids as written and the trimmed comma-separated parts of detail values."""
    out = set()
    for n in notices:
        if n.get("entity_id") is not None:
            out.add(n["entity_id"])
        for value in (n.get("details") or {}).values():
            out.update(p.strip() for p in value.split(",") if p.strip())
    return out


@pytest.mark.parametrize("count, narrowed", [(60_000, False), (60_001, True)])
def test_large_feeds_keep_only_the_trips_the_findings_point_at(count, narrowed):
    text = tramwise.validate(make_feed(many_trips(count)), DEFAULT_TODAY, include_name_index=True)
    result = json.loads(text)["Ok"]
    index = result["name_index"]
    assert index["map_data_deferred"] is narrowed
    if not narrowed:
        assert len(index["trip_routes"]) == count
        assert len(index["trip_stops"]) == count
        return
    selected = {f"X{i:05}" for i in range(count)} & referenced(result["notices"])
    assert "X00007" in selected and len(selected) < count
    for member in ["trip_routes", "trip_first_dep", "trip_stops"]:
        assert set(index[member]) == selected, member
    assert index["trip_routes"]["X00007"] == "NOROUTE"
    assert index["shape_coords"] == {}
    assert len(index["stops"]) == len(sample_files()["stops.txt"].strip().split("\n")) - 1
