"""Writes the output of validate for every real feed and the sample feed, or compares two such sets.

    python tools/feed_outputs.py write OUT_DIR [--cpus N]
    python tools/feed_outputs.py compare DIR_A DIR_B

`write` imports the tramwise module found on PYTHONPATH (for example build/python) and stores one
file per feed and variant (default settings in English, Turkish with the name index, service day
from midnight in Japanese). `--cpus N` pins the process to its first N processors first, so a run
with one CPU and one with all can be compared byte for byte. `compare` lists every file that
differs or is missing on one side and exits with status 1 when there is any.
"""
import argparse
import io
import os
import pathlib
import sys
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
FEEDS_DIR = pathlib.Path(os.environ.get("TRAMWISE_FEEDS_DIR", ROOT.parent / "shared" / "feeds"))
SAMPLE_DIR = ROOT / "examples" / "sample_feed"
REFERENCE_DATE = 20250601

# (name, keyword arguments of validate)
VARIANTS = (
    ("en", dict(lang="en")),
    ("tr-index", dict(lang="tr", include_name_index=True)),
    ("ja-midnight", dict(lang="ja", config_json='{"service_day_start_hour": 0}')),
)


def feeds():
    if FEEDS_DIR.is_dir():
        for path in sorted(FEEDS_DIR.glob("*.zip")):
            yield path.stem, path.read_bytes()
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(SAMPLE_DIR.glob("*.txt")):
            archive.write(path, path.name)
    yield "sample_feed", buffer.getvalue()


def write(out_dir: pathlib.Path, cpus: int | None) -> None:
    if cpus:
        os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:cpus])
    import tramwise

    out_dir.mkdir(parents=True, exist_ok=True)
    for name, data in feeds():
        for variant, kwargs in VARIANTS:
            try:
                text = tramwise.validate(data, REFERENCE_DATE, **kwargs)
            except BaseException as error:  # the module's InternalError included
                text = f"EXCEPTION {type(error).__name__}: {error}"
            (out_dir / f"{name}.{variant}.json").write_text(text, encoding="utf-8")


def compare(a: pathlib.Path, b: pathlib.Path) -> int:
    names = sorted({p.name for p in a.iterdir()} | {p.name for p in b.iterdir()})
    differing = 0
    for name in names:
        pa, pb = a / name, b / name
        if not pa.exists() or not pb.exists():
            print(f"only in {'b' if not pa.exists() else 'a'}: {name}")
            differing += 1
        elif pa.read_bytes() != pb.read_bytes():
            print(f"differs: {name}")
            differing += 1
    print(f"{len(names) - differing} of {len(names)} identical")
    return 1 if differing else 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    w = sub.add_parser("write")
    w.add_argument("out_dir", type=pathlib.Path)
    w.add_argument("--cpus", type=int)
    c = sub.add_parser("compare")
    c.add_argument("a", type=pathlib.Path)
    c.add_argument("b", type=pathlib.Path)
    args = parser.parse_args()
    if args.command == "write":
        write(args.out_dir, args.cpus)
        return 0
    return compare(args.a, args.b)


if __name__ == "__main__":
    sys.exit(main())
