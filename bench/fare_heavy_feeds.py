#!/usr/bin/env python3
"""Times tramwise.validate and gtfs-guru on the fare-heavy GTFS-JP feeds, then on every real feed.

Five feeds of ../shared/feeds carry one large table beside a small timetable (fare_rules.txt of up
to 188,000 rows, large stops or translations). For each, tramwise and gtfs-guru run alternately in
fresh child processes on all CPUs (the children of bench/side_by_side.py), and the table gives the
median wall time of each, the largest peak resident memory (ru_maxrss, interpreter and archive
included), the ratio guru / tramwise, and the median of each stage timer of tramwise (the top-level
stages and the sub-timers of the table-heavy steps).

A second pass runs every real feed the same way (fewer runs by default) and lists the feeds on which
tramwise is slower than gtfs-guru by more than 10 ms.

gtfs-guru is installed into its own virtual environment (bench/.venv-guru) the first time, as
bench/side_by_side.py does; when that fails the script says so and times tramwise alone.

    PYTHONPATH=build/python python3 bench/fare_heavy_feeds.py
    PYTHONPATH=build/python python3 bench/fare_heavy_feeds.py --runs 5 --all-runs 1
    PYTHONPATH=build/python python3 bench/fare_heavy_feeds.py --skip-all --json /tmp/fare.json
"""
import argparse
import json
import os
import pathlib
import statistics
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import side_by_side  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]
FEEDS = pathlib.Path(os.environ.get("TRAMWISE_FEEDS_DIR", ROOT.parent / "shared" / "feeds"))
FARE_HEAVY = ("jp-kanetsu-kotsu", "jp-okaden-bus", "jp-tokachi-bus", "tl-yamanashi", "jp-donanbus")
STAGES = ("K1-parse", "K2-validate", "K3-entity-map", "K4-cross-ref", "K5-derived", "K6-analytics",
          "K7-reporting")
# Sub-timers of the steps that a large table other than stop_times makes heavy.
TABLE_STEPS = ("K1::tokenize::fare_rules.txt", "K2::fare_rules", "K2::stops", "K2::translations",
               "K5::fare_network", "K6::data_quality", "K6::speed_and_duration")
SLOWER_BY = 0.010  # seconds: the margin of the list of feeds slower than gtfs-guru


def time_feed(feed: pathlib.Path, runs: int, guru: str | None, env: dict) -> dict:
    """Median seconds and timers of tramwise, median seconds of gtfs-guru, runs alternating."""
    cpus = len(os.sched_getaffinity(0))
    args = [str(feed), str(cpus), str(side_by_side.TODAY)]
    ours, theirs, timer_runs, our_peaks, their_peaks = [], [], [], [], []
    for _ in range(runs):
        figures, timers = side_by_side.run_child(sys.executable, side_by_side.TRAMWISE_CHILD, args,
                                                 env)
        ours.append(figures["seconds"])
        our_peaks.append(figures["peak_kb"])
        timer_runs.append(timers)
        if guru:
            figures, _ = side_by_side.run_child(guru, side_by_side.GURU_CHILD, args, env)
            theirs.append(figures["seconds"])
            their_peaks.append(figures["peak_kb"])
    labels = list(dict.fromkeys(label for t in timer_runs for label in t))
    return {
        "feed": feed.stem,
        "seconds": statistics.median(ours),
        "peak_mb": max(our_peaks) / 1024,
        "timers_ms": {label: statistics.median(t.get(label, 0) for t in timer_runs)
                      for label in labels},
        "guru_seconds": statistics.median(theirs) if theirs else None,
        "guru_peak_mb": max(their_peaks) / 1024 if their_peaks else None,
    }


def guru_cells(row: dict) -> str:
    if row["guru_seconds"] is None:
        return f"{'-':>7}  {'-':>7}  {'-':>6}"
    return (f"{row['guru_seconds']:>7.3f}  {row['guru_peak_mb']:>7.0f}  "
            f"{row['guru_seconds'] / row['seconds']:>5.1f}x")


def print_fare_heavy(rows: list[dict], runs: int) -> None:
    print(f"\nfare-heavy feeds: median of {runs} alternating runs, all CPUs; "
          "peak = largest ru_maxrss of the child\n")
    print(f"{'feed':<18} {'tramwise s':>10}  {'peak MB':>7}  {'guru s':>7}  {'guru MB':>7}  "
          f"{'guru/tw':>6}")
    for row in rows:
        print(f"{row['feed']:<18} {row['seconds']:>10.3f}  {row['peak_mb']:>7.0f}  "
              f"{guru_cells(row)}")
    for title, labels in (("stages", STAGES), ("table-heavy steps", TABLE_STEPS)):
        print(f"\ntramwise {title}, median ms\n")
        print(f"{'feed':<18} " + " ".join(f"{label:>{max(len(label), 6)}}" for label in labels))
        for row in rows:
            cells = (f"{row['timers_ms'].get(label, 0):>{max(len(label), 6)}.0f}"
                     for label in labels)
            print(f"{row['feed']:<18} " + " ".join(cells))


def print_slower(rows: list[dict], runs: int) -> None:
    slower = [row for row in rows if row["guru_seconds"] is not None
              and row["seconds"] - row["guru_seconds"] > SLOWER_BY]
    slower.sort(key=lambda row: row["guru_seconds"] - row["seconds"])
    print(f"\nall {len(rows)} real feeds, median of {runs} alternating runs: "
          f"{len(slower)} slower than gtfs-guru by more than {SLOWER_BY * 1000:.0f} ms\n")
    if not slower:
        return
    print(f"{'feed':<34} {'tramwise s':>10}  {'guru s':>7}  {'slower ms':>9}")
    for row in slower:
        print(f"{row['feed']:<34} {row['seconds']:>10.3f}  {row['guru_seconds']:>7.3f}  "
              f"{(row['seconds'] - row['guru_seconds']) * 1000:>9.0f}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--feeds-dir", type=pathlib.Path, default=FEEDS)
    parser.add_argument("--runs", type=int, default=3, help="runs per fare-heavy feed")
    parser.add_argument("--all-runs", type=int, default=3, help="runs per feed of the second pass")
    parser.add_argument("--skip-all", action="store_true", help="only the fare-heavy feeds")
    parser.add_argument("--venv", type=pathlib.Path, default=side_by_side.DEFAULT_VENV)
    parser.add_argument("--no-guru", action="store_true", help="time tramwise alone")
    parser.add_argument("--json", type=pathlib.Path, help="also write the figures here")
    args = parser.parse_args()

    fare_heavy = [args.feeds_dir / f"{name}.zip" for name in FARE_HEAVY]
    missing = [feed.name for feed in fare_heavy if not feed.exists()]
    if missing:
        print(f"feeds not found in {args.feeds_dir}: {', '.join(missing)}")
        return 1
    guru = side_by_side.peer_python(args.no_guru, args.venv)
    env = dict(os.environ)

    heavy_rows = [time_feed(feed, args.runs, guru, env) for feed in fare_heavy]
    print_fare_heavy(heavy_rows, args.runs)
    all_rows = []
    if not args.skip_all:
        all_rows = [time_feed(feed, args.all_runs, guru, env)
                    for feed in sorted(args.feeds_dir.glob("*.zip"))]
        print_slower(all_rows, args.all_runs)
    if args.json:
        args.json.write_text(json.dumps({"fare_heavy": heavy_rows, "all_feeds": all_rows},
                                        indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
