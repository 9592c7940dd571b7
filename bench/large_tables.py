#!/usr/bin/env python3
"""Time per stage and peak memory of validate() on one large generated table
other than stop_times, added to (or replacing) a file of the sample feed.

Tables: stops, transfers, translations, fare_rules, pathways, fare_leg_rules,
each at 500,000 and 1,000,000 rows by default. Rows are valid and reference
entities that exist, stops lie on a grid about 10 m apart and transfers leave
time to walk, so the figures show the cost of reading rows rather than of
findings (only the generated stops, which no trip serves, are each reported
unused). Each run happens in a fresh interpreter with the stage timers on;
the peak is the rise of the child's peak resident memory (VmHWM) during the
call. Printed per case: the table's text size, the time of its tokenizing and
of its per-file validator, their MB/s, the top-level stages, the peak, and the
bound of twice the table's text plus 64 bytes per row plus twice the
output (the notices in memory take about twice their JSON).

The module is taken from PYTHONPATH (for a CMake build: build/python).

    PYTHONPATH=build/python python3 bench/large_tables.py
    PYTHONPATH=build/python python3 bench/large_tables.py --table pathways --rows 200000
"""
import argparse
import io
import json
import math
import pathlib
import re
import subprocess
import sys
import tempfile
import zipfile

from hostile_inputs import MEASURED_CALL

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601
MB = 1 << 20
BYTES_PER_ROW = 64
GRID_STEP = 0.0001  # degrees: about 11 m of latitude, 9 m of longitude here
TIMING = re.compile(r"^\[timing\] (.+): (\d+)ms$", re.M)
STAGES = ("K1-parse", "K2-validate", "K3-entity-map", "K4-cross-ref", "K5-derived",
          "K6-analytics", "K7-reporting")

# The import sets GTFS_QUIET; removing it turns the timing lines on.
CHILD = MEASURED_CALL + """
print(json.dumps({{'seconds': elapsed, 'peak': peak, 'output': len(out.encode())}}))
"""
TIMERS_ON = 'os.environ.pop("GTFS_QUIET", None)'


def stop_ids(n):
    return [f"S{i}" for i in range(n)]


def grid_point(i, count):
    """Latitude and longitude of the i-th of `count` stops on a square grid with
    about 10 m between neighbours: no two of them are close enough for a finding."""
    side = max(1, math.isqrt(count - 1) + 1)
    return f"{38 + (i // side) * GRID_STEP:.4f}", f"{27 + (i % side) * GRID_STEP:.4f}"


def stops(n):
    rows = ["stop_id,stop_code,stop_name,stop_lat,stop_lon,zone_id,location_type"]
    rows += [f"S{i},{i},Stop {i},{','.join(grid_point(i, n))},Z{i % 50},0" for i in range(n)]
    return {"stops.txt": rows}


def with_stops(count):
    """stops.txt of the sample feed plus `count` generated stops."""
    rows = (SAMPLE_FEED / "stops.txt").read_text().splitlines()
    header = rows[0].split(",")
    for i in range(count):
        lat, lon = grid_point(i, count)
        cells = {"stop_id": f"S{i}", "stop_code": str(i), "stop_name": f"Stop {i}",
                 "stop_lat": lat, "stop_lon": lon, "location_type": "0",
                 "wheelchair_boarding": "1"}
        rows.append(",".join(cells.get(h, "") for h in header))
    return rows


def transfers(n):
    rows = ["from_stop_id,to_stop_id,transfer_type,min_transfer_time"]
    side = 1000
    # Long enough to walk between any two of the stops (about 450 m apart at most).
    rows += [f"S{i % side},S{(i // side) % side},2,{300 + i % 240}" for i in range(n)]
    return {"transfers.txt": rows, "stops.txt": with_stops(side)}


def translations(n):
    rows = ["table_name,field_name,language,translation,record_id"]
    rows += [f"stops,stop_name,en-x-l{i // 1000},Durak {i % 1000} ({i // 1000}),S{i % 1000}"
             for i in range(n)]
    return {"translations.txt": rows, "stops.txt": with_stops(1000)}


def fare_rules(n):
    zones = 1000
    rows = ["fare_id,route_id,origin_id,destination_id"]
    rows += [f"F{i % 100},T1,Z{i % zones},Z{(i // zones) % zones}" for i in range(n)]
    fares = ["fare_id,price,currency_type,payment_method,transfers"]
    fares += [f"F{i},{1 + i % 9}.50,EUR,0,0" for i in range(100)]
    stop_rows = with_stops(zones)
    header = stop_rows[0] + ",zone_id"
    stop_rows = [header] + [r + f",Z{k % zones}" for k, r in enumerate(stop_rows[1:])]
    return {"fare_rules.txt": rows, "fare_attributes.txt": fares, "stops.txt": stop_rows}


