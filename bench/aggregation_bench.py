#!/usr/bin/env python3
"""Times feed-level aggregation and each reporting step on a million findings.

The feed is the sample feed with a generated network of `--trips` trips of two
stops each, whose second row is an exact time point (timepoint=1) without an
arrival_time: one finding per trip of a rule that aggregation groups per trip,
so aggregation builds one aggregate per trip (the analytics stage adds findings
of its own, which aggregation passes through). The run happens in a child
process with the stage timers on; timing lines are stamped as they arrive, so
the untimed stretches between two timers are measured too. The script prints,
in pipeline order:

- join: from the end of the analytics stage to the first aggregation step
  (the join of the stage lists and the join-whitespace tagging);
- the "aggregate::" steps, summed, with the slowest;
- after aggregation: its final reordering, the post-step and the removal of
  disabled rules;
- every "K7::" step timer, and the untimed rest of the reporting stage (the
  whitespace flags, renumbering and the second agency pass);
- the tail: from the end of the reporting stage until validate returns (name
  index, translation, the JSON text and its conversion to a Python string).

`--save FILE` writes validate's output to FILE, to compare two builds byte for
byte; `--cpus N` pins the child to the first N processors.

    PYTHONPATH=build/python python3 bench/aggregation_bench.py
    PYTHONPATH=build/python python3 bench/aggregation_bench.py --trips 200000 --save /tmp/a.json
"""
import argparse
import json
import os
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
# Direct sub-steps of "K7-reporting" that carry a timer of their own.
K7_TIMED = ("K7::suppress_whitespace_derivatives", "K7::fill_service_ids", "K7::dedup",
            "K7::agency_breakdown", "K7::resolve_symptoms", "K7::build_reports",
            "K7::build_metrics")

CHILD = r"""
import json, os, sys, time
import tramwise
os.environ.pop("GTFS_QUIET", None)  # importing the module sets it
feed = open(sys.argv[1], "rb").read()
start = time.perf_counter()
out = tramwise.validate(feed, int(sys.argv[2]), lang=sys.argv[3])
end = time.perf_counter()
if sys.argv[4]:
    with open(sys.argv[4], "w", encoding="utf-8") as f:
        f.write(out)
print(json.dumps({"start": start, "end": end, "notices": out.count('"rule_id"')}))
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


def run_child(feed, lang, save, cpus):
    preexec = None
    if cpus:
        allowed = sorted(os.sched_getaffinity(0))[:cpus]
        preexec = lambda: os.sched_setaffinity(0, allowed)  # noqa: E731
    proc = subprocess.Popen([sys.executable, "-c", CHILD, str(feed), str(TODAY), lang,
                             str(save or "")],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            preexec_fn=preexec)
    timings = []  # (label, ms, arrival)
    for line in proc.stderr:
        m = TIMING.match(line.rstrip("\n"))
        if m:
            timings.append((m.group(1), int(m.group(2)), time.perf_counter()))
    stdout = proc.stdout.read()
    if proc.wait() != 0:
        raise SystemExit(stdout)
    return timings, json.loads(stdout)


def report(timings, result):
    first = {}
    for label, ms, arrival in timings:
        first.setdefault(label, (ms, arrival))

    def ms_of(label):
        return first[label][0]

    def arrival(label):
        return first[label][1]

    steps = [(label, ms, at) for label, ms, at in timings if label.startswith("aggregate::")]
    rows = []
    if steps:
        join = (steps[0][2] - arrival("K6-analytics")) * 1000 - steps[0][1]
        rows.append(("join of the stage lists and tagging", join))
        slowest = max(steps, key=lambda s: s[1])
        rows.append((f"aggregation, {len(steps)} steps (slowest {slowest[0]}: {slowest[1]} ms)",
                     sum(ms for _, ms, _ in steps)))
        after = ((arrival("K7::suppress_whitespace_derivatives") - steps[-1][2]) * 1000
                 - ms_of("K7::suppress_whitespace_derivatives"))
        rows.append(("reorder, post-step, disabled rules", after))
    k7_labels = [label for label, _, _ in timings if label.startswith("K7::")]
    for label in dict.fromkeys(k7_labels):
        indent = "  " if label not in K7_TIMED else ""
        rows.append((indent + label, ms_of(label)))
    rows.append(("K7 untimed rest (flags, renumbering, agency positions)",
                 ms_of("K7-reporting") - sum(ms_of(l) for l in K7_TIMED if l in first)))
    rows.append(("K7-reporting", ms_of("K7-reporting")))
    rows.append(("tail: name index, translation, JSON, Python text",
                 (result["end"] - arrival("K7-reporting")) * 1000))
    width = max(len(label) for label, _ in rows)
    for label, ms in rows:
        print(f"  {label:<{width}}  {ms:8.0f} ms")
    print(f"validate {result['end'] - result['start']:.2f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--trips", type=int, default=1_000_000)
    parser.add_argument("--stops", type=int, default=5_000)
    parser.add_argument("--out", type=pathlib.Path, default=None, help="where the feed is kept")
    parser.add_argument("--lang", default="en")
    parser.add_argument("--save", type=pathlib.Path, default=None, help="write the output here")
    parser.add_argument("--cpus", type=int, default=0, help="pin the run to this many processors")
    args = parser.parse_args()

    out = args.out or pathlib.Path("/tmp") / f"tramwise_aggregation_{args.trips}_{args.stops}.zip"
    if not out.exists():
        print(f"writing {out} ...", flush=True)
        build_feed(out, args.trips, args.stops)
    timings, result = run_child(out, args.lang, args.save, args.cpus)
    print(f"{args.trips} trips, {result['notices']} notices in the result, lang {args.lang}")
    report(timings, result)


if __name__ == "__main__":
    main()
