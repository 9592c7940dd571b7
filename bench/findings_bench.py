#!/usr/bin/env python3
"""Times validate on feeds with one fault on every row of one file, and on the feed without it.

A broken export is usually broken on every row of one file, and each such row makes a finding. Each
case puts one fault into every row of one file of a real feed and times validate on that feed and
on the feed without the fault (the base), alternating with gtfs-guru on the faulted feed, each run
in a fresh child process pinned to --cpus processors (the children of bench/side_by_side.py):

    pickup_type  tt-nyc-subway scaled to k x its 446,924 stop_times rows (x12 is the 5.4M-row feed
                 of `make bench`), pickup_type 7 on every row: one returned finding per row
    timepoint    the same feeds, timepoint 1 on every row and both times blank on every row that
                 is neither the first nor the last of its trip: one finding per such row, folded
                 per trip
    shape_dist   tl-bart-2023 tiled round(20 k / 12) times (x12 is the 20 copies of `make bench`),
                 shape_dist_traveled falling along shape_pt_sequence in every shape, over the
                 shape's own range: one finding per point after a shape's first
    long_shape   one crafted shape of 200,000 points whose distance falls, on a minimal feed (run
                 once, whatever the scales)

The table gives the median seconds of validate (lowest-highest), the peak resident memory of the
child (ru_maxrss: interpreter and archive included), the size of the returned text, the findings the
fault makes (its rows) and the findings returned, the base feed's seconds and peak, the seconds per
million findings beyond the base, gtfs-guru's seconds and peak with the ratio tramwise / guru, and
the memory bound of bench/memory_budget.py: SLACK + PER_INPUT x the archive's uncompressed entries
+ PER_RESULT x the returned text in characters, here held against the child's whole peak. Per case
the growth of validate, the peak and every timer line from scale to scale follows, then the median
timer lines of every feed.

Every archive is written once to --out-dir and reused (a `.params` file beside it records what it
was made from); the scaled and tiled bases are the very archives side_by_side.py writes.

    PYTHONPATH=build/python python3 bench/findings_bench.py
    PYTHONPATH=build/python python3 bench/findings_bench.py --cases pickup_type --scales 1 --runs 1
    PYTHONPATH=build/python python3 bench/findings_bench.py --scales 1 3 --no-guru --json f.json
"""
import argparse
import concurrent.futures
import csv
import functools
import io
import json
import os
import pathlib
import re
import sys
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import memory_budget  # noqa: E402
import scaled_feed  # noqa: E402
import side_by_side  # noqa: E402
import tiled_feed  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]
FEEDS = pathlib.Path(os.environ.get("TRAMWISE_FEEDS_DIR", ROOT.parent / "shared" / "feeds"))
MB = memory_budget.MB

# Targets: seconds per million findings beyond the base, the ratio tramwise / gtfs-guru, and how
# much faster than the feed time and peak may grow from one scale to the next (4.4x from x3 to x12).
SECONDS_PER_MILLION = 1.0
GURU_RATIO = 0.5
GROWTH_MARGIN = 1.1
# Timers shorter than this at the larger scale are not marked: their growth is mostly noise.
GROWTH_FLOOR_MS = 50

ROWS_FEED = "tt-nyc-subway.zip"
SHAPES_FEED = "tl-bart-2023.zip"
# The scale of `make bench`: 5.4M stop_times rows and 20 copies of the rail feed.
BENCH_SCALE = 12
BENCH_ROWS = 5_400_000
BENCH_TILES = 20
DEFAULT_SCALES = [1, 3, BENCH_SCALE]
LONG_SHAPE_POINTS = 200_000

# The fault values.
BAD_PICKUP_TYPE = b"7"
TIMEPOINT_EXACT = b"1"

READ_BLOCK = 8 << 20
NEEDS_QUOTES = re.compile(rb'[",\r\n]')

