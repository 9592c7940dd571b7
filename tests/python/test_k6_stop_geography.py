"""The stop geography job: close or identical stops, outliers from the median,
spread, regional bounds and imprecise positions."""
import json
import math
import os

import pytest

from analytics_support import findings, run, stage_notices
from conftest import make_feed, sample_files, validate_on_one_and_all_cpus

HEADER = "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n"
# Degrees of latitude per metre on the 12742 km sphere.
DEG_PER_M = 1 / (12742.0 / 2 * 3.141592653589793 / 180 * 1000)


def stops(*rows):
    return {"stops.txt": HEADER + "".join(r + "\n" for r in rows)}


def geo(rows, *rules, **kwargs):
    return findings(stops(*rows), *rules, **kwargs)


def test_identical_positions_report_the_first_partner_of_each_anchor():
    rows = ["B,Bee,41.5,29.5,,", "A,Ay,41.5,29.5,,", "C,,41.5,29.5,,", "D,Dee,41.4,29.5,,"]
    got = stage_notices(run(stops(*rows)), "k6", "STP_016")
    assert sorted((n["entity_id"], n["line"], n["observed_value"]) for n in got) == [
        ("A", 3, "(41.5, 29.5) == 'C'"), ("B", 2, "(41.5, 29.5) == 'A'")]
    by_id = {n["entity_id"]: n["message"] for n in got}
    assert by_id["A"] == "'Ay' (kod: 'A') ve 'C' (kod: 'C') tam olarak aynı koordinatta (41.50000, 29.50000)."


@pytest.mark.parametrize("second,expected", [
    # A stop and its own station, two platforms of one station: never paired.
    (["S,Station,41.5,29.5,1,", "P,Platform,41.5,29.5,0,S"], []),
    (["P1,One,41.5,29.5,0,S", "P2,Two,41.5,29.5,0, S "], []),
    (["E,Entrance,41.5,29.5,2,", "F,Entrance,41.5,29.5,2,"], []),
    # Two stations 3 m apart.
    (["S1,One,41.5,29.5,1,", f"S2,Two,{41.5 + 3 * DEG_PER_M!r},29.5,1,"],
     [("STP_017", "S1", 2, "3.0m → 'S2'", "> 5m")]),
    (["A,One,41.5,29.5,,", f"B,Two,{41.5 + 4.9 * DEG_PER_M!r},29.5,,"],
     [("STP_017", "A", 2, "4.9m → 'B'", "> 5m")]),
    (["A,One,41.5,29.5,,", f"B,Two,{41.5 + 5.001 * DEG_PER_M!r},29.5,,"], []),
    # Near (0, 0) the stop is no anchor, but may be a partner.
    (["A,One,0.05,0.05,,", "B,Two,0.05,0.05,,"], []),
])
def test_close_pairs_by_kind_and_distance(second, expected):
    assert geo(second, "STP_016", "STP_017") == expected


def east(lat, metres):
    """Degrees of longitude for `metres` along the parallel at `lat`."""
    return metres * DEG_PER_M / math.cos(math.radians(lat))


# The partner reported is the first after the anchor in the order by latitude,
# then file order, not the nearest; the search wraps at the antimeridian.
# Forty far-apart stops on the anchor's parallel crowd its latitude window, so
# that the search goes through the grid instead of the plain sweep.
@pytest.mark.parametrize("crowded", [False, True])
@pytest.mark.parametrize("rows,expected", [
    # B lies 1 m north and 4 m east of A (4.1 m), C 3 m north (3 m): B comes first.
    (["A,,41.5,29.5,,", f"C,,{41.5 + 3 * DEG_PER_M!r},29.5,,",
      f"B,,{41.5 + 1 * DEG_PER_M!r},{29.5 + east(41.5, 4)!r},,"],
     [("STP_017", "A", 2, "4.1m → 'B'", "> 5m"), ("STP_017", "B", 4, "4.5m → 'C'", "> 5m")]),
    # One latitude: file order decides; D shares A's place, after B in the file.
    (["A,,41.5,29.5,,", f"B,,41.5,{29.5 + east(41.5, 4)!r},,", f"C,,41.5,{29.5 - east(41.5, 2)!r},,",
      "D,,41.5,29.5,,"],
     [("STP_016", "A", 2, "(41.5, 29.5) == 'D'", None), ("STP_017", "A", 2, "4.0m → 'B'", "> 5m"),
      ("STP_017", "B", 3, "4.0m → 'D'", "> 5m"), ("STP_017", "C", 4, "2.0m → 'D'", "> 5m")]),
    # 0.00002 degrees of longitude across 180 at 10 degrees north: 2.2 m.
    (["A,,10.0,179.99999,,", "B,,10.0,-179.99999,,"], [("STP_017", "A", 2, "2.2m → 'B'", "> 5m")]),
])
def test_first_partner_in_latitude_then_file_order(rows, expected, crowded):
    lat = rows[0].split(",")[2]
    filler = [f"F{k},,{lat},{100 + k * 0.01:.2f},," for k in range(40)] if crowded else []
    assert geo(rows + filler, "STP_016", "STP_017") == expected


def test_stations_at_one_point_in_a_parent_cycle():
    # C<k> is the child of C<k+1>: each station meets the one after its parent.
    rows = [f"C{k},,41.5,29.5,1,C{(k + 1) % 6}" for k in range(6)]
    got = geo(rows, "STP_016", "STP_017")
    assert [(e, o) for _, e, _, o, _ in got] == [(f"C{k}", f"(41.5, 29.5) == 'C{k + 2}'") for k in range(4)]


