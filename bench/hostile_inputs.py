#!/usr/bin/env python3
"""Time and peak memory of validate() on crafted archives that are small on
disk but repeat or stretch one thing: a huge header cell, a huge line, a
million header columns, a row of millions of cells, a bomb of rows, GTFS-JP
extension files that make a million findings, trips and shapes that stretch the
far-pair scan and the placing of stops on shapes, large tables read whole, and
stops that crowd the proximity searches.

Each case is the sample feed with one file (or a few) replaced. It is built
in memory, written to a temporary file and validated in a fresh interpreter,
which reports the peak resident memory (VmHWM) and the size of the JSON text.
The peak is the rise of the child's peak resident memory during the call
(the archive's bytes, read before it, are not counted), and the output is the
length of the returned str in characters. A case is within bounds when that
peak is within the bound of bench/memory_budget.py: a slack, plus a multiple
of the archive's entries (their uncompressed sizes added up), plus a multiple
of the output. The number of findings is not capped, so the bound follows the
output.

The module is taken from PYTHONPATH (for a CMake build: build/python).

    PYTHONPATH=build/python python3 bench/hostile_inputs.py
    PYTHONPATH=build/python python3 bench/hostile_inputs.py --only stop_times_long_line
"""
import argparse
import base64
import io
import json
import pathlib
import random
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import memory_budget  # noqa: E402
from memory_budget import MB  # noqa: E402

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601

# The child's measured call: the archive at argv[1] is read first, so the peak
# is the rise of the peak resident memory during validate() alone. `setup`
# runs after the import (large_tables.py turns the stage timers on there).
MEASURED_CALL = """
import json, os, sys, time, tramwise
{setup}
def status(key):
    with open('/proc/self/status') as f:
        return next(int(l.split()[1]) * 1024 for l in f if l.startswith(key + ':'))

feed = open(sys.argv[1], "rb").read()
before = status('VmRSS')
start = time.monotonic()
out = tramwise.validate(feed, {today})
elapsed = time.monotonic() - start
peak = status('VmHWM') - before
"""

CHILD = MEASURED_CALL + """
result = json.loads(out)
notices = result.get('Ok', {{}}).get('notices', [])
counts = {{}}
for n in notices:
    counts[n['rule_id']] = counts.get(n['rule_id'], 0) + 1
if 'Fatal' in result:
    counts['fatal ' + result['Fatal']['code']] = 1
print(json.dumps({{'seconds': elapsed, 'peak': peak, 'output': len(out),
                  'counts': counts}}))
"""


def sample():
    return {p.name: p.read_bytes() for p in sorted(SAMPLE_FEED.glob("*.txt"))}


def header_nul_cell(size):
    return b"stop_id," + b"\0" * size + b"\nS1,x\n"


def stop_times_long_line(size):
    header = b"trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
    return header + b"T" * size + b"\n"


def many_unknown_columns(count):
    names = ",".join(f"c{i}" for i in range(count))
    return f"stop_id,stop_name,stop_lat,stop_lon,{names}\nS1,A,1,1\n".encode()


def wide_levels_row(cells):
    # Random letters, so that the entry deflates below the ratio cap.
    letters = random.Random(1).choices("abcdefghijklmnopqrstuvwxyz", k=cells)
    return b"level_id,level_index\n" + ",".join(letters).encode() + b"\n"


def whitespace_rows(count):
    return b"level_id,level_index\n" + b" \n" * count


