#!/usr/bin/env python3
"""Times the record-by-record reading of trips, shapes and calendar_dates.

Builds the sample feed with large generated trips.txt, shapes.txt and
calendar_dates.txt (deflated), validates it in a child process with the
stage timers on, and prints the per-file timers of the per-file stage, the
throughput of each file and the child's peak resident memory.

The module is taken from PYTHONPATH (for a CMake build: build-*/python).

    PYTHONPATH=build-p6a/python python3 bench/streamed_files.py
    PYTHONPATH=build-p6a/python python3 bench/streamed_files.py --trips 2000000 --points 10000000
"""
import argparse
import io
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import zipfile

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601
TIMER = re.compile(r"^\[timing\] (K2::(?:trips|shapes|calendar_dates)|K2-validate): (\d+)ms$")
POINTS_PER_SHAPE = 200
DATES_PER_SERVICE = 40

CHILD = """
import os, resource, sys, tramwise
os.environ.pop("GTFS_QUIET", None)  # the import set it
feed = open(sys.argv[1], "rb").read()
tramwise.validate(feed, {today})
print("peak_rss_kib", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def generated_files(trips, points, dates):
    out = {p.name: p.read_text(encoding="utf-8") for p in SAMPLE_FEED.glob("*.txt")}
    rows = ["route_id,service_id,trip_id,trip_headsign,direction_id,shape_id,bikes_allowed"]
    rows += [f"T1,WKDY,GEN-{i},Lighthouse Hill,{i % 2},SH{i % 1000},{i % 3}" for i in range(trips)]
    out["trips.txt"] = out["trips.txt"] if trips == 0 else "\n".join(rows) + "\n"
    rows = ["shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence,shape_dist_traveled"]
    rows += [
        f"SH{i // POINTS_PER_SHAPE},{40 + (i % 997) * 1e-4:.6f},{29 + (i % 991) * 1e-4:.6f},"
        f"{i % POINTS_PER_SHAPE + 1},{(i % POINTS_PER_SHAPE) * 12.5}"
        for i in range(points)
    ]
    out["shapes.txt"] = "\n".join(rows) + "\n"
    rows = ["service_id,date,exception_type"]
    rows += [
        f"SVC{i // DATES_PER_SERVICE},2025{1 + i % 12:02}{1 + i % 28:02},{1 + i % 2}"
        for i in range(dates)
    ]
    out["calendar_dates.txt"] = "\n".join(rows) + "\n"
    return out


def build_feed(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
        for name, text in files.items():
            archive.writestr(name, text)
    return buffer.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--trips", type=int, default=500_000)
    parser.add_argument("--points", type=int, default=2_000_000)
    parser.add_argument("--dates", type=int, default=500_000)
    args = parser.parse_args()

    files = generated_files(args.trips, args.points, args.dates)
    sizes = {name: len(files[name].encode()) for name in ("trips.txt", "shapes.txt",
                                                           "calendar_dates.txt")}
    with tempfile.NamedTemporaryFile(suffix=".zip") as feed:
        feed.write(build_feed(files))
        feed.flush()
        env = dict(os.environ)
        env.pop("GTFS_QUIET", None)
        proc = subprocess.run([sys.executable, "-c", CHILD.format(today=TODAY), feed.name],
                              env=env, capture_output=True, text=True, check=False)
    if proc.returncode != 0:
        sys.exit(proc.stderr)
    timers = {m.group(1): int(m.group(2)) for line in proc.stderr.splitlines()
              if (m := TIMER.match(line))}
    for name, size in sizes.items():
        label = "K2::" + name.removesuffix(".txt")
        ms = timers.get(label, 0)
        rate = size / 1e6 / (ms / 1e3) if ms else float("inf")
        print(f"{label:20} {ms:7} ms  {size / 1e6:8.1f} MB  {rate:8.1f} MB/s")
    print(f"{'K2-validate':20} {timers.get('K2-validate', 0):7} ms")
    print(proc.stdout.strip())


if __name__ == "__main__":
    main()