# side_by_side's child, then the notices per rule, counted from their ids ("k2/STM_012#5") in the
# text rather than parsed, to keep the child small; the peak is read before the count.
FINDINGS_CHILD = side_by_side.TRAMWISE_CHILD + r"""
import re
peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
rules = {}
for match in re.finditer(r'"id":"k\d/([^#"]+)#', out):
    rules[match.group(1)] = rules.get(match.group(1), 0) + 1
print(json.dumps({"seconds": seconds, "peak_kb": peak_kb, "result_bytes": len(out),
                  "rules": rules}))
"""


# CSV records, streamed ------------------------------------------------------------------------

def _lines(entry):
    """The lines of an open zip entry, line endings kept, read in blocks."""
    rest = b""
    while block := entry.read(READ_BLOCK):
        block = rest + block
        cut = block.rfind(b"\n") + 1
        yield from io.BytesIO(block[:cut])
        rest = block[cut:]
    if rest:
        yield rest


def _records(entry):
    """(cells, line ending, quoted) per record; a blank line comes as (None, the line, False).

    A line without quotes is split on commas. A line with quotes is read with the csv module,
    together with the lines that follow while a quoted cell stays open (an odd count of quotes).
    """
    pending = b""
    for line in _lines(entry):
        if not pending and b'"' not in line:
            body = line.rstrip(b"\r\n")
            if body.strip():
                yield body.split(b","), line[len(body):], False
            else:
                yield None, line, False
            continue
        pending += line
        if pending.count(b'"') % 2:
            continue
        body = pending.rstrip(b"\r\n")
        text = body.decode("utf-8", "surrogateescape")
        cells = next(csv.reader(io.StringIO(text, newline="")), [])
        yield [c.encode("utf-8", "surrogateescape") for c in cells], pending[len(body):], True
        pending = b""
    if pending:  # a quote left open at the end: kept as it is
        yield None, pending, False


def _record_bytes(cells, ending: bytes, quoted: bool) -> bytes:
    if cells is None:
        return ending
    if quoted:
        cells = [b'"' + c.replace(b'"', b'""') + b'"' if NEEDS_QUOTES.search(c) else c
                 for c in cells]
    return b",".join(cells) + ending


def _column(header: list, name: str) -> tuple[int, bool]:
    """The index of column `name` and whether it was missing (then appended to the header)."""
    names = [c.decode("utf-8", "surrogateescape").lstrip("\ufeff").strip() for c in header]
    if name in names:
        return names.index(name), False
    header.append(name.encode())
    return len(header) - 1, True


def _put(cells: list, column: int, value: bytes, added: bool) -> None:
    """Sets the cell, padding a short row; an added column's cell goes in before any extra cells."""
    if len(cells) < column:
        cells.extend([b""] * (column - len(cells)))
    if added:
        cells.insert(column, value)
    elif column == len(cells):
        cells.append(value)
    else:
        cells[column] = value


def _cell(cells: list, column: int) -> bytes:
    return cells[column] if column < len(cells) else b""


# The faults: each takes a function that opens the entry's records afresh and a tally, and
# yields the new entry's lines, counting the rows it faults in tally["made"] ---------------------

def bad_pickup_type(records, tally):
    rows = records()
    header, ending, quoted = next(rows)
    column, added = _column(header, "pickup_type")
    yield _record_bytes(header, ending, quoted)
    for cells, ending, quoted in rows:
        if cells is not None:
            _put(cells, column, BAD_PICKUP_TYPE, added)
            tally["made"] += 1
        yield _record_bytes(cells, ending, quoted)


def timepoint_without_times(records, tally):
    rows = records()
    header, ending, quoted = next(rows)
    trip = _column(header, "trip_id")[0]
    times = [_column(header, name) for name in ("arrival_time", "departure_time")]
    timepoint, added = _column(header, "timepoint")
    yield _record_bytes(header, ending, quoted)
    # A row is known to be the last of its trip only once the next row is read, so each row waits
    # for the next one (with the blank lines read in between).
    held, held_trip, held_first, after = None, None, False, []
    for record in rows:
        cells = record[0]
        if cells is None:
            if held is None:
                yield record[1]
            else:
                after.append(record[1])
            continue
        this_trip = _cell(cells, trip)
        for column, was_added in times:
            if was_added:
                _put(cells, column, b"", True)
        if held is not None:
            if this_trip == held_trip and not held_first:
                for column, _ in times:
                    _put(held[0], column, b"", False)
                tally["made"] += 1
            yield _record_bytes(*held)
            yield from after
            after = []
        held_first = held is None or this_trip != held_trip
        _put(cells, timepoint, TIMEPOINT_EXACT, added)
        held, held_trip = record, this_trip
    if held is not None:
        yield _record_bytes(*held)
    yield from after


