#!/usr/bin/env python3
"""Times tramwise.validate on hostile locations.geojson polygons.

Each case is one polygon in a minimal feed (the sample feed plus
locations.geojson), built at a few sizes:

  star         an outer ring that runs from one centre out to a tip and back,
               again and again: every edge passes through the centre.
  comb         an outer ring with thousands of vertical teeth and a hole with
               many points inside the first tooth: every hole point lies on a
               latitude that every tooth edge crosses.
  saw          an outer ring whose teeth lean far to the right, so that every
               edge's bounding box overlaps every other's.
  overlapping  thin slanted holes side by side in a large outer ring: every
               pair of holes has overlapping bounding boxes.
  tooth_holes  the saw with a thin hole in every tooth: each hole's box
               reaches over the edges of most teeth (the hole against outer
               ring crossing test is still quadratic here).

The module is taken from PYTHONPATH (for a CMake build: build-*/python). Each
run happens in a child process with a time limit, so a slow case is reported
as "> limit" instead of stalling the benchmark.

    PYTHONPATH=build-poly/python python3 bench/polygon_worst_cases.py
    PYTHONPATH=build-poly/python python3 bench/polygon_worst_cases.py --case star --sizes 20000 80000
"""
import argparse
import io
import json
import math
import pathlib
import subprocess
import sys
import time
import zipfile

SAMPLE_FEED = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_feed"
TODAY = 20250601
DEFAULT_SIZES = {
    "star": [5000, 20000, 80000],
    "comb": [5000, 20000, 80000],
    "saw": [5000, 20000, 80000],
    "overlapping": [1000, 4000, 16000],
    "tooth_holes": [4000, 16000, 40000],
}


def star(n):
    """n edges, all through (0, 0)."""
    spokes = max(2, n // 2)
    ring = [(0.0, 0.0)]
    for k in range(spokes):
        t = 2.0 * math.pi * k / spokes
        ring += [(0.01 * math.cos(t), 0.01 * math.sin(t)), (0.0, 0.0)]
    return [ring]


def comb(n):
    """About n points on the outer ring and n on the hole."""
    teeth = max(2, n // 4)
    w = 1e-4
    a = [2 * k * w for k in range(teeth)]
    ring = [(0.0, -0.01), (a[-1] + w, -0.01)]
    for k in reversed(range(teeth)):
        ring += [(a[k] + w, 0.0), (a[k] + w, 0.01), (a[k], 0.01), (a[k], 0.0)]
    ring.append((0.0, -0.01))
    half = max(2, n // 2)
    right = [(0.75 * w, 0.0005 + 0.009 * i / half) for i in range(half)]
    left = [(0.25 * w, 0.0095 - 0.009 * i / half) for i in range(half)]
    hole = right + left + [right[0]]
    return [ring, hole]


def saw(n):
    """About n edges, teeth leaning right by more than the whole base."""
    teeth = max(2, n // 4)
    w = 1e-4
    lean = 4 * teeth * w
    ring = [(0.0, -0.01)]
    top = []
    for k in range(teeth):
        x = 2 * k * w
        top += [(x, 0.0), (x + lean, 0.01), (x + lean + w, 0.01), (x + w, 0.0)]
    ring += top
    ring += [(2 * teeth * w, -0.01), (0.0, -0.01)]
    # Counterclockwise would need the teeth right to left; orientation does
    # not matter to the checks.
    return [ring]


def overlapping(n):
    """n thin slanted holes whose bounding boxes all overlap."""
    s, w = 1e-5, 5e-6
    length = 2 * n * s
    outer = [(-0.001, -0.001), (n * s + length + 0.001, -0.001),
             (n * s + length + 0.001, length + 0.001), (-0.001, length + 0.001), (-0.001, -0.001)]
    rings = [outer]
    for k in range(n):
        x = k * s
        rings.append([(x, 0.0), (x + w, 0.0), (x + w + length, length), (x + length, length), (x, 0.0)])
    return rings


def tooth_holes(n):
    """The saw of about n points with one thin hole along each tooth."""
    teeth = max(2, n // 8)
    w = 1e-4
    lean = 4 * teeth * w
    rings = saw(4 * teeth)
    for k in range(teeth):
        x = 2 * k * w

        def at(t, s):
            return (x + w * s + lean * t, 0.01 * t)

        rings.append([at(0.1, 0.4), at(0.1, 0.6), at(0.9, 0.6), at(0.9, 0.4), at(0.1, 0.4)])
    return rings


CASES = {"star": star, "comb": comb, "saw": saw, "overlapping": overlapping, "tooth_holes": tooth_holes}


def geojson(rings):
    coords = [[[x, y] for x, y in ring] for ring in rings]
    feature = {"type": "Feature", "id": "zone", "properties": {},
               "geometry": {"type": "Polygon", "coordinates": coords}}
    return json.dumps({"type": "FeatureCollection", "features": [feature]}, separators=(",", ":"))


def feed(text):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(SAMPLE_FEED.glob("*.txt")):
            archive.writestr(path.name, path.read_bytes())
        archive.writestr("locations.geojson", text)
    return buffer.getvalue()


def run_one(case, size):
    """Validates one case in this process; prints seconds, size and LOC notices as JSON."""
    import tramwise

    text = geojson(CASES[case](size))
    data = feed(text)
    start = time.perf_counter()
    out = tramwise.validate(data, TODAY)
    seconds = time.perf_counter() - start
    result = json.loads(out)
    notices = result.get("Ok", result).get("notices", []) if isinstance(result, dict) else []
    loc = sorted({f"{n.get('rule_id') or n.get('code')}: {n.get('observed_value')}"
                  for n in notices if str(n.get("rule_id") or n.get("code") or "").startswith("LOC")})
    print(json.dumps({"seconds": seconds, "mb": len(text) / 1e6, "loc": loc}))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", choices=sorted(CASES), action="append", help="case to run (default: all)")
    parser.add_argument("--sizes", type=int, nargs="+", help="sizes (default: per case)")
    parser.add_argument("--limit", type=float, default=60.0, help="seconds allowed per run")
    parser.add_argument("--run-one", nargs=2, metavar=("CASE", "SIZE"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.run_one:
        run_one(args.run_one[0], int(args.run_one[1]))
        return
    print(f"{'case':<12} {'size':>7} {'MB':>6} {'seconds':>9}  LOC notices")
    for case in args.case or sorted(CASES):
        for size in args.sizes or DEFAULT_SIZES[case]:
            try:
                child = subprocess.run([sys.executable, __file__, "--run-one", case, str(size)],
                                       capture_output=True, text=True, timeout=args.limit, check=True)
            except subprocess.TimeoutExpired:
                print(f"{case:<12} {size:>7} {'':>6} {'> ' + str(int(args.limit)):>9}", flush=True)
                continue
            except subprocess.CalledProcessError as err:
                print(f"{case:<12} {size:>7} failed: {err.stderr.strip().splitlines()[-1:]}", flush=True)
                continue
            r = json.loads(child.stdout.strip().splitlines()[-1])
            print(f"{case:<12} {size:>7} {r['mb']:>6.2f} {r['seconds']:>9.3f}  {'; '.join(r['loc'])}",
                  flush=True)


if __name__ == "__main__":
    main()
