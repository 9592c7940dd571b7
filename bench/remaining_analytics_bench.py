#!/usr/bin/env python3
"""Times the remaining analytics job on its two worst inputs, on one CPU.

  long_shape   one shape of N points (a long zigzag that never crosses
               itself, so the crossing and repeat searches run to their end),
               used by one trip, with a stop near each end.
  many_stops   N stops: most on a regular grid, a block of them packed in one
               grid cell, all served by one trip.

Goal: each finishes the job ("K6::remaining_analytics") in under a second for
a 200,000-point shape and for 50,000 stops. The run happens in a child process
pinned to one CPU with the timing lines switched on; the job's own timer and
its slowest groups are printed.

    PYTHONPATH=build/python python3 bench/remaining_analytics_bench.py
    PYTHONPATH=build/python python3 bench/remaining_analytics_bench.py --case long_shape --sizes 400000
"""
import argparse
import io
import os
import pathlib
import re
import subprocess
import sys
import zipfile

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
GOAL_MS = 1000
DEFAULT_SIZES = {"long_shape": [200_000], "many_stops": [50_000]}


def base_files():
    return {p.name: p.read_text(encoding="utf-8") for p in SAMPLE_FEED.glob("*.txt")}


def long_shape(n):
    files = base_files()
    rows = ["shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence"]
    for i in range(n):
        rows.append(f"LONG,{40.0 + 0.00001 * i:.7f},{30.0 + (0.00002 if i % 2 else 0.0):.7f},{i + 1}")
    files["shapes.txt"] = "\n".join(rows) + "\n"
    end_lat = 40.0 + 0.00001 * (n - 1)
    files["stops.txt"] = ("stop_id,stop_name,stop_lat,stop_lon\n"
                          f"A,Start,40.0,30.0\nB,End,{end_lat:.7f},30.0\n")
    files["trips.txt"] = "route_id,service_id,trip_id,shape_id\nT1,WKDY,LONG-1,LONG\n"
    files["stop_times.txt"] = ("trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                               "LONG-1,08:00:00,08:00:00,A,1\nLONG-1,09:00:00,09:00:00,B,2\n")
    return files


def many_stops(n):
    files = base_files()
    packed = n // 5
    rows = ["stop_id,stop_name,stop_lat,stop_lon"]
    for i in range(n - packed):
        rows.append(f"G{i},Grid {i},{36.0 + 0.01 * (i // 300):.5f},{26.0 + 0.01 * (i % 300):.5f}")
    for i in range(packed):
        rows.append(f"P{i},Packed {i},{41.1 + 0.000001 * (i % 1000):.6f},{29.1 + 0.000001 * (i // 1000):.6f}")
    files["stops.txt"] = "\n".join(rows) + "\n"
    ids = [r.split(",", 1)[0] for r in rows[1:]]
    st = ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"]
    st += [f"T1-WD-0700-OUT,08:00:00,08:00:00,{stop_id},{i + 1}" for i, stop_id in enumerate(ids)]
    files["stop_times.txt"] = "\n".join(st) + "\n"
    return files


CASES = {"long_shape": long_shape, "many_stops": many_stops}

CHILD = """
import os, sys, tramwise
os.environ.pop("GTFS_QUIET", None)  # importing the module sets it
os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
tramwise.validate(open(sys.argv[1], "rb").read(), 20250601)
"""


def run_case(name, size, workdir):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for file_name, text in CASES[name](size).items():
            archive.writestr(file_name, text)
    feed = pathlib.Path(workdir) / f"{name}-{size}.zip"
    feed.write_bytes(buffer.getvalue())
    env = {k: v for k, v in os.environ.items() if k != "GTFS_QUIET"}
    done = subprocess.run([sys.executable, "-c", CHILD, str(feed)], env=env, capture_output=True, text=True,
                          timeout=600)
    if done.returncode != 0:
        return f"{name} {size}: failed\n{done.stderr[-2000:]}"
    timings = dict(re.findall(r"^\[timing\] (\S+): (\d+)ms$", done.stderr, re.M))
    job = int(timings.get("K6::remaining_analytics", -1))
    groups = sorted(((int(ms), label) for label, ms in timings.items() if label.startswith("K6::rem::")),
                    reverse=True)[:3]
    slowest = ", ".join(f"{label} {ms}ms" for ms, label in groups)
    verdict = "ok" if 0 <= job < GOAL_MS else "OVER GOAL"
    return f"{name} {size}: job {job}ms ({verdict}); slowest groups: {slowest}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", choices=sorted(CASES), action="append")
    parser.add_argument("--sizes", type=int, nargs="+")
    parser.add_argument("--workdir", default="/tmp")
    args = parser.parse_args()
    for name in args.case or sorted(CASES):
        for size in args.sizes or DEFAULT_SIZES[name]:
            print(run_case(name, size, args.workdir), flush=True)


if __name__ == "__main__":
    main()