def stop_times_bomb(size):
    # One row repeated deflates about 1000:1; a last row of random text brings
    # the entry to about 300:1, so that the archive stage's head read stays
    # within the ratio cap and the per-file reading trips it.
    header = b"trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
    row = b"T1,08:00:00,08:00:00,S1,1\n"
    tail = base64.b64encode(random.Random(1).randbytes(size // 500))
    return header + row * (size // len(row)) + tail + b"\n"


# Far-pair cases: one long trip or one long shape added to the sample feed.
# Each builder returns the files it adds to or replaces.
FAR_ROUTE = b"FAR,KBT,F,Far line,3,,\n"


def far_pair_feed(stops, rows, shapes=b""):
    files = sample()
    files["stops.txt"] += "".join(f"{s},,{s},{lat:.6f},{lon:.6f},0,\n"
                                  for s, lat, lon in stops).encode()
    files["routes.txt"] += FAR_ROUTE
    trips = sorted({trip for trip, _, _ in rows})
    shape_id = "FAR" if shapes else ""
    header, *others = files["trips.txt"].decode().splitlines()
    files["trips.txt"] = "".join(
        [header + ",shape_id\n"] + [line + ",\n" for line in others]
        + [f"FAR,WKDY,{t},Far,0,{shape_id}\n" for t in trips]).encode()
    lines = [files["stop_times.txt"]]
    for trip, second, stop in rows:
        clock = f"{second // 3600:02d}:{second // 60 % 60:02d}:{second % 60:02d}"
        lines.append(f"{trip},{clock},{clock},{stop},{len(lines)}\n".encode())
    files["stop_times.txt"] = b"".join(lines)
    if shapes:
        files["shapes.txt"] = shapes
    return files


def far_pair_alternating(rows):
    # Two stops 1,000 km apart, visited in turn one second apart: every row
    # has a far partner in reach of the speed limit for hours of rows.
    stops = [("FAR_A", 38.0, 27.0), ("FAR_B", 47.0, 27.0)]
    return far_pair_feed(stops, [("FAR1", 6 * 3600 + k, stops[k % 2][0]) for k in range(rows)])


def far_pair_many_stops(rows):
    # 10,000 stops 10 m apart on a line of 100 km, ridden to and fro at
    # 35 km/h, one row a second: no pair is too fast, yet every pair of rows
    # within the hour the speed limit allows could be.
    count = 10_000
    stops = [(f"L{k}", 38.0 + k * 0.00006, 27.0 + k * 0.00008) for k in range(count)]
    period = 2 * count - 2
    rows = [("FAR1", 3600 + k, stops[min(k % period, period - k % period)][0])
            for k in range(rows)]
    return far_pair_feed(stops, rows)


def far_pair_long_shape(points):
    # One shape of the given number of points along which 400 stops lie, ridden
    # by one trip of the 400 stops per 250 points.
    stop_count = 400
    step = 0.00001
    shape = ["shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n"]
    shape += [f"FAR,{38.0 + k * step:.6f},{27.0 + (k % 2) * 0.000003:.6f},{k}\n"
              for k in range(points)]
    stops = [(f"P{k}", 38.0 + (k * (points - 1) // (stop_count - 1)) * step, 27.00002)
             for k in range(stop_count)]
    trips = points // 250
    rows = [(f"FAR{t}", 6 * 3600 + t * 15 + k * 180, stops[k][0])
            for t in range(trips) for k in range(stop_count)]
    return far_pair_feed(stops, rows, "".join(shape).encode())


def pathways_complete_graph(nodes):
    # Every ordered pair of `nodes` generic nodes of one station, listed twice.
    rows = ["pathway_id,from_stop_id,to_stop_id,pathway_mode,is_bidirectional"]
    pairs = [(a, b) for a in range(nodes) for b in range(nodes) if a != b]
    rows += [f"P{k},N{a},N{b},1,0" for k, (a, b) in enumerate(pairs + pairs)]
    stops = (SAMPLE_FEED / "stops.txt").read_text().splitlines()
    stops = [stops[0] + ",parent_station"] + [r + "," for r in stops[1:]]
    stops.append("ST,,Station,38.4,27.1,1,,")
    stops += [f"N{k},,,,,3,,ST" for k in range(nodes)]
    return {**sample(), "pathways.txt": ("\n".join(rows) + "\n").encode(),
            "stops.txt": ("\n".join(stops) + "\n").encode()}


def fare_leg_rules_with_transfers(legs):
    # `legs` leg rules over 1,000 areas and a tenth as many transfer rules.
    areas = 1000
    rules = ["leg_group_id,network_id,from_area_id,to_area_id,fare_product_id"]
    rules += [f"G{i},N1,A{i % areas},A{(i // areas) % areas},FP{i % 10}" for i in range(legs)]
    transfers = ["from_leg_group_id,to_leg_group_id,transfer_count,duration_limit,"
                 "duration_limit_type,fare_transfer_type,fare_product_id"]
    transfers += [f"G{i},G{i + 1},1,3600,1,0,FP{i % 10}" for i in range(legs // 10)]
    products = ["fare_product_id,fare_product_name,amount,currency"]
    products += [f"FP{i},Product {i},{1 + i}.00,EUR" for i in range(10)]
    files = {"fare_leg_rules.txt": rules, "fare_transfer_rules.txt": transfers,
             "fare_products.txt": products,
             "areas.txt": ["area_id,area_name"] + [f"A{i},Area {i}" for i in range(areas)],
             "networks.txt": ["network_id,network_name", "N1,Network"],
             "route_networks.txt": ["network_id,route_id", "N1,T1"]}
    texts = {name: ("\n".join(rows) + "\n").encode() for name, rows in files.items()}
    return {**sample(), **texts}


def stops_on_one_parallel(count):
    # Stops about 100 m apart on the parallel at 1 degree north, none closer
    # than the close-stop threshold: a search by latitude alone meets them all.
    rows = [SAMPLE_FEED.joinpath("stops.txt").read_text().rstrip("\n")]
    rows += [f"P{k},{k},Parallel {k},1.0,{-179.9 + k * 0.0009:.7f},0,0" for k in range(count)]
    return ("\n".join(rows) + "\n").encode()


def stations_in_parent_cycle(count):
    # Stations at one point, each the parent of the one before: no two share a
    # parent, so every pair is judged.
    rows = ["stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station"]
    rows += [f"C{k},Cycle {k},41.0,29.0,1,C{(k + 1) % count}" for k in range(count)]
    return ("\n".join(rows) + "\n").encode()


def network_on_one_parallel(count):
    # Stops 890 m apart on one parallel, no transfer partner within reach:
    # the first half served by four routes in trips of 50 stops that meet end
    # to end (every stop a hub, every trip end a terminus), the second half in
    # two-stop trips cut off from the network.
    main = count // 2
    stops = ["stop_id,stop_name,stop_lat,stop_lon"]
    stops += [f"N{k},Net {k},1.0,{-179.0 + k * 0.008:.4f}" for k in range(count)]
    routes = ["route_id,agency_id,route_short_name,route_type"]
    routes += [f"M{r},KBT,M{r},3" for r in range(4)] + ["C,KBT,C,3"]
    trips = ["route_id,service_id,trip_id"]
    times = ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"]
    for r in range(4):
        for start in range(0, main - 1, 49):
            trip = f"TM{r}-{start}"
            trips.append(f"M{r},WKDY,{trip}")
            leg = list(range(start, min(start + 50, main)))
            for seq, k in enumerate(leg if r % 2 == 0 else leg[::-1]):
                clock = f"{6 + seq // 30:02d}:{seq * 2 % 60:02d}:00"
                times.append(f"{trip},{clock},{clock},N{k},{seq + 1}")
    for k in range(main, count - 1, 2):
        trips.append(f"C,WKDY,TC{k}")
        times += [f"TC{k},07:00:00,07:00:00,N{k},1", f"TC{k},07:05:00,07:05:00,N{k + 1},2"]
    text = lambda lines: ("\n".join(lines) + "\n").encode()
    return {"stops.txt": text(stops), "routes.txt": text(routes), "trips.txt": text(trips),
            "stop_times.txt": text(times)}


def office_jp_rows(count):
    # Rows in turn: a duplicate id, a blank id, no name with a bad URL and
    # phone, a short row, a long row; every 250th row carries a 30 KB URL.
    lines = [b"office_id,office_name,office_url,office_phone"]
    for i in range(count):
        kind = i % 5
        url = b"x" * 30_000 if i % 250 == 0 else b"ftp:/office" + str(i).encode()
        if kind == 0:
            lines.append(b"OF%d,Office,%s,call me" % (i // 10, url))
        elif kind == 1:
            lines.append(b",Office %d,https://example.com,0312345678" % i)
        elif kind == 2:
            lines.append(b"OF%d,,%s,phone?" % (i, url))
        elif kind == 3:
            lines.append(b"OF%d,Office" % i)
        else:
            lines.append(b"OF%d,Office,https://example.com,0312345678,extra,%s" % (i, url))
    return b"\n".join(lines) + b"\n"


def pattern_jp_rows(count):
    # Bad update dates, repeated and blank ids, short rows; every 250th row a
    # 30 KB date.
    lines = [b"jp_pattern_id,route_update_date,origin_stop,via_stop,destination_stop"]
    for i in range(count):
        kind = i % 4
        date = b"9" * 30_000 if i % 250 == 0 else b"2025%04d" % (1300 + i % 9000)
        if kind == 0:
            lines.append(b"P%d,%s,A,B,C" % (i // 8, date))
        elif kind == 1:
            lines.append(b",%s,A,B,C" % date)
        elif kind == 2:
            lines.append(b"P%d,%s" % (i, date))
        else:
            lines.append(b"P%d,%s,A,B,C,D" % (i, date))
    return b"\n".join(lines) + b"\n"


def gtfs_jp_extension_files(rows):
    # Trips name offices and patterns that no extension file declares.
    trips = (SAMPLE_FEED / "trips.txt").read_bytes().splitlines()
    trips = [trips[0] + b",jp_office_id,jp_pattern_id"] + [
        t + b",NO_OFFICE_%d,NO_PATTERN_%d" % (i, i) for i, t in enumerate(trips[1:])]
    return {"office_jp.txt": office_jp_rows(rows), "pattern_jp.txt": pattern_jp_rows(rows),
            "trips.txt": b"\n".join(trips) + b"\n"}


# name -> (file, content builder, argument, stored); a builder that returns a
# dict replaces each file it names.
CASES = {
    "stops_header_nul_cell_stored": ("stops.txt", header_nul_cell, 100 * MB, True),
    "stops_header_nul_cell_deflated": ("stops.txt", header_nul_cell, 10 * MB, False),
    "stop_times_long_line": ("stop_times.txt", stop_times_long_line, 100 * MB, True),
    "stops_million_unknown_columns": ("stops.txt", many_unknown_columns, 1_000_000, False),
    "levels_row_of_20m_cells": ("levels.txt", wide_levels_row, 20_000_000, False),
    "levels_million_whitespace_rows": ("levels.txt", whitespace_rows, 1_000_000, False),
    "stop_times_row_bomb": ("stop_times.txt", stop_times_bomb, 1 << 30, False),
    "far_pair_alternating_50k": (None, far_pair_alternating, 50_000, False),
    "far_pair_alternating_100k": (None, far_pair_alternating, 100_000, False),
    "far_pair_many_stops_500k": (None, far_pair_many_stops, 500_000, False),
    "far_pair_many_stops_1m": (None, far_pair_many_stops, 1_000_000, False),
    "far_pair_long_shape_500k": (None, far_pair_long_shape, 500_000, False),
    "far_pair_long_shape_1m": (None, far_pair_long_shape, 1_000_000, False),
    "pathways_complete_graph_600": (None, pathways_complete_graph, 600, False),
    "fare_leg_rules_1m_with_transfers": (None, fare_leg_rules_with_transfers,
                                         1_000_000, False),
    "gtfs_jp_extension_files": ("office_jp.txt", gtfs_jp_extension_files, 500_000, False),
}

# Proximity searches: each case at two sizes, to show how time grows.
CASES.update({
    "stops_on_one_parallel_100k": ("stops.txt", stops_on_one_parallel, 100_000, False),
    "stops_on_one_parallel_200k": ("stops.txt", stops_on_one_parallel, 200_000, False),
    "stations_in_parent_cycle_10k": ("stops.txt", stations_in_parent_cycle, 10_000, False),
    "stations_in_parent_cycle_20k": ("stops.txt", stations_in_parent_cycle, 20_000, False),
    "network_on_one_parallel_20k": ("stops.txt", network_on_one_parallel, 20_000, False),
    "network_on_one_parallel_40k": ("stops.txt", network_on_one_parallel, 40_000, False),
})


def build(name):
    file, make, arg, stored = CASES[name]
    files = sample()
    made = make(arg)
    files.update(made if isinstance(made, dict) else {file: made})
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for n, content in files.items():
            method = zipfile.ZIP_STORED if stored and n == file else zipfile.ZIP_DEFLATED
            archive.writestr(zipfile.ZipInfo(n, date_time=(2025, 1, 1, 0, 0, 0)), content,
                             compress_type=method)
    return buffer.getvalue()


def run(name, folder):
    path = pathlib.Path(folder) / f"{name}.zip"
    path.write_bytes(build(name))
    entries = memory_budget.entries_size(path)
    started = time.monotonic()
    proc = subprocess.run([sys.executable, "-c", CHILD.format(today=TODAY, setup=""), str(path)],
                          capture_output=True, text=True)
    wall = time.monotonic() - started
    path.unlink()
    if proc.returncode != 0:
        return {"name": name, "error": proc.stderr[-1000:], "wall": wall}
    got = json.loads(proc.stdout)
    bound = memory_budget.bound(entries, got["output"])
    got.update(name=name, entries=entries, bound=bound, within=got["peak"] <= bound)
    return got


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", action="append", choices=sorted(CASES))
    args = parser.parse_args()
    names = args.only or list(CASES)
    failed = False
    print(f"bound = {memory_budget.formula()}")
    print(f"{'case':34} {'seconds':>8} {'peak MB':>8} {'bound MB':>9} {'output MB':>10}  within")
    with tempfile.TemporaryDirectory() as folder:
        for name in names:
            got = run(name, folder)
            if "error" in got:
                print(f"{name:34} failed: {got['error']}")
                failed = True
                continue
            failed |= not got["within"]
            print(f"{name:34} {got['seconds']:8.1f} {got['peak'] / MB:8.0f} "
                  f"{got['bound'] / MB:9.0f} {got['output'] / MB:10.1f}  "
                  f"{'yes' if got['within'] else 'NO'}")
            top = sorted(got["counts"].items(), key=lambda kv: -kv[1])[:4]
            print(f"{'':34} notices: {', '.join(f'{k} {v}' for k, v in top)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
