"""stop_times.txt through validate: the parallel parse gives the same result
on one processor as on all of them, line ends of every kind, and an entry that
cannot be read to its end."""
import json
import os
import random
import zipfile

import pytest

from conftest import make_feed, run_python, sample_files, validate_json

HEADER = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,shape_dist_traveled,timepoint\n"


def big_stop_times(min_bytes):
    """Interleaved trips with order faults, duplicates, shrinking distances,
    times written after midnight and records without trip id."""
    rng = random.Random(20250601)
    lines = [HEADER]
    size = len(HEADER)
    while size < min_bytes:
        trip = f"T{rng.randrange(4000)}" if rng.randrange(50) else ""
        hour = rng.choice(["07", "23", "00", "7"])
        line = (f"{trip},{hour}:{rng.randrange(60):02}:00,{hour}:30:00,S{rng.randrange(700)},"
                f"{rng.randrange(40)},{rng.randrange(100)},{rng.choice(['', '0', '1'])}\n")
        if rng.randrange(5000) == 0:
            line = "\n" if rng.randrange(2) else '"quoted\nbreak",x\n'
        lines.append(line)
        size += len(line)
    return "".join(lines)


def validate_pinned(feed_path, one_cpu):
    code = (
        "import os, sys, tramwise\n"
        f"if {one_cpu!r}:\n"
        "    os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})\n"
        f"feed = open({str(feed_path)!r}, 'rb').read()\n"
        "sys.stdout.write(tramwise.validate(feed, 20250601, '{}', True, 'en'))\n"
    )
    proc = run_python(code)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="needs two processors")
def test_one_processor_and_all_processors_give_the_same_json(tmp_path):
    files = sample_files()
    files["stop_times.txt"] = big_stop_times(6 * 1024 * 1024)  # above the 4 MiB threshold
    path = tmp_path / "feed.zip"
    path.write_bytes(make_feed(files))
    one = validate_pinned(path, True)
    many = validate_pinned(path, False)
    assert one == many
    notices = json.loads(one)["Ok"]["notices"]
    rules = {n["rule_id"] for n in notices if n["file"] == "stop_times.txt"}
    assert {"STM_036", "STM_046", "STM_048"} <= rules


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"])
def test_every_line_end_reads_the_same_rows(newline):
    files = sample_files()
    text = files["stop_times.txt"]
    rows = text.count("\n") - 1
    files["stop_times.txt"] = text.replace("\n", newline)
    result = validate_json(make_feed(files))["Ok"]
    stats = {s["name"]: s["rows"] for s in result["metrics"]["file_stats"]}
    assert stats["stop_times.txt"] == rows
    assert not [n for n in result["notices"] if n["file"] == "stop_times.txt"
                and n["rule_id"] in ("ARC_035", "ARC_034", "ARC_012")]


def test_an_entry_that_fails_its_checksum_is_unavailable_not_empty():
    # Archive intake reads the first 16 MiB only; the fault lies beyond them.
    rows = "".join(f"T{i // 20},07:00:00,07:00:00,S{i % 50},{i % 20}\n" for i in range(560_000))
    files = sample_files()
    files["stop_times.txt"] = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n" + rows
    feed = bytearray(make_feed(files, compression={"stop_times.txt": zipfile.ZIP_STORED}))
    last_row = rows.rstrip("\n").rsplit("\n", 1)[1].encode()
    at = bytes(feed).rfind(last_row)
    assert at > 17_000_000
    feed[at + len(last_row) - 1] ^= 0x01  # a digit of the last stop_sequence
    result = validate_json(bytes(feed), lang="tr")["Ok"]
    found = [n for n in result["notices"]
             if n["file"] == "stop_times.txt" and n["id"].startswith("k2/")]
    assert [n["rule_id"] for n in found] == ["ARC_009"]
    assert found[0]["message"].startswith("'stop_times.txt' ZIP girdisi okunamadı: ")
    assert result["validation_status"] == "PARTIAL"
    assert "stop_times.txt" in result["partial"]["unavailable_files"]
