#!/usr/bin/env python3
"""Checks the bound of bench/memory_budget.py on the rise of peak memory during validate().

Every input is validated once (default settings, lang "en") in a fresh interpreter that reads the
archive first and reports the rise of its peak resident memory (VmHWM) during the call alone: the
measured call of bench/hostile_inputs.py. The bound is

    SLACK + PER_INPUT x entries + PER_RESULT x result chars

with entries the uncompressed sizes of the archive's entries added up (its central directory) and
result chars the length of the returned str. The inputs:

    feeds    every *.zip in --feeds-dir (../shared/feeds, or TRAMWISE_FEEDS_DIR)
    bench    every *.zip in --out-dir (/tmp/tramwise-bench), where side_by_side.py and
             findings_bench.py write the scaled, tiled and faulted feeds; with --make-bench-feeds
             the feeds of `make bench` and `make bench-findings` are written there first when missing
    crafted  every case of bench/hostile_inputs.py

One line per input gives the entries, the result (MB of characters, and the bytes a character of
the str takes: 1, 2 or 4), the rise, the bound, their ratio and whether it is within; the worst
ratios and the count of inputs outside the bound follow. The exit status is 1 when any input is
outside the bound or its child failed. The largest bench feed (5.4M findings returned) peaks near
10 GB: inputs run one at a time.

    PYTHONPATH=build/python python3 bench/memory_bound.py
    PYTHONPATH=build/python python3 bench/memory_bound.py --only-kind crafted --json bound.json
"""
import argparse
import concurrent.futures
import json
import pathlib
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import findings_bench  # noqa: E402
import hostile_inputs  # noqa: E402
import memory_budget  # noqa: E402
import side_by_side  # noqa: E402
import tiled_feed  # noqa: E402

MB = memory_budget.MB
KINDS = ("feeds", "bench", "crafted")
# The tilings of tl-cdmx that `make bench` times.
CDMX_TILES = (10, 40)
WORST_SHOWN = 5

# The measured call, then the figures of the result. The bytes a character of the str takes come
# from its size: a compact str that is not ASCII has one header whatever its width.
CHILD = hostile_inputs.MEASURED_CALL.format(today=hostile_inputs.TODAY, setup="") + """
if out.isascii():
    width = 1
else:
    header = sys.getsizeof('\\xe9') - 2
    width = (sys.getsizeof(out) - header) // (len(out) + 1)
print(json.dumps({'seconds': elapsed, 'peak': peak, 'chars': len(out), 'width': width,
                  'outcome': out[2:out.find('"', 2)]}))
"""


def measure(path: pathlib.Path) -> dict:
    """The figures of one validate() call on the archive at `path`, in a fresh interpreter."""
    done = subprocess.run([sys.executable, "-c", CHILD, str(path)], capture_output=True, text=True)
    if done.returncode != 0:
        return {"error": done.stderr.strip()[-1000:] or f"exit status {done.returncode}"}
    return json.loads(done.stdout.strip().splitlines()[-1])


def judged(kind: str, name: str, entries: int, got: dict) -> dict:
    row = {"kind": kind, "name": name, "entries": entries, **got}
    if "error" not in got:
        row["bound"] = memory_budget.bound(entries, got["chars"])
        row["ratio"] = got["peak"] / row["bound"]
        row["within"] = got["peak"] <= row["bound"]
    return row


def feed_rows(kind: str, folder: pathlib.Path):
    for path in sorted(folder.glob("*.zip")):
        try:
            entries = memory_budget.entries_size(path)
        except zipfile.BadZipFile:
            entries = 0  # no central directory to read: only the slack and the result count
        yield judged(kind, path.name, entries, measure(path))


def crafted_rows():
    with tempfile.TemporaryDirectory() as folder:
        for name in hostile_inputs.CASES:
            path = pathlib.Path(folder) / f"{name}.zip"
            path.write_bytes(hostile_inputs.build(name))
            entries = memory_budget.entries_size(path)
            got = measure(path)
            path.unlink()
            yield judged("crafted", name, entries, got)


