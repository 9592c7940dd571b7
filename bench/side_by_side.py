#!/usr/bin/env python3
"""Times tramwise.validate and gtfs-guru side by side on a scaled real feed, per CPU count.

For each CPU count (default 1, 2 and 8; counts above the machine's are capped) every run happens in
a fresh child process pinned with os.sched_setaffinity to that many processors. The table gives the
median wall time of validate, the peak resident memory of the child (ru_maxrss, which includes the
interpreter and the archive bytes), the sum of the K1 and K2 stage timers, and the same wall time and
peak for gtfs-guru with the ratio guru / tramwise. The median of every timer line (GTFS_QUIET unset
in the child, so the stage timers print to stderr) follows per CPU count.

gtfs-guru is installed from PyPI into its own virtual environment (bench/.venv-guru by default) the
first time; when that fails the table says so and shows tramwise alone.

    PYTHONPATH=build/python python3 bench/side_by_side.py --rows 5400000
    PYTHONPATH=build/python python3 bench/side_by_side.py --rows 1300000 --runs 3 --cpus 2 8 --no-guru

With --tiles the feed (tl-cdmx by default) is tiled that many times instead (bench/tiled_feed.py),
one archive per count; the runs of tramwise and gtfs-guru alternate, the table gives the spread
(lowest and highest wall time) beside the median, and with two counts or more the growth of every
stage timer from the smallest count to the largest follows:

    PYTHONPATH=build/python python3 bench/side_by_side.py --tiles 10 40 --runs 3 --cpus 8
"""
import argparse
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys
import venv

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import scaled_feed  # noqa: E402
import tiled_feed  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]
DEFAULT_VENV = ROOT / "bench" / ".venv-guru"
DEFAULT_OUT = pathlib.Path("/tmp") / "tramwise-bench"
TODAY = 20250601
GURU_PACKAGE = "gtfs-guru"
TIMER = re.compile(r"^\[timing\] (.+): (\d+)ms$")
K1_K2_TIMERS = ("K1-parse", "K2-validate")
K5_K6_TIMERS = ("K5-derived", "K6-analytics")
# The timer of each stage as a whole (the others time steps inside a stage).
STAGE_TIMER = re.compile(r"^K\d-")

# Each child pins itself, then runs one validation and prints one JSON line.
TRAMWISE_CHILD = r"""
import json, os, resource, sys, time
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:int(sys.argv[2])])
import tramwise
os.environ.pop("GTFS_QUIET", None)  # the stage timers print while it is absent
feed = open(sys.argv[1], "rb").read()
start = time.perf_counter()
out = tramwise.validate(feed, int(sys.argv[3]))
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds,
                  "peak_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss,
                  "result_bytes": len(out)}))
"""

GURU_CHILD = r"""
import json, os, resource, sys, time
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:int(sys.argv[2])])
import gtfs_guru
start = time.perf_counter()
result = gtfs_guru.validate(sys.argv[1])
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds,
                  "peak_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss,
                  "errors": result.error_count}))
"""


def guru_python(venv_dir: pathlib.Path) -> tuple[str | None, str]:
    """The interpreter of a venv holding gtfs-guru, installing it when missing; else a reason."""
    python = venv_dir / "bin" / "python"
    probe = [str(python), "-c", "import gtfs_guru"]
    if python.exists() and subprocess.run(probe, capture_output=True).returncode == 0:
        return str(python), ""
    try:
        venv.EnvBuilder(with_pip=True, clear=True).create(venv_dir)
        install = subprocess.run([str(python), "-m", "pip", "install", "--quiet", GURU_PACKAGE],
                                 capture_output=True, text=True, timeout=600)
    except (OSError, subprocess.SubprocessError) as error:
        return None, f"could not set up {venv_dir}: {error}"
    if install.returncode != 0 or subprocess.run(probe, capture_output=True).returncode != 0:
        lines = (install.stderr or install.stdout).strip().splitlines()
        return None, f"pip install {GURU_PACKAGE} failed: {lines[-1] if lines else 'no output'}"
    return str(python), ""


