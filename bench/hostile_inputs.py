#!/usr/bin/env python3
"""Time and peak memory of validate() on crafted archives that are small on
disk but repeat or stretch one thing: a huge header cell, a huge line, a
million header columns, a row of millions of cells, a bomb of rows, GTFS-JP
extension files that make a million findings.

Each case is the sample feed with one file (or a few) replaced. It is built
in memory, written to a temporary file and validated in a fresh interpreter,
which reports the peak resident memory (VmHWM) and the size of the JSON text.
The peak is the rise of the child's peak resident memory during the call
(the archive's bytes, read before it, are not counted). A case is within
bounds when that peak is at most the uncompressed size of its largest entry
plus three times the output plus 300 MB: the returned str alone takes two
bytes a character once one character lies above U+00FF, and one more
output's worth is left for everything else. The number of findings is not
capped, so the bound follows the output.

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
    "gtfs_jp_extension_files": ("office_jp.txt", gtfs_jp_extension_files, 500_000, False),
}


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
    bound = largest + 3 * got["output"] + SLACK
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
