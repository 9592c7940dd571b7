#!/usr/bin/env python3
"""Tiles a real feed K times into one national-scale feed.

Copy k (0 <= k < K) repeats every record of every table with each identifier prefixed by "t<k>-"
and every latitude moved by k steps, a step being the feed's own latitude span plus a margin, so
that no two copies share a latitude band and no stop of one copy is near a stop of another. The
shift goes towards the equator (and past it when needed); a feed too tall for K steps is refused.

Identifiers are the cells of every column named `*_id` (but `direction_id`, an enumeration) and of
`parent_station`, in every file, so the references between files (fares v1 and v2, transfers,
pathways, flex, GTFS-JP's `*_jp.txt`, extension files) keep pointing inside their copy. Empty cells
stay empty. Written once, from copy 0: feed_info.txt, agency.txt when none of its rows has an
agency_id (the routes of every copy then belong to the one agency), and the rows of translations.txt
without a record_id (those keyed by table and value, or in an older layout, apply feed-wide); its
record_id is an identifier, its record_sub_id (a stop sequence) is not. In locations.geojson every
feature id is prefixed and every position moved. Entries that are neither tables nor
locations.geojson (stray files, nested folders) are copied once.

    python3 bench/tiled_feed.py --feed ../shared/feeds/tl-cdmx.zip --copies 40 --out cdmx40.zip

The archive is deflated at zlib's default level and rewritten only when its parameters change (a
`.params` file beside it records them).
"""
import argparse
import csv
import decimal
import io
import json
import pathlib
import sys
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
DEFAULT_FEED = ROOT.parent / "shared" / "feeds" / "tl-cdmx.zip"
LATITUDE_COLUMNS = ("stop_lat", "shape_pt_lat")
# Columns named like identifiers that hold something else.
NOT_IDENTIFIERS = frozenset({"direction_id", "record_sub_id"})
EXTRA_IDENTIFIERS = frozenset({"parent_station"})
WRITTEN_ONCE = frozenset({"feed_info.txt"})
LOCATIONS = "locations.geojson"
# Degrees left between the band of one copy and the next (about 55 km).
BAND_MARGIN = decimal.Decimal("0.5")
# The shifted latitudes stay within this bound.
LATITUDE_LIMIT = 89
# Bytes of text handed to the archive writer at once.
WRITE_BLOCK = 8 << 20


def prefix(copy: int) -> str:
    return f"t{copy}-"


def _is_identifier(column: str) -> bool:
    return column not in NOT_IDENTIFIERS and (column.endswith("_id") or column in EXTRA_IDENTIFIERS)


class Table:
    """A CSV file split into its header and rows (texts, undecodable bytes kept as surrogates)."""

    def __init__(self, data: bytes):
        self.bom = data.startswith(b"\xef\xbb\xbf")
        text = data[3:].decode("utf-8", "surrogateescape") if self.bom else \
            data.decode("utf-8", "surrogateescape")
        self.newline = "\r\n" if "\r\n" in text[:4096] else "\n"
        rows = [row for row in csv.reader(io.StringIO(text, newline="")) if row]
        self.header = rows[0] if rows else []
        self.rows = rows[1:]
        self.names = [name.strip() for name in self.header]

    def column(self, name: str) -> int:
        return self.names.index(name) if name in self.names else -1

    def encode(self, rows) -> "list[bytes]":
        """The file's bytes in blocks: header, then `rows`."""
        blocks, out = [], io.StringIO()
        writer = csv.writer(out, lineterminator=self.newline)
        writer.writerow(self.header)
        for row in rows:
            writer.writerow(row)
            if out.tell() >= WRITE_BLOCK:
                blocks.append(out.getvalue().encode("utf-8", "surrogateescape"))
                out.seek(0)
                out.truncate()
        blocks.append(out.getvalue().encode("utf-8", "surrogateescape"))
        if self.bom:
            blocks[0] = b"\xef\xbb\xbf" + blocks[0]
        return blocks


def _decimal(text: str):
    try:
        value = decimal.Decimal(text.strip())
    except decimal.InvalidOperation:
        return None
    return value if value.is_finite() else None


def _latitudes(tables: dict, locations) -> list:
    found = []
    for table in tables.values():
        for name in LATITUDE_COLUMNS:
            column = table.column(name)
            if column >= 0:
                for row in table.rows:
                    value = _decimal(row[column]) if column < len(row) else None
                    if value is not None and abs(value) <= 90:
                        found.append(value)
    if locations is not None:
        for feature in locations.get("features", []):
            found.extend(decimal.Decimal(repr(p[1])) for p in _positions(feature.get("geometry")))
    return found


def _positions(geometry):
    """Every [lon, lat, ...] position of a GeoJSON geometry, as the lists themselves."""
    if not isinstance(geometry, dict):
        return
    stack = [geometry.get("coordinates")]
    for sub in geometry.get("geometries", []) or []:
        yield from _positions(sub)
    while stack:
        item = stack.pop()
        if isinstance(item, list):
            if len(item) >= 2 and all(isinstance(v, (int, float)) for v in item[:2]):
                yield item
            else:
                stack.extend(item)


