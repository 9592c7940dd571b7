#!/usr/bin/env python3
"""Scales a real feed to a given number of stop_times rows by copying its trips under new ids.

Copy 0 is the feed as it is; copy k (k >= 1) repeats every trip of trips.txt and every row of
stop_times.txt with the trip id suffixed by "~k", in the original file order, copy after copy. The
last copy stops at the first trip border at or past the wanted row count, so the archive holds
whole trips. Every other file is copied unchanged, so stops, routes and services stay the real ones
and the run measures reading and indexing at scale on real ids, times and quoting.

    python3 bench/scaled_feed.py --rows 5400000 --out /tmp/scaled.zip
    python3 bench/scaled_feed.py --feed ../shared/feeds/tl-wmata.zip --rows 10700000 --out w.zip

The archive is deflated at zlib's default level (as feeds are usually published) and rewritten only
when its parameters change (a `.params` file beside it records them).
"""
import argparse
import csv
import io
import json
import pathlib
import sys
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
DEFAULT_FEED = ROOT.parent / "shared" / "feeds" / "tt-nyc-subway.zip"
COPY_SEPARATOR = "~"
# Bytes of text handed to the archive writer at once.
WRITE_BLOCK = 8 << 20


def _header_and_body(text: bytes) -> tuple[bytes, bytes]:
    """Splits a file's bytes after its first line (a BOM stays with the header)."""
    end = text.find(b"\n")
    if end < 0:
        return text, b""
    return text[: end + 1], text[end + 1 :]


def _trip_column(header: bytes) -> int:
    names = next(csv.reader([header.decode("utf-8-sig").strip("\r\n")]))
    return [n.strip() for n in names].index("trip_id")


def _trip_runs(body: bytes, column: int):
    """Yields (trip_id, lines) for each run of consecutive records of one trip.

    The files scaled here are plain CSV without line breaks inside quotes; a record's trip id is
    its cell at `column`, read with the csv module only when the line holds a quote.
    """
    run_trip, run = None, []
    for line in body.splitlines(keepends=True):
        if not line.strip():
            continue
        if b'"' in line:
            cells = next(csv.reader([line.decode("utf-8")]))
            trip = cells[column] if column < len(cells) else ""
        else:
            cells = line.rstrip(b"\r\n").split(b",")
            trip = cells[column].decode("utf-8") if column < len(cells) else ""
        if trip != run_trip and run:
            yield run_trip, run
            run = []
        run_trip = trip
        run.append(line)
    if run:
        yield run_trip, run


def _renamed(line: bytes, column: int, suffix: bytes) -> bytes:
    """The record with `suffix` appended to its trip id cell (quoted or not)."""
    end = len(line.rstrip(b"\r\n"))
    cells = line[:end].split(b",")
    if b'"' in line[:end] or column >= len(cells):
        text = line[:end].decode("utf-8")
        row = next(csv.reader([text]))
        if column < len(row):
            row[column] += suffix.decode("utf-8")
        out = io.StringIO()
        csv.writer(out, lineterminator="").writerow(row)
        return out.getvalue().encode("utf-8") + line[end:]
    cells[column] += suffix
    return b",".join(cells) + line[end:]


def _write_blocks(target, lines):
    block, size = [], 0
    for line in lines:
        block.append(line)
        size += len(line)
        if size >= WRITE_BLOCK:
            target.write(b"".join(block))
            block, size = [], 0
    if block:
        target.write(b"".join(block))


def build(feed: pathlib.Path, rows: int, out: pathlib.Path) -> dict:
    """Writes the scaled archive and returns its figures."""
    with zipfile.ZipFile(feed) as source:
        names = source.namelist()
        stop_times = source.read("stop_times.txt")
        trips = source.read("trips.txt")
        others = {n: source.read(n) for n in names if n not in ("stop_times.txt", "trips.txt")}

    st_header, st_body = _header_and_body(stop_times)
    st_column = _trip_column(st_header)
    runs = list(_trip_runs(st_body, st_column))
    source_rows = sum(len(lines) for _, lines in runs)
    if source_rows == 0:
        raise SystemExit(f"{feed}: stop_times.txt has no rows")
    tr_header, tr_body = _header_and_body(trips)
    tr_column = _trip_column(tr_header)
    trip_lines = [line for line in tr_body.splitlines(keepends=True) if line.strip()]

    # The copies, each a list of the trips it keeps (all but possibly the last).
    plan, written = [], 0
    while written < rows:
        kept = []
        for trip, lines in runs:
            if written >= rows:
                break
            kept.append(trip)
            written += len(lines)
        plan.append(kept)

    def suffix(copy: int) -> bytes:
        return b"" if copy == 0 else f"{COPY_SEPARATOR}{copy}".encode()

    def stop_times_lines():
        yield st_header
        for copy, kept in enumerate(plan):
            wanted = len(kept)
            for _, lines in runs[:wanted]:
                for line in lines:
                    yield line if copy == 0 else _renamed(line, st_column, suffix(copy))

    def trips_lines():
        yield tr_header
        for copy in range(len(plan)):
            for line in trip_lines:
                yield line if copy == 0 else _renamed(line, tr_column, suffix(copy))

    out.parent.mkdir(parents=True, exist_ok=True)
    partial = out.with_suffix(out.suffix + ".partial")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as target:
        for name in names:
            if name == "stop_times.txt":
                with target.open(name, "w", force_zip64=True) as f:
                    _write_blocks(f, stop_times_lines())
            elif name == "trips.txt":
                with target.open(name, "w", force_zip64=True) as f:
                    _write_blocks(f, trips_lines())
            else:
                target.writestr(name, others[name])
    partial.replace(out)
    return {"feed": str(feed), "rows": written, "copies": len(plan), "source_rows": source_rows}


def ensure(feed: pathlib.Path, rows: int, out: pathlib.Path) -> dict:
    """Builds the archive unless one with the same parameters is already there."""
    params_path = out.with_suffix(out.suffix + ".params")
    wanted = {"feed": str(feed.resolve()), "rows": rows, "version": 1}
    if out.exists() and params_path.exists():
        stored = json.loads(params_path.read_text())
        if stored.get("wanted") == wanted:
            return stored["figures"]
    figures = build(feed.resolve(), rows, out)
    params_path.write_text(json.dumps({"wanted": wanted, "figures": figures}))
    return figures


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--feed", type=pathlib.Path, default=DEFAULT_FEED)
    parser.add_argument("--rows", type=int, default=5_400_000)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    if not args.feed.exists():
        print(f"feed not found: {args.feed}", file=sys.stderr)
        return 1
    figures = ensure(args.feed, args.rows, args.out)
    print(json.dumps(figures))
    return 0


if __name__ == "__main__":
    sys.exit(main())