def falling_distances(records, tally):
    """shape_dist_traveled falls along shape_pt_sequence, spread over the shape's own range."""
    rows = records()
    header = next(rows)[0]
    shape, sequence = _column(header, "shape_id")[0], _column(header, "shape_pt_sequence")[0]
    distance, added = _column(header, "shape_dist_traveled")
    spans = {}  # shape -> [lowest sequence, highest sequence, largest distance]
    for cells, _, _ in rows:
        if cells is None:
            continue
        point = _sequence(cells, sequence)
        if point is None:
            continue
        span = spans.setdefault(_cell(cells, shape), [point, point, 0.0])
        span[0], span[1] = min(span[0], point), max(span[1], point)
        if not added:
            span[2] = max(span[2], _float(_cell(cells, distance)))

    rows = records()
    header, ending, quoted = next(rows)
    distance, added = _column(header, "shape_dist_traveled")
    yield _record_bytes(header, ending, quoted)
    for cells, ending, quoted in rows:
        point = None if cells is None else _sequence(cells, sequence)
        if point is not None:
            low, high, longest = spans[_cell(cells, shape)]
            step = longest / (high - low) if longest > 0 and high > low else 1.0
            _put(cells, distance, repr((high - point) * step).encode(), added)
            tally["made"] += point > low
        yield _record_bytes(cells, ending, quoted)


def _sequence(cells: list, column: int):
    try:
        return int(_cell(cells, column))
    except ValueError:
        return None


def _float(text: bytes) -> float:
    try:
        return float(text)
    except ValueError:
        return 0.0


def _write_faulted(base: pathlib.Path, out: pathlib.Path, entry: str, fault) -> int:
    """Copies `base` to `out` with `entry` rewritten by `fault`; returns the rows it faulted."""
    tally = {"made": 0}
    partial = out.with_suffix(out.suffix + ".partial")
    with zipfile.ZipFile(base) as source, \
            zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as target:
        def records():
            with source.open(entry) as f:
                yield from _records(f)

        for info in source.infolist():
            if info.filename != entry:
                target.writestr(info.filename, source.read(info))
                continue
            with target.open(entry, "w", force_zip64=True) as f:
                scaled_feed._write_blocks(f, fault(records, tally))
    partial.replace(out)
    return tally["made"]


def _ensure(out: pathlib.Path, wanted: dict, build) -> dict:
    """The figures of `out`, built by `build()` unless its `.params` says it is already there."""
    params_path = out.with_suffix(out.suffix + ".params")
    if out.exists() and params_path.exists():
        stored = json.loads(params_path.read_text())
        if stored.get("wanted") == wanted:
            return stored["figures"]
    out.parent.mkdir(parents=True, exist_ok=True)
    figures = build()
    params_path.write_text(json.dumps({"wanted": wanted, "figures": figures}))
    return figures


def faulted_feed(base: pathlib.Path, case: str) -> tuple[pathlib.Path, int]:
    """The archive of `case` made from `base`, and the rows faulted in it."""
    entry, fault = CASES[case]["entry"], CASES[case]["fault"]
    out = base.with_name(f"{base.stem}-{case}.zip")
    stat = base.stat()
    wanted = {"base": str(base), "size": stat.st_size, "mtime_ns": stat.st_mtime_ns,
              "case": case, "version": 1}
    figures = _ensure(out, wanted, lambda: {"made": _write_faulted(base, out, entry, fault)})
    return out, figures["made"]


# The base feeds ---------------------------------------------------------------------------------

@functools.cache
def _source_rows(feed: pathlib.Path) -> int:
    with zipfile.ZipFile(feed) as source, source.open("stop_times.txt") as f:
        return sum(cells is not None for cells, _, _ in _records(f)) - 1


