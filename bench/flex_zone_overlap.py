#!/usr/bin/env python3
"""Times tramwise.validate on one flexible trip over many large zones.

The feed is the sample feed plus locations.geojson with ZONES thin diagonal
bands of VERTICES points each, side by side: every pair of bands has
overlapping bounding boxes, yet no two bands overlap, so every pair of rows
of the trip that shares a window reaches the zone test and none stops the
trip early. The trip has ROWS flexible stop_times rows that cycle through the
zones with one common pickup/drop-off window.

The goal: 5,000 rows over 50 zones of 2,000 vertices in well under 10 s
(the zone answer is computed once per pair of zones, not once per pair of rows).

    PYTHONPATH=build/python python3 bench/flex_zone_overlap.py
    PYTHONPATH=build/python python3 bench/flex_zone_overlap.py --rows 20000 --zones 80
"""
import argparse
import io
import json
import os
import pathlib
import time
import zipfile

import tramwise

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601
GOAL_SECONDS = 10.0


def band(k, vertices):
    """A thin band along the diagonal, offset north by its number."""
    half = vertices // 2
    lower = [(27.0 + 0.05 * i / (half - 1), 38.0 + 0.05 * i / (half - 1) + k * 0.0005)
             for i in range(half)]
    upper = [(x, y + 0.0003) for x, y in reversed(lower)]
    ring = lower + upper
    ring.append(ring[0])
    return {"type": "Feature", "id": f"Z{k}", "properties": {},
            "geometry": {"type": "Polygon", "coordinates": [[list(p) for p in ring]]}}


def build_feed(rows, zones, vertices):
    files = {p.name: p.read_bytes() for p in SAMPLE_FEED.iterdir() if p.suffix == ".txt"}
    trip_id = "FLEX1"
    files["trips.txt"] = files["trips.txt"].rstrip(b"\n") + b"\n"
    header = files["trips.txt"].split(b"\n", 1)[0].decode().split(",")
    first = files["trips.txt"].split(b"\n")[1].decode().split(",")
    first[header.index("trip_id")] = trip_id
    files["trips.txt"] += (",".join(first) + "\n").encode()
    lines = ["trip_id,stop_sequence,location_id,start_pickup_drop_off_window,"
             "end_pickup_drop_off_window,pickup_type,drop_off_type"]
    lines += [f"{trip_id},{i + 1},Z{i % zones},08:00:00,10:00:00,2,2" for i in range(rows)]
    stop_times = files["stop_times.txt"].decode().rstrip("\n")
    files["stop_times.txt"] = stop_times.encode() + b"\n"
    files["locations.geojson"] = json.dumps(
        {"type": "FeatureCollection", "features": [band(k, vertices) for k in range(zones)]})
    # The flexible rows go to their own trip in a second stop_times table
    # would not be read: append them in the file's own column order instead.
    st_header = stop_times.split("\n", 1)[0].split(",")
    extra = []
    for i in range(rows):
        cells = {"trip_id": trip_id, "stop_sequence": str(i + 1), "location_id": f"Z{i % zones}",
                 "start_pickup_drop_off_window": "08:00:00",
                 "end_pickup_drop_off_window": "10:00:00", "pickup_type": "2",
                 "drop_off_type": "2"}
        extra.append(cells)
    columns = st_header + [c for c in lines[0].split(",") if c not in st_header]
    body = [",".join(columns)]
    for line in stop_times.split("\n")[1:]:
        body.append(line + "," * (len(columns) - len(st_header)))
    for cells in extra:
        body.append(",".join(cells.get(c, "") for c in columns))
    files["stop_times.txt"] = ("\n".join(body) + "\n").encode()
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            z.writestr(name, data)
    return buf.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=5000)
    parser.add_argument("--zones", type=int, default=50)
    parser.add_argument("--vertices", type=int, default=2000)
    args = parser.parse_args()
    os.environ.setdefault("GTFS_QUIET", "1")
    feed = build_feed(args.rows, args.zones, args.vertices)
    start = time.perf_counter()
    result = json.loads(tramwise.validate(feed, TODAY))["Ok"]
    elapsed = time.perf_counter() - start
    stm_060 = sum(1 for n in result["notices"] if n["rule_id"] == "STM_060")
    print(f"rows={args.rows} zones={args.zones} vertices={args.vertices}: {elapsed:.2f} s "
          f"(goal < {GOAL_SECONDS:.0f} s), STM_060 notices: {stm_060}")


if __name__ == "__main__":
    main()
