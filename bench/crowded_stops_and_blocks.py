#!/usr/bin/env python3
"""Times the stop geography and operational jobs on crowded input.

Three cases, each the sample feed with one file grown:

  stops    STOPS stops at one and the same point: every stop is within the
           too-close distance of every other, yet each anchor is reported
           with its first partner only.
  block    TRIPS trips in one block, all running 08:00-09:00 on one service:
           every pair overlaps, yet each trip is reported with its first
           partner only.
  sparse   SPARSE trips in one block, one after another (each 5 seconds
           long, 10 seconds apart, hours running past 24): no pair overlaps,
           and the overlap search must not visit every pair to find that.

The goal for each: under 2 s for the whole call. Each case runs in a child
process, which prints the job's timer, the whole call, the notice count and
the child's peak resident memory. The sparse case also floods the report
with per-trip findings of other rules (trips of 5 seconds, hours far past
the service day): its job timer is the figure that counts.

    PYTHONPATH=build/python python3 bench/crowded_stops_and_blocks.py
    PYTHONPATH=build/python python3 bench/crowded_stops_and_blocks.py --case stops --stops 200000
"""
import argparse
import io
import json
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import time
import zipfile

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601
GOAL_SECONDS = 2.0


def clock(seconds):
    return f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def build_feed(case, count):
    files = {p.name: p.read_bytes() for p in sorted(SAMPLE_FEED.glob("*.txt"))}
    if case == "stops":
        rows = [files["stops.txt"].decode().rstrip("\n")]
        rows += [f"C{i},{9000 + i},Crowded,38.500000,27.500000,0,1" for i in range(count)]
        files["stops.txt"] = ("\n".join(rows) + "\n").encode()
    elif case == "sparse":
        trips = ["route_id,service_id,trip_id,block_id"]
        trips += [f"T1,WKDY,S{i},BLOCK" for i in range(count)]
        files["trips.txt"] = ("\n".join(trips) + "\n").encode()
        times = ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"]
        for i in range(count):
            start, end = clock(10 * i), clock(10 * i + 5)
            times += [f"S{i},{start},{start},HARB,1", f"S{i},{end},{end},HILL,2"]
        files["stop_times.txt"] = ("\n".join(times) + "\n").encode()
    else:
        trips = ["route_id,service_id,trip_id,block_id"]
        trips += [f"T1,WKDY,B{i},BLOCK" for i in range(count)]
        files["trips.txt"] = ("\n".join(trips) + "\n").encode()
        times = ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"]
        for i in range(count):
            times += [f"B{i},08:00:00,08:00:00,HARB,1", f"B{i},09:00:00,09:00:00,HILL,2"]
        files["stop_times.txt"] = ("\n".join(times) + "\n").encode()
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            z.writestr(name, data)
    return buf.getvalue()


def job_milliseconds(label, run):
    """Runs run() with the stage timers on and returns its result and the timer's value."""
    quiet = os.environ.pop("GTFS_QUIET", None)
    saved = os.dup(2)
    with tempfile.TemporaryFile() as lines:
        os.dup2(lines.fileno(), 2)
        try:
            value = run()
        finally:
            os.dup2(saved, 2)
            os.close(saved)
            if quiet is not None:
                os.environ["GTFS_QUIET"] = quiet
        lines.seek(0)
        prefix = f"[timing] {label}: "
        found = [line[len(prefix):-3] for line in lines.read().decode().splitlines() if line.startswith(prefix)]
    return value, (found[0] if found else "?")


def child(case, count):
    import tramwise
    rule = "STP_016" if case == "stops" else "TRP_022"
    label = "K6::geo::stp_017" if case == "stops" else "K6::operational_analytics"
    feed = build_feed(case, count)
    start = time.perf_counter()
    text, job_ms = job_milliseconds(label, lambda: tramwise.validate(feed, TODAY))
    elapsed = time.perf_counter() - start
    result = json.loads(text)["Ok"]
    notices = sum(1 for n in result["notices"] if n["rule_id"] == rule)
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"{case} x{count}: {label} {job_ms} ms, call {elapsed:.2f} s (goal < {GOAL_SECONDS:.0f} s), "
          f"{rule} notices after dedup: {notices}, peak {peak_mb:.0f} MB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--case", choices=("stops", "block", "sparse", "all"), default="all")
    parser.add_argument("--stops", type=int, default=50_000)
    parser.add_argument("--trips", type=int, default=10_000)
    parser.add_argument("--sparse", type=int, default=200_000)
    parser.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.child[0], int(args.child[1]))
        return
    env = dict(os.environ, GTFS_QUIET=os.environ.get("GTFS_QUIET", "1"))
    counts = {"stops": args.stops, "block": args.trips, "sparse": args.sparse}
    for case in (tuple(counts) if args.case == "all" else (args.case,)):
        count = counts[case]
        subprocess.run([sys.executable, __file__, "--child", case, str(count)], env=env, check=True)


if __name__ == "__main__":
    main()