def scaled_base(args, scale: int) -> pathlib.Path:
    """tt-nyc-subway with k copies of its trips (the 5.4M-row feed of `make bench` at x12)."""
    source = (args.feeds_dir / ROWS_FEED).resolve()
    rows = BENCH_ROWS if scale == BENCH_SCALE else scale * _source_rows(source)
    out = args.out_dir / f"{source.stem}-{rows}.zip"  # the name side_by_side.py gives it
    scaled_feed.ensure(source, rows, out)
    return out


def tiled_base(args, scale: int) -> pathlib.Path:
    """tl-bart-2023 tiled in proportion to the scale (the 20 copies of `make bench` at x12)."""
    source = (args.feeds_dir / SHAPES_FEED).resolve()
    copies = max(1, round(scale * BENCH_TILES / BENCH_SCALE))
    out = args.out_dir / f"{source.stem}-x{copies}.zip"  # the name side_by_side.py gives it
    tiled_feed.ensure(source, copies, out)
    return out


def long_shape_base(args, scale: int) -> pathlib.Path:
    """A minimal feed of one route whose trips follow one shape of LONG_SHAPE_POINTS points."""
    points = LONG_SHAPE_POINTS
    out = args.out_dir / f"long-shape-{points}.zip"
    step = 0.00001  # degrees of latitude between points: about 1.1 m, 222 km in all
    last = 38.0 + (points - 1) * step

    def build():
        shape = ["shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence,shape_dist_traveled"]
        shape += [f"L,{38.0 + k * step:.6f},27.000000,{k},{k}" for k in range(points)]
        files = {
            "agency.txt": ["agency_id,agency_name,agency_url,agency_timezone",
                           "A,Long Line,https://example.com,Europe/Istanbul"],
            "stops.txt": ["stop_id,stop_name,stop_lat,stop_lon",
                          "S1,South,38.000000,27.000000", f"S2,Middle,{(38.0 + last) / 2:.6f},"
                          "27.000000", f"S3,North,{last:.6f},27.000000"],
            "routes.txt": ["route_id,agency_id,route_short_name,route_type", "R,A,L,2"],
            "trips.txt": ["route_id,service_id,trip_id,shape_id", "R,S,T1,L", "R,S,T2,L"],
            "stop_times.txt": ["trip_id,arrival_time,departure_time,stop_id,stop_sequence",
                               "T1,06:00:00,06:00:00,S1,1", "T1,07:30:00,07:32:00,S2,2",
                               "T1,09:00:00,09:00:00,S3,3", "T2,10:00:00,10:00:00,S1,1",
                               "T2,11:30:00,11:32:00,S2,2", "T2,13:00:00,13:00:00,S3,3"],
            "calendar.txt": ["service_id,monday,tuesday,wednesday,thursday,friday,saturday,"
                             "sunday,start_date,end_date", "S,1,1,1,1,1,0,0,20250101,20251231"],
            "shapes.txt": shape,
        }
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
            for name, lines in files.items():
                target.writestr(name, "\n".join(lines) + "\n")
        return {"points": points}

    _ensure(out, {"points": points, "version": 1}, build)
    return out


CASES = {
    "pickup_type": {"base": scaled_base, "entry": "stop_times.txt", "fault": bad_pickup_type,
                    "scaled": True},
    "timepoint": {"base": scaled_base, "entry": "stop_times.txt", "fault": timepoint_without_times,
                  "scaled": True},
    "shape_dist": {"base": tiled_base, "entry": "shapes.txt", "fault": falling_distances,
                   "scaled": True},
    "long_shape": {"base": long_shape_base, "entry": "shapes.txt", "fault": falling_distances,
                   "scaled": False},
}


# Runs and tables --------------------------------------------------------------------------------

def prepare(args, case: str, scale: int) -> tuple[pathlib.Path, pathlib.Path, int]:
    """(faulted archive, base archive, rows faulted), written when missing."""
    base = CASES[case]["base"](args, scale)
    feed, made = faulted_feed(base, case)
    label = f"x{scale}" if CASES[case]["scaled"] else f"{LONG_SHAPE_POINTS:,} points"
    print(f"{case} {label}: {feed} ({made:,} rows faulted), base {base.name}", flush=True)
    return feed, base, made