def make_bench_feeds(feeds_dir: pathlib.Path, out_dir: pathlib.Path) -> None:
    """Writes the feeds of `make bench` and `make bench-findings` that are missing."""
    args = argparse.Namespace(feeds_dir=feeds_dir, out_dir=out_dir)
    for case, details in findings_bench.CASES.items():
        scales = findings_bench.DEFAULT_SCALES if details["scaled"] else [1]
        for scale in scales:
            findings_bench.prepare(args, case, scale)
    source = feeds_dir / tiled_feed.DEFAULT_FEED.name
    for copies in CDMX_TILES:
        tiled_feed.ensure(source, copies, out_dir / f"{source.stem}-x{copies}.zip")


def print_row(row: dict) -> None:
    label = f"{row['kind']:<7} {row['name']:<42}"
    if "error" in row:
        print(f"{label} failed: {row['error']}", flush=True)
        return
    print(f"{label} {row['entries'] / MB:9.1f} {row['chars'] / MB:9.1f} {row['width']:>3} "
          f"{row['peak'] / MB:8.0f} {row['bound'] / MB:8.0f} {row['ratio']:6.2f}  "
          f"{'yes' if row['within'] else 'NO':<6} {row['seconds']:7.1f}  {row['outcome']}",
          flush=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only-kind", choices=KINDS)
    parser.add_argument("--feeds-dir", type=pathlib.Path, default=findings_bench.FEEDS)
    parser.add_argument("--out-dir", type=pathlib.Path, default=side_by_side.DEFAULT_OUT)
    parser.add_argument("--make-bench-feeds", action="store_true",
                        help="write the feeds of make bench and make bench-findings when missing")
    parser.add_argument("--json", type=pathlib.Path, help="also write the figures here")
    args = parser.parse_args()
    kinds = [args.only_kind] if args.only_kind else list(KINDS)

    if args.make_bench_feeds and "bench" in kinds:
        # Written in a worker, so that this process stays small beside the children it measures.
        with concurrent.futures.ProcessPoolExecutor(max_workers=1) as pool:
            pool.submit(make_bench_feeds, args.feeds_dir, args.out_dir).result()

    sources = {"feeds": lambda: feed_rows("feeds", args.feeds_dir),
               "bench": lambda: feed_rows("bench", args.out_dir),
               "crafted": crafted_rows}
    print(f"bound = {memory_budget.formula()}; rise = peak resident memory during validate")
    print(f"{'kind':<7} {'input':<42} {'entries':>9} {'result':>9} {'B/c':>3} {'rise':>8} "
          f"{'bound':>8} {'ratio':>6}  {'within':<6} {'seconds':>7}  outcome")
    print(f"{'':<50} {'MB':>9} {'MB chars':>9} {'':>3} {'MB':>8} {'MB':>8}")
    rows = []
    for kind in kinds:
        folder = {"feeds": args.feeds_dir, "bench": args.out_dir}.get(kind)
        if folder is not None and not folder.is_dir():
            print(f"{kind:<7} {str(folder):<42} not found, skipped")
            continue
        for row in sources[kind]():
            print_row(row)
            rows.append(row)

    measured = [row for row in rows if "error" not in row]
    outside = [row for row in measured if not row["within"]]
    failed = [row for row in rows if "error" in row]
    print("\nhighest ratios:")
    for row in sorted(measured, key=lambda row: -row["ratio"])[:WORST_SHOWN]:
        print_row(row)
    print(f"\n{len(outside)} of {len(measured)} inputs outside the bound"
          + (f", {len(failed)} failed" if failed else ""))
    if args.json:
        args.json.write_text(json.dumps({"bound": memory_budget.formula(), "rows": rows},
                                        indent=1))
    return 1 if outside or failed else 0


if __name__ == "__main__":
    sys.exit(main())
