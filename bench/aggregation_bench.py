#!/usr/bin/env python3
"""Times feed-level aggregation and the reporting stage on a million findings.

The feed is the sample feed with a generated network of `--trips` trips of two
stops each, whose second row is an exact time point (timepoint=1) without an
arrival_time: one finding per trip of a rule that aggregation groups per trip,
so aggregation builds one aggregate per trip (the analytics stage adds findings
of its own, which aggregation passes through). The run happens in a child
process with the stage timers on; the script prints the summed time of the
"aggregate::" steps, the slowest step, the wall time from the end of the
analytics stage to the end of the first reporting step (the join of the stage
lists, aggregation with its final reordering, the post-step and the removal of
disabled rules; timing lines are stamped as they arrive), and the reporting
stage, beside the whole validate time.

    PYTHONPATH=build/python python3 bench/aggregation_bench.py
    PYTHONPATH=build/python python3 bench/aggregation_bench.py --trips 200000
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys
import time
import zipfile

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601
WRITE_BLOCK_TRIPS = 100_000
TIMING = re.compile(r"^\[timing\] (.+): (\d+)ms$")

CHILD = r"""
import json, os, sys, time
import tramwise
os.environ.pop("GTFS_QUIET", None)  # importing the module sets it
feed = open(sys.argv[1], "rb").read()
start = time.perf_counter()
out = tramwise.validate(feed, int(sys.argv[2]))
print(json.dumps({"seconds": time.perf_counter() - start, "notices": out.count('"rule_id"')}))
"""


def stop_times_blocks(trips, stops):
    block = []
    for t in range(trips):
        a, b = t % stops, (t * 7 + 1) % stops
        block.append(f"T{t},06:00:00,06:00:00,S{a},1,\nT{t},,06:05:00,S{b},2,1\n")
        if len(block) == WRITE_BLOCK_TRIPS:
            yield "".join(block)
            block = []
    if block:
        yield "".join(block)


def build_feed(path, trips, stops):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for name in ("agency.txt", "routes.txt", "calendar.txt", "feed_info.txt"):
            z.write(SAMPLE_FEED / name, name)
        z.writestr("stops.txt", "stop_id,stop_name,stop_lat,stop_lon\n" + "".join(
            f"S{s},Stop {s},{38 + s % 1000 / 10000:.4f},{27 + s // 1000 / 1000:.4f}\n"
            for s in range(stops)))
        z.writestr("trips.txt", "route_id,service_id,trip_id\n" + "".join(
            f"T1,WKDY,T{t}\n" for t in range(trips)))
        with z.open("stop_times.txt", "w", force_zip64=True) as f:
            f.write(b"trip_id,arrival_time,departure_time,stop_id,stop_sequence,timepoint\n")
            for block in stop_times_blocks(trips, stops):
                f.write(block.encode())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--trips", type=int, default=1_000_000)
    parser.add_argument("--stops", type=int, default=5_000)
    parser.add_argument("--out", type=pathlib.Path, default=None)
    args = parser.parse_args()

    out = args.out or pathlib.Path("/tmp") / f"tramwise_aggregation_{args.trips}_{args.stops}.zip"
    if not out.exists():
        print(f"writing {out} ...", flush=True)
        build_feed(out, args.trips, args.stops)
    proc = subprocess.Popen([sys.executable, "-c", CHILD, str(out), str(TODAY)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    arrivals = {}
    timings = []
    for line in proc.stderr:
        m = TIMING.match(line.rstrip("\n"))
        if m:
            arrivals.setdefault(m.group(1), time.perf_counter())
            timings.append((m.group(1), int(m.group(2))))
    stdout = proc.stdout.read()
    if proc.wait() != 0:
        raise SystemExit(stdout)
    result = json.loads(stdout)
    steps = [(label, ms) for label, ms in timings if label.startswith("aggregate::")]
    slowest = max(steps, key=lambda s: s[1])
    stage = dict(timings)
    print(f"{args.trips} trips, {result['notices']} notices in the result")
    print(f"aggregation: {sum(ms for _, ms in steps)} ms over {len(steps)} steps "
          f"(slowest {slowest[0]}: {slowest[1]} ms)")
    between = arrivals["K7::suppress_whitespace_derivatives"] - arrivals["K6-analytics"]
    print(f"from the end of analytics to the first reporting step: {between * 1000:.0f} ms")
    print(f"K7-reporting: {stage.get('K7-reporting')} ms (dedup {stage.get('K7::dedup')} ms, "
          f"reports {stage.get('K7::build_reports')} ms); validate {result['seconds']:.2f} s")


if __name__ == "__main__":
    main()