def run_case(case: str, scale: int, prepared: tuple, guru: str | None, env: dict, cpus: int,
             runs: int) -> dict:
    feed, base, made = prepared
    children = [(sys.executable, FINDINGS_CHILD, feed), (sys.executable, FINDINGS_CHILD, base)]
    if guru:
        children.append((guru, side_by_side.GURU_CHILD, feed))
    measured = side_by_side.measure(children, feed, cpus, runs, env,
                                    keep=("result_bytes", "rules"))
    ours, without = measured[0], measured[1]
    bound = memory_budget.bound(memory_budget.entries_size(feed), ours["result_bytes"])
    return {"case": case, "scale": scale if CASES[case]["scaled"] else None,
            "feed": str(feed), "base_feed": str(base), "made": made,
            "returned": sum(ours["rules"].values()), "tramwise": ours, "base": without,
            "guru": measured[2] if guru else None,
            "seconds_per_million": (ours["seconds"] - without["seconds"]) / made * 1e6
            if made else None,
            "bound_mb": bound / MB, "within": ours["peak_mb"] * MB <= bound}


def _scale_label(row: dict) -> str:
    return f"x{row['scale']}" if row["scale"] is not None else "-"


def print_table(rows: list[dict], runs: int, cpus: int) -> None:
    print(f"\nmedian of {runs} runs (lowest-highest) on {cpus} cpus; the faulted feed, the base "
          f"and gtfs-guru alternate; peak = largest ru_maxrss of the child")
    print(f"bound = {memory_budget.formula()}; "
          f"targets: s/M <= {SECONDS_PER_MILLION}, tw/guru <= {GURU_RATIO}x\n")
    print(f"{'case':<11} {'scale':>5}  {'tramwise s':>17}  {'peak MB':>7}  {'result MB':>9}  "
          f"{'made':>9}  {'returned':>9}  {'base s':>6}  {'base MB':>7}  {'s/M':>6}  "
          f"{'guru s':>17}  {'guru MB':>7}  {'tw/guru':>7}  {'bound MB':>8}  within")
    for row in rows:
        ours, without, theirs = row["tramwise"], row["base"], row["guru"]
        spread = f"{ours['seconds']:.2f} ({ours['low']:.2f}-{ours['high']:.2f})"
        per_million = f"{row['seconds_per_million']:.2f}" if row["made"] else "-"
        guru_cells = (f"{theirs['seconds']:.2f} ({theirs['low']:.2f}-{theirs['high']:.2f})"
                      .rjust(17) + f"  {theirs['peak_mb']:>7.0f}  "
                      f"{ours['seconds'] / theirs['seconds']:>6.2f}x") if theirs else \
            f"{'-':>17}  {'-':>7}  {'-':>7}"
        print(f"{row['case']:<11} {_scale_label(row):>5}  {spread:>17}  {ours['peak_mb']:>7.0f}  "
              f"{ours['result_bytes'] / MB:>9.1f}  {row['made']:>9,}  {row['returned']:>9,}  "
              f"{without['seconds']:>6.2f}  {without['peak_mb']:>7.0f}  {per_million:>6}  "
              f"{guru_cells}  {row['bound_mb']:>8.0f}  {'yes' if row['within'] else 'NO'}")
    print("\nfindings per rule that differ from the base (faulted / base):")
    for row in rows:
        ours, without = row["tramwise"]["rules"], row["base"]["rules"]
        changed = sorted((rule for rule in {*ours, *without}
                          if ours.get(rule, 0) != without.get(rule, 0)),
                         key=lambda rule: -abs(ours.get(rule, 0) - without.get(rule, 0)))
        cells = ", ".join(f"{rule} {ours.get(rule, 0):,}/{without.get(rule, 0):,}"
                          for rule in changed)
        print(f"  {row['case']:<11} {_scale_label(row):>5}  {cells or 'none'}")


