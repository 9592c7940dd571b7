"""Hostile archives that are small on disk but would cost memory in
proportion to what they repeat: one finding per data row or GeoJSON feature
where one per file is kept, the whole first record of every custom file, the
header names copied into every row, repeated header cells.

Each case runs in a fresh interpreter and reports how far the peak resident
memory (VmHWM) rose above the resident memory just before validate().
"""
import json
import pathlib

import pytest

import tramwise

from conftest import make_feed, run_python, sample_files

# A few hundred thousand occurrences cost well over 500 MB while each finding
# is kept; folded early they cost a few tens of MB.
GROWTH_LIMIT_MB = 200
# AddressSanitizer's quarantine of freed memory and its red zones raise the
# resident memory of every run: the bound is checked in the plain build only.
memory_bound = pytest.mark.skipif("libasan" in pathlib.Path("/proc/self/maps").read_text(),
                                  reason="resident memory under AddressSanitizer is not ours")

CHILD = """
import collections, json, sys, tramwise

def status(key):
    with open('/proc/self/status') as f:
        for line in f:
            if line.startswith(key + ':'):
                return int(line.split()[1]) // 1024

feed = open({path!r}, 'rb').read()
before = status('VmRSS')
result = json.loads(tramwise.validate(feed, 20250601))
growth = status('VmHWM') - before
counts = collections.Counter(n['rule_id'] for n in result['Ok']['notices'])
print(json.dumps({{'growth': growth, 'counts': counts}}))
"""


def measure(tmp_path, files, name):
    path = tmp_path / f"{name}.zip"
    path.write_bytes(make_feed(files()))
    proc = run_python(CHILD.format(path=str(path)), env_update={"GTFS_QUIET": "1"})
    assert proc.returncode == 0, proc.stderr[-2000:]
    return json.loads(proc.stdout)


def with_file(name, content):
    """The sample feed with one file replaced, built when the case runs."""
    def build():
        files = sample_files()
        files[name] = content() if callable(content) else content
        return files
    return build


def geojson(features):
    return '{"type":"FeatureCollection","features":[' + ",".join(features) + "]}"


N = 250_000  # header cells and features (a few findings each)
ROWS = 500_000  # data rows (one finding each)

# (case id, hostile files, files of the same size without the fault or None,
#  rules whose findings the case is made of)
CASES = [
    pytest.param(
        "header_repeated_name",
        with_file("routes.txt", lambda: "route_id,route_type" + ",x" * N + "\nR1,3\n"),
        None, ["ARC_015", "ARC_017"], id="header_repeated_name"),
    pytest.param(
        "header_empty_names",
        with_file("routes.txt", lambda: "route_id,route_type" + "," * N + "\nR1,3\n"),
        None, ["ARC_015", "ARC_017", "ARC_019"], id="header_empty_names"),
    pytest.param(
        "header_padded_name",
        with_file("routes.txt", lambda: "route_id,route_type" + ", x" * N + "\nR1,3\n"),
        None, ["ARC_014", "ARC_015", "ARC_017"], id="header_padded_name"),
    pytest.param(
        "repeated_header_rows",
        with_file("levels.txt", lambda: "level_id,level_index\n" * (ROWS + 1)),
        None, ["ARC_034"], id="repeated_header_rows"),
    pytest.param(
        "short_data_rows",
        # areas.txt: no later stage reports its rows one by one (unused levels would be).
        with_file("areas.txt", lambda: "area_id,area_name\n"
                  + "".join(f"A{i}\n" for i in range(ROWS))),
        with_file("areas.txt", lambda: "area_id,area_name\n"
                  + "".join(f"A{i},\n" for i in range(ROWS))),
        ["ARC_012"], id="short_data_rows"),
    pytest.param(
        "geojson_empty_features",
        with_file("locations.geojson", lambda: geojson(["{}"] * N)),
        None, ["LOC_002", "LOC_003", "LOC_008", "LOC_009"], id="geojson_empty_features"),
]


@memory_bound
@pytest.mark.parametrize("name,hostile,baseline,folded", CASES)
def test_folded_findings_do_not_cost_memory_per_occurrence(tmp_path, name, hostile, baseline,
                                                          folded):
    got = measure(tmp_path, hostile, name)
    assert all(rule in got["counts"] for rule in folded), got["counts"]
    growth = got["growth"]
    if baseline is not None:
        growth -= measure(tmp_path, baseline, name + "_baseline")["growth"]
    assert growth < GROWTH_LIMIT_MB


