#!/usr/bin/env python3
"""Times the stops.txt validator on large generated files.

Each case is the sample feed with stops.txt replaced by N generated stops:

  clean        every column filled and valid: the cost of reading rows.
  held_back    no stop_code and no zone_id column: every stop is a missing
               code and a missing zone, which end as two summaries.
  findings     stop_desc equal to stop_name and a platform word in every
               platform_code: two findings per stop.

The module is taken from PYTHONPATH (for a CMake build: build-*/python). Each
run happens in a child process; the script prints the "K2::stops" timer and
the child's peak resident memory.

    PYTHONPATH=build/python python3 bench/stops_table.py
    PYTHONPATH=build/python python3 bench/stops_table.py --case held_back --sizes 2000000
"""
import argparse
import io
import pathlib
import re
import subprocess
import sys
import zipfile

SAMPLE_FEED_DIR = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TIMER = re.compile(r"^\[timing\] K2::stops: (\d+)ms$", re.M)


def stops_text(case, n):
    if case == "clean":
        rows = ["stop_id,stop_code,stop_name,stop_lat,stop_lon,zone_id,wheelchair_boarding"]
        rows += [f"S{i},{i},Stop {i},41.{i % 1000:03},29.{i % 997:03},Z{i % 50},1"
                 for i in range(n)]
    elif case == "held_back":
        rows = ["stop_id,stop_name,stop_lat,stop_lon"]
        rows += [f"S{i},Stop {i},41.{i % 1000:03},29.{i % 997:03}" for i in range(n)]
    else:
        rows = ["stop_id,stop_code,stop_name,stop_desc,stop_lat,stop_lon,zone_id,platform_code"]
        rows += [f"S{i},{i},Stop {i},STOP {i},41.{i % 1000:03},29.{i % 997:03},Z1,Gleis {i % 9}"
                 for i in range(n)]
    return "\n".join(rows) + "\n"


def feed_bytes(case, n):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(SAMPLE_FEED_DIR.glob("*.txt")):
            if path.name != "stops.txt":
                archive.writestr(path.name, path.read_bytes())
        archive.writestr("stops.txt", stops_text(case, n))
    return buffer.getvalue()


# The import sets GTFS_QUIET; removing it turns the timing lines on.
CHILD = """
import os, resource, sys, tramwise
os.environ.pop("GTFS_QUIET", None)
tramwise.validate(open(sys.argv[1], "rb").read(), 20250601)
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def run_case(case, n, workdir):
    path = workdir / f"stops_{case}_{n}.zip"
    path.write_bytes(feed_bytes(case, n))
    proc = subprocess.run([sys.executable, "-c", CHILD, str(path)], capture_output=True,
                          text=True)
    path.unlink()
    if proc.returncode != 0:
        return f"failed: {proc.stderr.strip().splitlines()[-1:]}"
    timer = TIMER.search(proc.stderr)
    peak_mib = int(proc.stdout.split()[-1]) // 1024
    return f"K2::stops {timer.group(1) if timer else '?'} ms, peak {peak_mib} MiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--case", choices=["clean", "held_back", "findings"], action="append")
    parser.add_argument("--sizes", type=int, nargs="+", default=[100_000, 1_000_000])
    parser.add_argument("--workdir", type=pathlib.Path, default=pathlib.Path("/tmp"))
    args = parser.parse_args()
    for case in args.case or ["clean", "held_back", "findings"]:
        for n in args.sizes:
            print(f"{case:10} {n:>9}: {run_case(case, n, args.workdir)}", flush=True)


if __name__ == "__main__":
    main()