def print_growth(rows: list[dict]) -> None:
    for case in dict.fromkeys(row["case"] for row in rows):
        steps = sorted((row for row in rows if row["case"] == case and row["scale"] is not None),
                       key=lambda row: row["scale"])
        if len(steps) < 2:
            continue
        pairs = list(zip(steps, steps[1:]))
        print(f"\ngrowth, {case} (median ms; '!' above {GROWTH_MARGIN} x the growth of the scale, "
              f"timers from {GROWTH_FLOOR_MS} ms):")
        print(f"  {'':<40}" + "".join(f" {_scale_label(r):>8}" for r in steps)
              + "".join(f" {_scale_label(a) + '-' + _scale_label(b):>9}" for a, b in pairs))
        # (label, value of a row, whether its growth is judged at any size)
        figures = [("validate", lambda r: r["tramwise"]["seconds"] * 1000, True),
                   ("peak MB", lambda r: r["tramwise"]["peak_mb"], True)]
        figures += [(label, lambda r, label=label: r["tramwise"]["timers"].get(label, 0), False)
                    for label in steps[-1]["tramwise"]["timers"]]
        for label, value, always in figures:
            values = [value(r) for r in steps]
            ratios = []
            for (a, b), before, after in zip(pairs, values, values[1:]):
                if not before:
                    ratios.append(f"{'-':>9}")
                    continue
                judged = always or after >= GROWTH_FLOOR_MS
                too_fast = after / before > GROWTH_MARGIN * b["scale"] / a["scale"]
                mark = "!" if judged and too_fast else " "
                ratios.append(f"{after / before:>7.2f}x{mark}")
            print(f"  {label:<40}" + "".join(f" {v:>8.0f}" for v in values) + "".join(ratios))


def print_timers(rows: list[dict]) -> None:
    for row in rows:
        faulted, base = row["tramwise"]["timers"], row["base"]["timers"]
        print(f"\ntimers, {row['case']} {_scale_label(row)} (median ms): faulted, base")
        for label in dict.fromkeys([*faulted, *base]):
            print(f"  {label:<40} {faulted.get(label, 0):>8.0f} {base.get(label, 0):>8.0f}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", nargs="+", choices=list(CASES), default=list(CASES))
    parser.add_argument("--scales", type=int, nargs="+", default=DEFAULT_SCALES)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpus", type=int, default=8, help="capped at the machine's")
    parser.add_argument("--feeds-dir", type=pathlib.Path, default=FEEDS)
    parser.add_argument("--out-dir", type=pathlib.Path, default=side_by_side.DEFAULT_OUT)
    parser.add_argument("--venv", type=pathlib.Path, default=side_by_side.DEFAULT_VENV)
    parser.add_argument("--no-guru", action="store_true", help="time tramwise alone")
    parser.add_argument("--json", type=pathlib.Path, help="also write the figures here")
    args = parser.parse_args()

    missing = [name for name in (ROWS_FEED, SHAPES_FEED) if not (args.feeds_dir / name).exists()]
    if missing:
        print(f"feeds not found in {args.feeds_dir}: {', '.join(missing)}")
        return 1
    guru = side_by_side.peer_python(args.no_guru, args.venv)
    env = dict(os.environ)
    cpus = min(args.cpus, len(os.sched_getaffinity(0)))

    jobs = [(case, scale) for case in args.cases
            for scale in (sorted(set(args.scales)) if CASES[case]["scaled"] else [1])]
    # A child starts with this process's peak as its ru_maxrss, so the archives are written in
    # a worker and this process stays small.
    with concurrent.futures.ProcessPoolExecutor(max_workers=1) as pool:
        prepared = list(pool.map(prepare, [args] * len(jobs), *zip(*jobs)))
    rows = [run_case(case, scale, feeds, guru, env, cpus, args.runs)
            for (case, scale), feeds in zip(jobs, prepared)]
    print_table(rows, args.runs, cpus)
    print_growth(rows)
    print_timers(rows)
    if args.json:
        args.json.write_text(json.dumps({"runs": args.runs, "cpus": cpus, "rows": rows}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
