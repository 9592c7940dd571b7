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

ROOT = pathlib.Path(__file__).resolve().parents[1]
DEFAULT_VENV = ROOT / "bench" / ".venv-guru"
DEFAULT_OUT = pathlib.Path("/tmp") / "tramwise-bench"
TODAY = 20250601
GURU_PACKAGE = "gtfs-guru"
TIMER = re.compile(r"^\[timing\] (.+): (\d+)ms$")
K1_K2_TIMERS = ("K1-parse", "K2-validate")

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


def measure(python: str, code: str, feed: pathlib.Path, cpus: int, runs: int, env: dict) -> dict:
    seconds, peaks, timer_runs = [], [], []
    for _ in range(runs):
        figures, timers = run_child(python, code, [str(feed), str(cpus), str(TODAY)], env)
        seconds.append(figures["seconds"])
        peaks.append(figures["peak_kb"])
        timer_runs.append(timers)
    labels = list(dict.fromkeys(label for t in timer_runs for label in t))
    medians = {label: statistics.median(t.get(label, 0) for t in timer_runs) for label in labels}
    return {"seconds": statistics.median(seconds), "peak_mb": max(peaks) / 1024,
            "timers": medians}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--feed", type=pathlib.Path, default=scaled_feed.DEFAULT_FEED)
    parser.add_argument("--rows", type=int, default=5_400_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpus", type=int, nargs="+", default=[1, 2, 8])
    parser.add_argument("--out-dir", type=pathlib.Path, default=DEFAULT_OUT)
    parser.add_argument("--venv", type=pathlib.Path, default=DEFAULT_VENV)
    parser.add_argument("--no-guru", action="store_true", help="time tramwise alone")
    parser.add_argument("--json", type=pathlib.Path, help="also write the figures here")
    args = parser.parse_args()

    if not args.feed.exists():
        print(f"feed not found: {args.feed} (the real feeds are in ../shared/feeds)")
        return 1
    feed = args.out_dir / f"{args.feed.stem}-{args.rows}.zip"
    figures = scaled_feed.ensure(args.feed, args.rows, feed)
    print(f"feed: {feed} ({figures['rows']:,} stop_times rows, {figures['copies']} copies of "
          f"{args.feed.name}, {feed.stat().st_size / 1e6:.1f} MB zipped)")

    guru, why = (None, "skipped (--no-guru)") if args.no_guru else guru_python(args.venv)
    if guru is None:
        print(f"gtfs-guru: {why}")

    env = dict(os.environ)
    available = len(os.sched_getaffinity(0))
    rows, table = [], []
    for cpus in args.cpus:
        cpus = min(cpus, available)
        ours = measure(sys.executable, TRAMWISE_CHILD, feed, cpus, args.runs, env)
        theirs = measure(guru, GURU_CHILD, feed, cpus, args.runs, env) if guru else None
        k1_k2 = sum(ours["timers"].get(label, 0) for label in K1_K2_TIMERS) / 1000
        rows.append({"cpus": cpus, "tramwise": ours, "k1_k2_seconds": k1_k2, "guru": theirs})
        table.append((cpus, ours, k1_k2, theirs))

    print(f"\nmedian of {args.runs} runs; peak = largest ru_maxrss of the child\n")
    print(f"{'cpus':>4}  {'tramwise s':>10}  {'K1+K2 s':>8}  {'peak MB':>8}  "
          f"{'guru s':>7}  {'guru MB':>8}  {'guru/tramwise':>13}")
    for cpus, ours, k1_k2, theirs in table:
        guru_cells = (f"{theirs['seconds']:>7.2f}  {theirs['peak_mb']:>8.0f}  "
                      f"{theirs['seconds'] / ours['seconds']:>12.1f}x") if theirs else \
            f"{'-':>7}  {'-':>8}  {'-':>13}"
        print(f"{cpus:>4}  {ours['seconds']:>10.2f}  {k1_k2:>8.2f}  {ours['peak_mb']:>8.0f}  "
              f"{guru_cells}")
    for cpus, ours, _, _ in table:
        print(f"\ntimers, {cpus} cpu (median ms):")
        for label, ms in ours["timers"].items():
            print(f"  {label:<40} {ms:>8.0f}")
    if args.json:
        args.json.write_text(json.dumps({"feed": figures, "runs": args.runs, "rows": rows},
                                        indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
