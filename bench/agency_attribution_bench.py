#!/usr/bin/env python3
"""Times agency attribution, whitespace-derivative suppression and the name index
on a feed with many findings.

The generated feed has A agencies with one route each, S stops without a name
(one stop finding each, attributed through the stop index), and T trips over
the routes, two stop times each; every tenth trip names its route with a
leading blank, so trips.txt is a padding root and those trips' route findings
are suppressed. The stops are served by the trips of two neighbouring
agencies, so most stop findings are shared.

The module is taken from PYTHONPATH (for a CMake build: build/python). Each run
happens in a child process; the script prints the K7 timers, the whole call
(with the name index) and the child's peak resident memory.

    PYTHONPATH=build/python python3 bench/agency_attribution_bench.py
    PYTHONPATH=build/python python3 bench/agency_attribution_bench.py --stops 400000 --trips 200000
"""
import argparse
import io
import re
import subprocess
import sys
import zipfile

TIMERS = re.compile(r"^\[timing\] (K7\S*): (\d+)ms$", re.M)
PADDED_EVERY = 10


def generated_files(agencies, stops, trips):
    files = {
        "agency.txt": "agency_id,agency_name,agency_url,agency_timezone\n" + "".join(
            f"A{a},Agency {a},https://a{a}.example/,Europe/Istanbul\n" for a in range(agencies)),
        "routes.txt": "route_id,agency_id,route_short_name,route_type\n" + "".join(
            f"R{a},A{a},{a},3\n" for a in range(agencies)),
        "calendar.txt": "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
                        "start_date,end_date\nWK,1,1,1,1,1,0,0,20250101,20251231\n",
        "stops.txt": "stop_id,stop_name,stop_lat,stop_lon\n" + "".join(
            f"S{s},,{40 + s % 1000 / 1000:.4f},{29 + s // 1000 / 1000:.4f}\n" for s in range(stops)),
    }
    trip_rows = ["route_id,service_id,trip_id,trip_headsign"]
    stop_time_rows = ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"]
    for t in range(trips):
        agency = t % agencies
        route = f" R{agency}" if t % PADDED_EVERY == 0 else f"R{agency}"
        trip_rows.append(f"{route},WK,T{t},Head {t}")
        first = (t * 7) % stops
        stop_time_rows.append(f"T{t},08:00:00,08:00:00,S{first},1")
        stop_time_rows.append(f"T{t},08:05:00,08:05:00,S{(first + 1) % stops},2")
    files["trips.txt"] = "\n".join(trip_rows) + "\n"
    files["stop_times.txt"] = "\n".join(stop_time_rows) + "\n"
    return files


def feed_bytes(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in files.items():
            archive.writestr(name, text)
    return buffer.getvalue()


CHILD = r"""
import os, resource, sys, time
import tramwise
os.environ.pop("GTFS_QUIET", None)  # importing the module sets it
feed = sys.stdin.buffer.read()
start = time.perf_counter()
tramwise.validate(feed, 20250601, include_name_index=True)
print(f"call {time.perf_counter() - start:.3f}s, peak RSS "
      f"{resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024} MiB")
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--agencies", type=int, default=20)
    parser.add_argument("--stops", type=int, default=100_000)
    parser.add_argument("--trips", type=int, default=100_000)
    args = parser.parse_args()
    feed = feed_bytes(generated_files(args.agencies, args.stops, args.trips))
    run = subprocess.run([sys.executable, "-c", CHILD], input=feed, capture_output=True, check=True)
    for label, ms in TIMERS.findall(run.stderr.decode()):
        print(f"{label}: {ms} ms")
    print(run.stdout.decode().strip())


if __name__ == "__main__":
    main()