def test_crowded_point_gives_one_notice_per_anchor():
    rows = [f"S{i},Same,41.5,29.5,," for i in range(300)]
    rows += [f"Q{i},Plat,41.6,29.6,0,PARENT" for i in range(300)]
    got = geo(rows, "STP_016", "STP_017")
    assert len(got) == 299
    assert got[0][3] == "(41.5, 29.5) == 'S1'"


def test_raw_cells_take_part_in_pairs_and_spread_but_not_in_stop_checks():
    rows = ["A,One, 41.0 , 29.0 ,,", "B,Two,41.0,29.0,,", "C,Three,41.0,29.0,,"]
    # A's cells carry blanks, so the per-file parse keeps no position; the raw cells still place it.
    got = geo(rows, "STP_016", "GEO_019", "GEO_018")
    assert [(r, e) for r, e, *_ in got] == [
        ("GEO_018", None), ("GEO_019", "B"), ("GEO_019", "C"), ("STP_016", "A"), ("STP_016", "B")]


def test_median_outlier_wide_feed_and_tiny_feed():
    near = [f"N{i},Near {i},41.{i:02d},29.00,," for i in range(4)]
    result = run(stops(*near, "FAR,Far away,45.0,29.0,,"))
    [far] = stage_notices(result, "k6", "GEO_002")
    assert (far["entity_id"], far["observed_value"], far["expected_value"]) == (
        "FAR", "(45.00000,29.00000) — median'dan 443km", "≤ 200km (feed medianından)")
    assert far["details"] == {"dist_km": "442.6", "med_lat": "41.020000", "med_lon": "29.000000"}
    assert findings(stops(near[0], "FAR,Far,45.0,29.0,,"), "GEO_002") == []  # two stops
    [wide] = stage_notices(run(stops("A,A,36.0,26.0,,", "B,B,41.0,30.0,,")), "k6", "GEO_014")
    assert wide["message"].endswith("(bbox: 36.000,26.000 → 41.000,30.000).")
    tiny = stage_notices(run(stops("A,A,41.0001,29.0001,,", "B,B,41.0002,29.0002,,", "C,C,41.0011,29.0001,,")),
                         "k6", "GEO_018")
    assert [(n["file"], n["observed_value"], n["message"]) for n in tiny] == [
        ("", "112m", "Feed'deki tüm 3 durak 111m'lik bir alan içinde — test/yer tutucu veri olabilir.")]


def test_regional_bounds_null_island_poles_and_whole_degrees():
    rows = ["J,Japan,35.0,139.0,,", "W,West,35.0,122.5,,", "Z,Zero,0.0,0.0,,", "P,Pole,-89.5,10.25,,",
            "E,Edge,89.0,10.25,,", "H,Half,41.0,29.5,,", "T,Tiny,41.0000001,29.0,,"]
    files = stops(*rows)
    files["feed_info.txt"] = ("feed_publisher_name,feed_publisher_url,feed_lang\n"
                              "P,https://p.example/,ja-JP\n")
    got = [(r, e, o) for r, e, _, o, _ in findings(files, "GEO_015", "GEO_016", "GEO_022", "GEO_019")]
    assert got == [
        ("GEO_015", "E", "89.000000,10.250000"), ("GEO_015", "H", "41.000000,29.500000"),
        ("GEO_015", "P", "-89.500000,10.250000"), ("GEO_015", "T", "41.000000,29.000000"),
        ("GEO_015", "W", "35.000000,122.500000"), ("GEO_015", "Z", "0.000000,0.000000"),
        ("GEO_016", "Z", "0.000000,0.000000"), ("GEO_019", "J", "35,139"),
        ("GEO_022", "P", "-89.500000"),
    ]
    files["feed_info.txt"] = files["feed_info.txt"].replace("ja-JP", "JA")
    assert findings(files, "GEO_015") == []


def test_large_feed_read_and_swept_in_parts_matches_one_processor(tmp_path):
    # Enough stops for the stops to be read, swept and measured in parts side
    # by side: pairs 3 m apart every 10 m along a meridian, stops at one
    # place, a crowded latitude in the middle of the sweep and one far outlier.
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("needs two processors")
    rows = []
    for k in range(20_000):
        lat = 40.0 + k * 10 * DEG_PER_M
        rows.append(f"A{k},,{lat!r},29.5,,")
        rows.append(f"B{k},,{lat + 3 * DEG_PER_M!r},29.5,," if k % 7 else f"B{k},,{lat!r},29.5,,")
    middle = 40.0 + 10_000 * 10 * DEG_PER_M
    rows += [f"F{k},,{middle!r},{29.6 + k * 0.01:.2f},," for k in range(40)]
    rows.append("FAR,,60.0,29.5,,")
    feed_files = sample_files()
    feed_files.update(stops(*rows))
    path = tmp_path / "feed.zip"
    path.write_bytes(make_feed(feed_files))
    text = validate_on_one_and_all_cpus(path)

    got = stage_notices(json.loads(text)["Ok"], "k6", "STP_016", "STP_017", "GEO_002")
    counts = {rule: sum(n["rule_id"] == rule for n in got)
              for rule in ("STP_016", "STP_017", "GEO_002")}
    assert counts == {"STP_016": 2858, "STP_017": 17142, "GEO_002": 1}
