#!/usr/bin/env python3
"""Time and peak memory of validate() on crafted archives that are small on
disk but repeat or stretch one thing: a huge header cell, a huge line, a
million header columns, a row of millions of cells, a bomb of rows.

Each case is the sample feed with one file replaced. It is built in memory,
written to a temporary file and validated in a fresh interpreter, which
reports the peak resident memory (VmHWM) and the size of the JSON text.
The peak is the rise of the child's peak resident memory during the call
(the archive's bytes, read before it, are not counted). A case is within
bounds when that peak is at most the uncompressed size of
its largest entry plus twice the output plus 300 MB, and at most 2 GB.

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

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601
MB = 1 << 20
SLACK = 300 * MB
CEILING = 2 << 30

CHILD = """
import json, sys, time, tramwise
def status(key):
    with open('/proc/self/status') as f:
        return next(int(l.split()[1]) * 1024 for l in f if l.startswith(key + ':'))

feed = open(sys.argv[1], "rb").read()
before = status('VmRSS')
start = time.monotonic()
out = tramwise.validate(feed, {today})
elapsed = time.monotonic() - start
peak = status('VmHWM') - before
result = json.loads(out)
notices = result.get('Ok', {{}}).get('notices', [])
counts = {{}}
for n in notices:
    counts[n['rule_id']] = counts.get(n['rule_id'], 0) + 1
if 'Fatal' in result:
    counts['fatal ' + result['Fatal']['code']] = 1
print(json.dumps({{'seconds': elapsed, 'peak': peak, 'output': len(out.encode()),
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


# name -> (file, content builder, argument, stored); a builder that returns a
# dict replaces several files (the file named is the one stored when asked).
CASES = {
    "stops_header_nul_cell_stored": ("stops.txt", header_nul_cell, 100 * MB, True),
    "stops_header_nul_cell_deflated": ("stops.txt", header_nul_cell, 10 * MB, False),
    "stop_times_long_line": ("stop_times.txt", stop_times_long_line, 100 * MB, True),
    "stops_million_unknown_columns": ("stops.txt", many_unknown_columns, 1_000_000, False),
    "levels_row_of_20m_cells": ("levels.txt", wide_levels_row, 20_000_000, False),
    "levels_million_whitespace_rows": ("levels.txt", whitespace_rows, 1_000_000, False),
    "stop_times_row_bomb": ("stop_times.txt", stop_times_bomb, 1 << 30, False),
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
    largest = max(len(c) for c in files.values())
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for n, content in files.items():
            method = zipfile.ZIP_STORED if stored and n == file else zipfile.ZIP_DEFLATED
            archive.writestr(zipfile.ZipInfo(n, date_time=(2025, 1, 1, 0, 0, 0)), content,
                             compress_type=method)
    return buffer.getvalue(), largest


def run(name, folder):
    feed, largest = build(name)
    path = pathlib.Path(folder) / f"{name}.zip"
    path.write_bytes(feed)
    del feed
    started = time.monotonic()
    proc = subprocess.run([sys.executable, "-c", CHILD.format(today=TODAY), str(path)],
                          capture_output=True, text=True)
    wall = time.monotonic() - started
    path.unlink()
    if proc.returncode != 0:
        return {"name": name, "error": proc.stderr[-1000:], "wall": wall}
    got = json.loads(proc.stdout)
    bound = min(largest + 2 * got["output"] + SLACK, CEILING)
    got.update(name=name, zip=path.stat().st_size if path.exists() else None, largest=largest,
               bound=bound, within=got["peak"] <= bound)
    return got


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", action="append", choices=sorted(CASES))
    args = parser.parse_args()
    names = args.only or list(CASES)
    failed = False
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
