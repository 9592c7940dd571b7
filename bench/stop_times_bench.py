#!/usr/bin/env python3
"""Times tramwise.validate on a large synthetic feed and reports its peak memory.

The feed is the sample feed with its stops, trips and stop_times replaced by
a generated network: `--rows` stop_times rows in trips of `--stops-per-trip`
stops over `--stops` stops, every trip and stop declared, times and shape
distances increasing, so that the run measures reading and indexing rather
than the reporting of findings. `--faults` spreads rows with findings (order,
times, enum values) over the file.

The archive is written once to `--out` and reused while its parameters stay
the same. Each run happens in a child process, optionally pinned to
`--cpus` processors; it prints the validate time, the peak resident memory
of the child (and what it held before the call), and the size of the result.
The module is taken from PYTHONPATH (for a CMake build: build-*/python).
With `--timers` the stage timers are kept and the report adds the parse and
per-file stages (K1 + K2) against derived data and analytics (K5 + K6), each
analytics job, and how many jobs ran side by side (the jobs' summed time over
the analytics stage's wall time).

    PYTHONPATH=build/python python3 bench/stop_times_bench.py
    PYTHONPATH=build/python python3 bench/stop_times_bench.py --rows 20000000 --cpus 1 8
"""
import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import zipfile

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601
WRITE_BLOCK_ROWS = 100_000

CHILD = r"""
import json, os, resource, sys, time
cpus = int(sys.argv[2])
if cpus > 0:
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:cpus])
import tramwise
if sys.argv[4] == "timers":
    os.environ.pop("GTFS_QUIET", None)  # the import sets it; timers write only without it
feed = open(sys.argv[1], "rb").read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
out = tramwise.validate(feed, int(sys.argv[3]))
seconds = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": seconds, "peak_kb": peak, "before_kb": before,
                  "result_bytes": len(out), "cpus": len(os.sched_getaffinity(0))}))
"""


def stop_times_rows(rows, stops_per_trip, stops, faults):
    """Yields blocks of stop_times text."""
    block = []
    for i in range(rows):
        trip, k = divmod(i, stops_per_trip)
        seconds = 5 * 3600 + (trip % 600) * 60 + k * 90
        t = f"{seconds // 3600:02}:{seconds // 60 % 60:02}:{seconds % 60:02}"
        seq = k + 1
        if faults and i % faults == 0:
            seq, t = max(seq - 2, 0), "7:5:00"
        block.append(f"T{trip},{t},{t},S{(trip * 7 + k) % stops},{seq},{k * 250.5},\n")
        if len(block) == WRITE_BLOCK_ROWS:
            yield "".join(block)
            block = []
    if block:
        yield "".join(block)


def build_feed(path, rows, stops_per_trip, stops, faults):
    trips = (rows + stops_per_trip - 1) // stops_per_trip
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for name in ("agency.txt", "routes.txt", "calendar.txt", "feed_info.txt"):
            z.write(SAMPLE_FEED / name, name)
        z.writestr("stops.txt", "stop_id,stop_name,stop_lat,stop_lon\n" + "".join(
            f"S{s},Stop {s},{38 + s % 1000 / 10000:.4f},{27 + s // 1000 / 1000:.4f}\n"
            for s in range(stops)))
        z.writestr("trips.txt", "route_id,service_id,trip_id\n" + "".join(
            f"T1,WKDY,T{t}\n" for t in range(trips)))
        with z.open("stop_times.txt", "w", force_zip64=True) as f:
            f.write(b"trip_id,arrival_time,departure_time,stop_id,stop_sequence,"
                    b"shape_dist_traveled,timepoint\n")
            for block in stop_times_rows(rows, stops_per_trip, stops, faults):
                f.write(block.encode())


TIMING_LINE = re.compile(r"^\[timing\] (.+): (\d+)ms$")
# Labels of the analytics jobs (one timer each, run on the worker pool).
JOB_LABEL = re.compile(r"^K6::[a-z_0-9]+$")


def run(path, cpus, timers=False):
    env = dict(os.environ)
    if timers:
        env.pop("GTFS_QUIET", None)
    else:
        env["GTFS_QUIET"] = "1"
    proc = subprocess.run([sys.executable, "-c", CHILD, str(path), str(cpus), str(TODAY),
                           "timers" if timers else "quiet"],
                          capture_output=True, text=True, env=env)
    if proc.returncode != 0:
        raise SystemExit(proc.stderr)
    result = json.loads(proc.stdout)
    result["timers"] = [(m.group(1), int(m.group(2)))
                        for m in map(TIMING_LINE.match, proc.stderr.splitlines()) if m]
    return result


def report_timers(timers):
    ms = dict(timers)
    k1k2 = ms.get("K1-parse", 0) + ms.get("K2-validate", 0)
    k5k6 = ms.get("K5-derived", 0) + ms.get("K6-analytics", 0)
    print(f"    K1 + K2 {k1k2} ms, K5 + K6 {k5k6} ms (K5 {ms.get('K5-derived', 0)}, "
          f"K6 {ms.get('K6-analytics', 0)})")
    for label, value in timers:
        if label.startswith("K5::") or label.startswith("K6::"):
            print(f"    {label}: {value} ms")
    jobs = sum(value for label, value in timers if JOB_LABEL.match(label)
               and not label.startswith(("K6::idx", "K6::shape_idx", "K6::rail_index")))
    wall = ms.get("K6-analytics", 0)
    if wall:
        print(f"    analytics jobs side by side: {jobs / wall:.1f} (summed job time / stage time)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rows", type=int, default=5_000_000)
    parser.add_argument("--stops-per-trip", type=int, default=25)
    parser.add_argument("--stops", type=int, default=20_000)
    parser.add_argument("--faults", type=int, default=0,
                        help="one faulty row every this many rows (0: none)")
    parser.add_argument("--cpus", type=int, nargs="*", default=[0],
                        help="processors to pin the run to (0: all)")
    parser.add_argument("--out", type=pathlib.Path, default=None)
    parser.add_argument("--timers", action="store_true",
                        help="report the stage, derived-data and analytics timers")
    args = parser.parse_args()

    out = args.out or pathlib.Path("/tmp") / (
        f"tramwise_stop_times_{args.rows}_{args.stops_per_trip}_{args.stops}_{args.faults}.zip")
    if not out.exists():
        print(f"writing {out} ...", flush=True)
        build_feed(out, args.rows, args.stops_per_trip, args.stops, args.faults)
    print(f"feed {out}: {out.stat().st_size / 1e6:.1f} MB, {args.rows} stop_times rows")
    for cpus in args.cpus:
        r = run(out, cpus, args.timers)
        print(f"cpus {r['cpus']:>3}: validate {r['seconds']:.2f} s, peak RSS "
              f"{r['peak_kb'] / 1024:.0f} MiB (feed loaded: {r['before_kb'] / 1024:.0f} MiB), "
              f"result {r['result_bytes'] / 1e6:.1f} MB")
        if args.timers:
            report_timers(r["timers"])


if __name__ == "__main__":
    main()
