"""stop_times.txt, shapes.txt and trips.txt start to be read while the archive
is still being read: the result must be the one of a read started from the
files the archive stage ends with, with one processor and with all."""
import json
import zipfile

from conftest import make_feed, sample_files, validate_on_one_and_all_cpus


def phone_booking_feed():
    """A phone booking without its rule is a finding only when booking_rules.txt
    has records, which the early read of stop_times.txt cannot know yet."""
    files = sample_files()
    header, *rows = files["stop_times.txt"].strip().splitlines()
    rows = [row + (",2" if n == 0 else ",0") for n, row in enumerate(rows)]
    files["stop_times.txt"] = "\n".join([header + ",pickup_type", *rows]) + "\n"
    files["booking_rules.txt"] = "booking_rule_id,booking_type\nBR1,0\n"
    return make_feed(files)


def twice_stored_stop_times_feed():
    """Two stop_times.txt entries whose headers differ: the later one's header
    is the one the per-file stage reads with, whichever head is read first."""
    files = sample_files()
    text = files.pop("stop_times.txt")
    header, *rows = text.strip().splitlines()
    renamed = header.replace("stop_sequence", "sequence") + "\n" + "\n".join(rows) + "\n"
    entries = [(zipfile.ZipInfo("stop_times.txt", date_time=(2025, 1, 1, 0, 0, 0)), text),
               (zipfile.ZipInfo("stop_times.txt", date_time=(2025, 1, 1, 0, 0, 0)), renamed)]
    return make_feed(files, raw_entries=entries)


def test_booking_rules_known_only_after_the_archive_is_read(tmp_path):
    path = tmp_path / "feed.zip"
    path.write_bytes(phone_booking_feed())
    notices = json.loads(validate_on_one_and_all_cpus(path))["Ok"]["notices"]
    assert [n["field"] for n in notices if n["rule_id"] == "STM_059"] == ["pickup_booking_rule_id"]


def test_file_stored_twice_reads_the_same_every_time(tmp_path):
    path = tmp_path / "feed.zip"
    path.write_bytes(twice_stored_stop_times_feed())
    first = validate_on_one_and_all_cpus(path)
    notices = json.loads(first)["Ok"]["notices"]
    assert ("ARC_025", "stop_sequence") in [(n["rule_id"], n["field"]) for n in notices]
    for _ in range(3):
        assert validate_on_one_and_all_cpus(path) == first