def _shift_plan(latitudes: list, copies: int) -> decimal.Decimal:
    """The latitude step between copies (signed), or an error when K steps do not fit."""
    if not latitudes:
        return decimal.Decimal(0)
    low, high = min(latitudes), max(latitudes)
    step = (high - low + BAND_MARGIN).quantize(decimal.Decimal("0.01"), decimal.ROUND_CEILING)
    travel = step * (copies - 1)
    sign = -1 if low + high > 0 else 1
    if (sign < 0 and low - travel < -LATITUDE_LIMIT) or (sign > 0 and high + travel > LATITUDE_LIMIT):
        raise SystemExit(f"{copies} copies of a feed {high - low} degrees tall do not fit in "
                         f"latitudes +-{LATITUDE_LIMIT}")
    return step * sign


def _copy_plan(name: str, table: Table):
    """(identifier columns, latitude columns, rows written in every copy, rows written once)."""
    ids = [i for i, n in enumerate(table.names) if _is_identifier(n)]
    lats = [i for i, n in enumerate(table.names) if n in LATITUDE_COLUMNS]
    every, once = table.rows, []
    if name == "agency.txt":
        column = table.column("agency_id")
        if column < 0 or not any(column < len(r) and r[column].strip() for r in table.rows):
            every, once = [], table.rows
    elif name == "translations.txt":
        record = table.column("record_id")
        every = [r for r in table.rows if 0 <= record < len(r) and r[record].strip()]
        once = [r for r in table.rows if not (0 <= record < len(r) and r[record].strip())]
    return ids, lats, every, once


def _copy_rows(plan, copies: int, step):
    ids, lats, every, once = plan
    yield from once
    for copy in range(copies):
        tag = prefix(copy)
        shift = step * copy
        for row in every:
            row = list(row)
            for i in ids:
                if i < len(row) and row[i].strip():
                    row[i] = tag + row[i]
            if shift:
                for i in lats:
                    value = _decimal(row[i]) if i < len(row) else None
                    if value is not None and abs(value) <= 90:
                        row[i] = str(value + shift)
            yield row


def _tiled_locations(locations: dict, copies: int, step) -> bytes:
    features = []
    for copy in range(copies):
        for feature in locations.get("features", []):
            feature = json.loads(json.dumps(feature))
            if "id" in feature and feature["id"] not in (None, ""):
                feature["id"] = prefix(copy) + str(feature["id"])
            for position in _positions(feature.get("geometry")):
                position[1] = float(decimal.Decimal(repr(position[1])) + step * copy)
            features.append(feature)
    tiled = dict(locations)
    tiled["features"] = features
    return json.dumps(tiled, ensure_ascii=False).encode("utf-8")


def build(feed: pathlib.Path, copies: int, out: pathlib.Path) -> dict:
    """Writes the tiled archive and returns its figures."""
    with zipfile.ZipFile(feed) as source:
        entries = [(info.filename, source.read(info)) for info in source.infolist()
                   if not info.is_dir()]
    tables = {name: Table(data) for name, data in entries
              if name.endswith(".txt") and "/" not in name and name not in WRITTEN_ONCE}
    locations = None
    for name, data in entries:
        if name == LOCATIONS:
            try:
                locations = json.loads(data)
            except ValueError:
                locations = None
    step = _shift_plan(_latitudes(tables, locations), copies)

    out.parent.mkdir(parents=True, exist_ok=True)
    partial = out.with_suffix(out.suffix + ".partial")
    counts = {}
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as target:
        for name, data in entries:
            if name in tables:
                plan = _copy_plan(name, tables[name])
                counts[name] = len(plan[3]) + len(plan[2]) * copies
                with target.open(name, "w", force_zip64=True) as f:
                    for block in tables[name].encode(_copy_rows(plan, copies, step)):
                        f.write(block)
            elif name == LOCATIONS and isinstance(locations, dict):
                target.writestr(name, _tiled_locations(locations, copies, step))
            else:
                target.writestr(name, data)
    partial.replace(out)
    return {"feed": str(feed), "copies": copies, "latitude_step": str(step),
            "rows": {name: counts[name] for name in sorted(counts)},
            "stop_times_rows": counts.get("stop_times.txt", 0)}


def ensure(feed: pathlib.Path, copies: int, out: pathlib.Path) -> dict:
    """Builds the archive unless one with the same parameters is already there."""
    params_path = out.with_suffix(out.suffix + ".params")
    wanted = {"feed": str(feed.resolve()), "copies": copies, "version": 1}
    if out.exists() and params_path.exists():
        stored = json.loads(params_path.read_text())
        if stored.get("wanted") == wanted:
            return stored["figures"]
    figures = build(feed.resolve(), copies, out)
    params_path.write_text(json.dumps({"wanted": wanted, "figures": figures}))
    return figures


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--feed", type=pathlib.Path, default=DEFAULT_FEED)
    parser.add_argument("--copies", type=int, required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    if not args.feed.exists():
        print(f"feed not found: {args.feed}", file=sys.stderr)
        return 1
    if args.copies < 1:
        print("--copies must be at least 1", file=sys.stderr)
        return 1
    print(json.dumps(ensure(args.feed, args.copies, args.out)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
