#!/usr/bin/env python3
"""Times the fare_rules checks on a large origin-destination fare table.

The sample feed gets 300 stops, one per zone, two routes and a fare_rules.txt
of N origin-destination rows (route, origin zone, destination zone) over those
zones, every fare priced; one zone pair in fifty has no row, so the coverage
check has pairs to report. Trips run through 40 zones each:

  shared     500 trips per route over 10 stop patterns: trips that share a zone
             sequence are examined once per route.
  distinct   500 trips per route, each with its own pattern.

The module is taken from PYTHONPATH (for a CMake build: build/python). Each run
happens in a child process; the script prints the "K4-cross-ref" timer, the
whole call and the child's peak resident memory.

    PYTHONPATH=build/python python3 bench/fare_rules_bench.py
    PYTHONPATH=build/python python3 bench/fare_rules_bench.py --rows 200000 --case distinct
"""
import argparse
import io
import pathlib
import re
import subprocess
import sys
import zipfile

SAMPLE_FEED_DIR = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TIMER = re.compile(r"^\[timing\] K4-cross-ref: (\d+)ms$", re.M)
ZONES = 300
ROUTES = 2
TRIPS_PER_ROUTE = 500
STOPS_PER_TRIP = 40
GAP_EVERY = 50  # one zone pair in this many has no fare rule


def generated_files(case, rows):
    stops = ["stop_id,stop_name,stop_lat,stop_lon,zone_id"]
    stops += [f"S{z},Stop {z},41.{z:03},29.{z:03},Z{z}" for z in range(ZONES)]
    routes = ["route_id,agency_id,route_short_name,route_type"]
    routes += [f"R{r},KBT,R{r},3" for r in range(ROUTES)]
    fares = ["fare_id,price,currency_type,payment_method,transfers"]
    fares += [f"F{i},{1 + i * 0.5},EUR,0," for i in range(10)]
    rules = ["fare_id,route_id,origin_id,destination_id"]
    pair = 0
    while len(rules) <= rows:
        route, rest = divmod(pair, ZONES * ZONES)
        origin, destination = divmod(rest, ZONES)
        if pair % GAP_EVERY:
            rules.append(f"F{pair % 10},R{route % ROUTES},Z{origin},Z{destination}")
        pair += 1
    trips = ["route_id,service_id,trip_id"]
    stop_times = ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"]
    for r in range(ROUTES):
        for t in range(TRIPS_PER_ROUTE):
            trip_id = f"R{r}T{t}"
            trips.append(f"R{r},WKDY,{trip_id}")
            pattern = t % 10 if case == "shared" else t
            for s in range(STOPS_PER_TRIP):
                zone = (pattern * 7 + s * (pattern % 5 + 1)) % ZONES
                clock = f"{6 + s // 60:02}:{s % 60:02}:00"
                stop_times.append(f"{trip_id},{clock},{clock},S{zone},{s + 1}")
    return {"stops.txt": stops, "routes.txt": routes, "fare_attributes.txt": fares,
            "fare_rules.txt": rules, "trips.txt": trips, "stop_times.txt": stop_times}


def feed_bytes(case, rows):
    files = {name: "\n".join(lines) + "\n" for name, lines in generated_files(case, rows).items()}
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(SAMPLE_FEED_DIR.glob("*.txt")):
            if path.name not in files:
                archive.writestr(path.name, path.read_bytes())
        for name, text in files.items():
            archive.writestr(name, text)
    return buffer.getvalue()


# The import sets GTFS_QUIET; removing it turns the timing lines on.
CHILD = """
import os, resource, sys, time, tramwise
os.environ.pop("GTFS_QUIET", None)
feed = open(sys.argv[1], "rb").read()
start = time.perf_counter()
tramwise.validate(feed, 20250601)
print(int((time.perf_counter() - start) * 1000))
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def run_case(case, rows, workdir):
    path = workdir / f"fare_rules_{case}_{rows}.zip"
    path.write_bytes(feed_bytes(case, rows))
    proc = subprocess.run([sys.executable, "-c", CHILD, str(path)], capture_output=True, text=True)
    path.unlink()
    if proc.returncode != 0:
        return f"failed: {proc.stderr.strip().splitlines()[-1:]}"
    timer = TIMER.search(proc.stderr)
    total_ms, peak_kib = proc.stdout.split()[-2:]
    return (f"K4-cross-ref {timer.group(1) if timer else '?'} ms, validate {total_ms} ms, "
            f"peak {int(peak_kib) // 1024} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--case", choices=["shared", "distinct"], action="append")
    parser.add_argument("--rows", type=int, nargs="+", default=[100_000])
    parser.add_argument("--workdir", type=pathlib.Path, default=pathlib.Path("/tmp"))
    args = parser.parse_args()
    for case in args.case or ["shared", "distinct"]:
        for rows in args.rows:
            print(f"{case:8} {rows:>8} rows: {run_case(case, rows, args.workdir)}", flush=True)


if __name__ == "__main__":
    main()