def pathways(n):
    nodes = 1000
    rows = ["pathway_id,from_stop_id,to_stop_id,pathway_mode,is_bidirectional"]
    rows += [f"P{i},N{i % nodes},N{(i // nodes + 1 + i) % nodes},1,0" for i in range(n)]
    stop_rows = (SAMPLE_FEED / "stops.txt").read_text().splitlines()
    header = stop_rows[0] + ",parent_station"
    stop_rows = [header] + [r + "," for r in stop_rows[1:]]
    width = len(header.split(","))
    station = ["ST", "", "Station", "38.4", "27.1", "1", "1", ""]
    stop_rows.append(",".join(station[:width]))
    for k in range(nodes):
        stop_rows.append(f"N{k},,,,,3,,ST")
    return {"pathways.txt": rows, "stops.txt": stop_rows}


def fare_leg_rules(n):
    rows = ["leg_group_id,network_id,from_area_id,to_area_id,fare_product_id"]
    areas = 1000
    rows += [f"G{i},N1,A{i % areas},A{(i // areas) % areas},FP{i % 10}" for i in range(n)]
    products = ["fare_product_id,fare_product_name,amount,currency"]
    products += [f"FP{i},Product {i},{1 + i}.00,EUR" for i in range(10)]
    area_rows = ["area_id,area_name"] + [f"A{i},Area {i}" for i in range(areas)]
    return {"fare_leg_rules.txt": rows, "fare_products.txt": products, "areas.txt": area_rows,
            "networks.txt": ["network_id,network_name", "N1,Network"],
            "route_networks.txt": ["network_id,route_id", "N1,T1"]}


TABLES = {"stops": stops, "transfers": transfers, "translations": translations,
          "fare_rules": fare_rules, "pathways": pathways, "fare_leg_rules": fare_leg_rules}


def feed(table, n):
    files = {p.name: p.read_bytes() for p in sorted(SAMPLE_FEED.glob("*.txt"))}
    generated = TABLES[table](n)
    for name, rows in generated.items():
        files[name] = ("\n".join(rows) + "\n").encode()
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            archive.writestr(zipfile.ZipInfo(name, date_time=(2025, 1, 1, 0, 0, 0)), content,
                             compress_type=zipfile.ZIP_DEFLATED)
    return buffer.getvalue(), len(files[f"{table}.txt"])


def run(table, n, folder):
    archive, text = feed(table, n)
    path = pathlib.Path(folder) / f"{table}_{n}.zip"
    path.write_bytes(archive)
    child = CHILD.format(today=TODAY, setup=TIMERS_ON)
    proc = subprocess.run([sys.executable, "-c", child, str(path)], capture_output=True, text=True)
    path.unlink()
    if proc.returncode != 0:
        return {"error": proc.stderr.strip()[-500:]}
    got = json.loads(proc.stdout)
    timers = {label: int(ms) for label, ms in TIMING.findall(proc.stderr)}
    got.update(text=text, rows=n, timers=timers,
               tokenize=timers.get(f"K1::tokenize::{table}.txt", 0),
               validate=timers.get(f"K2::{table}", 0),
               bound=2 * text + BYTES_PER_ROW * n + 2 * got["output"])
    return got


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", action="append", choices=sorted(TABLES))
    parser.add_argument("--rows", type=int, nargs="+", default=[500_000, 1_000_000])
    args = parser.parse_args()
    failed = False
    print(f"{'table':15} {'rows':>9} {'text MB':>8} {'K1 ms':>6} {'K2 ms':>6} {'MB/s':>6} "
          f"{'call s':>7} {'peak MB':>8} {'bound MB':>9} {'out MB':>7}  within")
    with tempfile.TemporaryDirectory() as folder:
        for table in args.table or list(TABLES):
            for n in args.rows:
                got = run(table, n, folder)
                if "error" in got:
                    print(f"{table:15} {n:>9} failed: {got['error']}")
                    failed = True
                    continue
                reading = got["tokenize"] + got["validate"]
                rate = got["text"] / MB / (reading / 1000) if reading else float("inf")
                within = got["peak"] <= got["bound"]
                failed |= not within
                print(f"{table:15} {n:>9} {got['text'] / MB:8.1f} {got['tokenize']:6} "
                      f"{got['validate']:6} {rate:6.0f} {got['seconds']:7.2f} "
                      f"{got['peak'] / MB:8.0f} {got['bound'] / MB:9.0f} "
                      f"{got['output'] / MB:7.1f}  {'yes' if within else 'NO'}")
                stages = "  ".join(f"{s} {got['timers'].get(s, 0)}" for s in STAGES)
                print(f"{'':15} ms: {stages}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