def peer_python(no_guru: bool, venv_dir: pathlib.Path) -> str | None:
    """gtfs-guru's interpreter, or None when skipped or not set up (the reason printed)."""
    guru, why = (None, "skipped (--no-guru)") if no_guru else guru_python(venv_dir)
    if guru is None:
        print(f"gtfs-guru: {why}")
    return guru


def run_child(python: str, code: str, args: list[str], env: dict) -> tuple[dict, dict[str, int]]:
    done = subprocess.run([python, "-c", code, *args], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise RuntimeError(f"child failed ({done.returncode}): {done.stderr.strip()[-2000:]}")
    figures = json.loads(done.stdout.strip().splitlines()[-1])
    timers: dict[str, int] = {}
    for line in done.stderr.splitlines():
        match = TIMER.match(line.strip())
        if match:  # a label timed twice (per file, say) adds up
            timers[match.group(1)] = timers.get(match.group(1), 0) + int(match.group(2))
    return figures, timers


def measure(children: list, feed: pathlib.Path, cpus: int, runs: int, env: dict,
            keep: tuple = ()) -> list[dict]:
    """Runs every (python, code) child `runs` times, alternating, and returns each one's figures.

    A child given as (python, code, feed) runs on that feed instead. The figures named in `keep`
    are passed on from each child's last run.
    """
    seconds = [[] for _ in children]
    peaks = [[] for _ in children]
    timer_runs = [[] for _ in children]
    kept = [{} for _ in children]
    for _ in range(runs):
        for i, (python, code, *own_feed) in enumerate(children):
            target = own_feed[0] if own_feed else feed
            figures, timers = run_child(python, code, [str(target), str(cpus), str(TODAY)], env)
            seconds[i].append(figures["seconds"])
            peaks[i].append(figures["peak_kb"])
            timer_runs[i].append(timers)
            kept[i] = {name: figures[name] for name in keep if name in figures}
    results = []
    for i in range(len(children)):
        labels = list(dict.fromkeys(label for t in timer_runs[i] for label in t))
        medians = {label: statistics.median(t.get(label, 0) for t in timer_runs[i])
                   for label in labels}
        results.append({"seconds": statistics.median(seconds[i]), "low": min(seconds[i]),
                        "high": max(seconds[i]), "peak_mb": max(peaks[i]) / 1024,
                        "timers": medians, **kept[i]})
    return results


def stage_sum(timers: dict, labels) -> float:
    return sum(timers.get(label, 0) for label in labels) / 1000


def prepared_feeds(args) -> list[tuple[str, pathlib.Path]]:
    """(label, archive) of every feed to time, written when missing."""
    if args.tiles:
        source = args.feed or tiled_feed.DEFAULT_FEED
        if not source.exists():
            raise SystemExit(f"feed not found: {source} (the real feeds are in ../shared/feeds)")
        feeds = []
        for copies in args.tiles:
            feed = args.out_dir / f"{source.stem}-x{copies}.zip"
            figures = tiled_feed.ensure(source, copies, feed)
            print(f"feed: {feed} ({copies} copies of {source.name}, "
                  f"{figures['stop_times_rows']:,} stop_times rows, "
                  f"{figures['rows'].get('stops.txt', 0):,} stops, "
                  f"{feed.stat().st_size / 1e6:.1f} MB zipped)")
            feeds.append((f"x{copies}", feed))
        return feeds
    source = args.feed or scaled_feed.DEFAULT_FEED
    if not source.exists():
        raise SystemExit(f"feed not found: {source} (the real feeds are in ../shared/feeds)")
    feed = args.out_dir / f"{source.stem}-{args.rows}.zip"
    figures = scaled_feed.ensure(source, args.rows, feed)
    print(f"feed: {feed} ({figures['rows']:,} stop_times rows, {figures['copies']} copies of "
          f"{source.name}, {feed.stat().st_size / 1e6:.1f} MB zipped)")
    return [(f"{args.rows:,} rows", feed)]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--feed", type=pathlib.Path, default=None,
                        help="the real feed to scale or tile (default tt-nyc-subway, or tl-cdmx "
                             "with --tiles)")
    parser.add_argument("--rows", type=int, default=5_400_000)
    parser.add_argument("--tiles", type=int, nargs="+", help="tile the feed this many times")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpus", type=int, nargs="+", default=[1, 2, 8])
    parser.add_argument("--out-dir", type=pathlib.Path, default=DEFAULT_OUT)
    parser.add_argument("--venv", type=pathlib.Path, default=DEFAULT_VENV)
    parser.add_argument("--no-guru", action="store_true", help="time tramwise alone")
    parser.add_argument("--json", type=pathlib.Path, help="also write the figures here")
    args = parser.parse_args()

    feeds = prepared_feeds(args)
    guru = peer_python(args.no_guru, args.venv)

    env = dict(os.environ)
    available = len(os.sched_getaffinity(0))
    children = [(sys.executable, TRAMWISE_CHILD)] + ([(guru, GURU_CHILD)] if guru else [])
    rows = []
    for label, feed in feeds:
        for cpus in args.cpus:
            cpus = min(cpus, available)
            measured = measure(children, feed, cpus, args.runs, env)
            ours, theirs = measured[0], (measured[1] if guru else None)
            rows.append({"feed": label, "cpus": cpus, "tramwise": ours, "guru": theirs,
                         "k1_k2_seconds": stage_sum(ours["timers"], K1_K2_TIMERS),
                         "k5_k6_seconds": stage_sum(ours["timers"], K5_K6_TIMERS)})

    print(f"\nmedian of {args.runs} runs (lowest-highest); tramwise and gtfs-guru alternate; "
          f"peak = largest ru_maxrss of the child\n")
    print(f"{'feed':>14}  {'cpus':>4}  {'tramwise s':>17}  {'K1+K2 s':>7}  {'K5+K6 s':>7}  "
          f"{'peak MB':>7}  {'guru s':>17}  {'guru MB':>7}  {'time/guru':>9}  {'MB/guru':>7}")
    for row in rows:
        ours, theirs = row["tramwise"], row["guru"]
        spread = f"{ours['seconds']:.2f} ({ours['low']:.2f}-{ours['high']:.2f})"
        guru_cells = (f"{theirs['seconds']:.2f} ({theirs['low']:.2f}-{theirs['high']:.2f})"
                      .rjust(17) + f"  {theirs['peak_mb']:>7.0f}  "
                      f"{ours['seconds'] / theirs['seconds']:>8.2f}x  "
                      f"{ours['peak_mb'] / theirs['peak_mb']:>6.2f}x") if theirs else \
            f"{'-':>17}  {'-':>7}  {'-':>9}  {'-':>7}"
        print(f"{row['feed']:>14}  {row['cpus']:>4}  {spread:>17}  {row['k1_k2_seconds']:>7.2f}  "
              f"{row['k5_k6_seconds']:>7.2f}  {ours['peak_mb']:>7.0f}  {guru_cells}")
    if len(feeds) > 1:
        first, last = feeds[0][0], feeds[-1][0]
        for cpus in dict.fromkeys(row["cpus"] for row in rows):
            small = next(r for r in rows if r["feed"] == first and r["cpus"] == cpus)
            large = next(r for r in rows if r["feed"] == last and r["cpus"] == cpus)
            print(f"\ngrowth from {first} to {last}, {cpus} cpu (median ms):")
            stages = [(label, ms) for label, ms in large["tramwise"]["timers"].items()
                      if STAGE_TIMER.match(label)]
            stages.append(("validate", large["tramwise"]["seconds"] * 1000))
            for label, ms in stages:
                before = (small["tramwise"]["seconds"] * 1000 if label == "validate"
                          else small["tramwise"]["timers"].get(label, 0))
                ratio = f"{ms / before:>6.1f}x" if before else f"{'-':>7}"
                print(f"  {label:<40} {before:>8.0f} {ms:>8.0f} {ratio}")
    for row in rows:
        print(f"\ntimers, {row['feed']}, {row['cpus']} cpu (median ms):")
        for label, ms in row["tramwise"]["timers"].items():
            print(f"  {label:<40} {ms:>8.0f}")
    if args.json:
        args.json.write_text(json.dumps({"runs": args.runs, "rows": rows}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