@memory_bound
def test_custom_file_headers_do_not_keep_a_copy_of_each_file(tmp_path):
    one_line = "a" * (4 << 20)  # one 4 MiB header cell, 4 KiB deflated

    def files():
        feed = sample_files()
        feed.update({f"extra{i}.txt": one_line for i in range(100)})
        return feed

    got = measure(tmp_path, files, "custom_headers")
    assert got["counts"]["ARC_007"] == 100
    assert got["growth"] < GROWTH_LIMIT_MB


@memory_bound
def test_header_names_are_not_copied_into_every_row(tmp_path):
    header = "level_id,level_index,note" + "x" * (1 << 20)  # one 1 MiB column name
    rows = "".join(f"L{i},{i},\n" for i in range(1000))
    got = measure(tmp_path, with_file("levels.txt", header + "\n" + rows), "wide_header")
    assert got["counts"]["ARC_017"] == 1
    assert got["growth"] < GROWTH_LIMIT_MB


def polygon_with_holes(holes):
    def ring(x, y, size):
        return [[x, y], [x, y + size], [x + size, y + size], [x + size, y], [x, y]]
    shell = ring(0, 0, 1000)
    feature = {"type": "Feature", "id": "zone", "properties": {},
               "geometry": {"type": "Polygon",
                            "coordinates": [shell] + [ring(x, y, 3) for x, y in holes]}}
    return json.dumps({"type": "FeatureCollection", "features": [feature]})


@memory_bound
def test_identical_holes_cost_no_more_than_distinct_ones(tmp_path):
    holes = 5000
    same = measure(tmp_path, with_file("locations.geojson",
                                       lambda: polygon_with_holes([(1, 1)] * holes)), "same")
    grid = [(1 + 7 * (i % 140), 1 + 7 * (i // 140)) for i in range(holes)]
    distinct = measure(tmp_path, with_file("locations.geojson",
                                           lambda: polygon_with_holes(grid)), "distinct")
    assert same["growth"] - distinct["growth"] < 64


def test_a_huge_cell_is_kept_to_its_first_8192_characters_in_every_language():
    head = "é" * 8192  # two bytes a character: the cut falls on a character boundary
    column = head + "q" * 100_000
    files = sample_files()
    files["stops.txt"] = files["stops.txt"].replace("\n", "," + column + "\n", 1)
    feed = make_feed(files)
    for lang in ("tr", "en", "fr"):
        notices = json.loads(tramwise.validate(feed, 20250601, lang=lang))["Ok"]["notices"]
        [arc017] = [n for n in notices if n["rule_id"] == "ARC_017" and n["file"] == "stops.txt"]
        assert arc017["field"] == head and arc017["observed_value"] == head, lang
        assert head in arc017["message"] and "q" not in arc017["message"].replace(head, ""), lang
        assert len(arc017["message"]) < len(head) + 200, lang


def test_a_long_trip_id_is_kept_to_its_first_8192_characters_in_later_findings():
    # An undeclared trip of one row without times: the cross-reference stage
    # (STM_001) and the analytics (OPR_006, STM_015, STM_016) each quote it.
    # Another long trip of trips.txt names an undeclared route (TRP_002).
    head = "é" * 8192
    files = sample_files()
    files["stop_times.txt"] += f"{head + 'q' * 11_808},,,HARB,1\n"
    files["trips.txt"] += f"NOPE,WKDY,{head + 'q' * 5_000},x,0\n"
    feed = make_feed(files)
    for lang in ("tr", "en"):
        notices = json.loads(tramwise.validate(feed, 20250601, lang=lang))["Ok"]["notices"]
        about = {n["rule_id"]: n for n in notices if (n["entity_id"] or "").startswith(head)}
        assert {"STM_001", "OPR_006", "STM_015", "STM_016", "TRP_002"} <= about.keys(), lang
        for code, n in about.items():
            assert n["entity_id"] == head and n["scope_key"] == head, (lang, code)
            assert "éq" not in n["message"], (lang, code)  # nothing past the cut
        for code in ("STM_001", "OPR_006", "STM_015", "STM_016"):
            assert head in about[code]["message"], (lang, code)
        assert about["STM_001"]["observed_value"] == head, lang
