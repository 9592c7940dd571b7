"""trips, shapes and calendar_dates read again from the archive, record by record."""
import zipfile

import pytest

from conftest import make_feed, sample_files, validate_json

# Beyond what the archive stage reads of a large file's head (16 MiB and one
# more 64 KiB chunk), so that only the per-file stage meets the entry's end.
PAST_HEAD_READ = 17 * 1024 * 1024


def notices_of(result, file):
    return [n for n in result["notices"] if n["file"] == file]


def test_streamed_files_below_a_folder_with_blank_lines_and_row_counts():
    files = sample_files()
    files["shapes.txt"] = ("shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\r\n\r\n"
                           "SH1,1,1,1\r\n\r\n\r\nSH1,1,1,1\r\n")
    files["calendar_dates.txt"] = "service_id,date,exception_type\n\nWKDY,20250101,2\n\n"
    result = validate_json(make_feed(files, folder="gtfs"), lang="tr")["Ok"]
    # Blank lines take no record number.
    [shp008] = [n for n in notices_of(result, "shapes.txt") if n["rule_id"] == "SHP_008"]
    assert shp008["line"] == 3
    assert not [n for n in result["notices"] if n["rule_id"] == "ARC_009"]
    rows = {s["name"]: s["rows"] for s in result["metrics"]["file_stats"]}
    assert rows["shapes.txt"] == 2
    assert rows["calendar_dates.txt"] == 1
    assert rows["trips.txt"] == len(files["trips.txt"].strip().splitlines()) - 1


# Per large file: text to add and a last row whose long cell ends past the
# archive stage's head read.
LONG_ROWS = {
    "trips.txt": ("", "T1,WKDY,LONG,{},0\n"),
    "stop_times.txt": ("", "T1-WD-0700-OUT,07:00:00,07:00:00,S1,9,{}\n"),
    "shapes.txt": ("shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\nSH1,1,1,1\n",
                   "SH{},1,1,2\n"),
    "calendar_dates.txt": ("service_id,date,exception_type\nWKDY,20250101,2\n",
                           "W{},20250102,2\n"),
}


@pytest.mark.parametrize("name", sorted(LONG_ROWS))
def test_a_read_error_in_a_streamed_file_makes_the_run_partial(name):
    files = sample_files()
    start, long_row = LONG_ROWS[name]
    files[name] = files.get(name, start) + long_row.format("x" * PAST_HEAD_READ)
    feed = bytearray(make_feed(files, compression={name: zipfile.ZIP_STORED}))
    # Spoil one byte near the end of the stored data: the CRC-32 check fails
    # only once the whole entry has been read.
    at = feed.rfind(b"x" * 64)
    feed[at] = ord("y")
    result = validate_json(bytes(feed), lang="tr")["Ok"]

    assert result["validation_status"] == "PARTIAL"
    assert result["partial"]["unavailable_files"] == [name]
    [arc009] = [n for n in notices_of(result, name) if n["rule_id"] == "ARC_009"]
    assert arc009["message"].startswith(f"'{name}' ZIP girdisi okunamadı: CRC-32 mismatch")
    assert arc009["entity_id"] == name
    # The file is not called empty.
    assert not [n for n in result["notices"] if n["rule_id"] == "ARC_035"]


def test_rows_read_before_a_read_error_stand():
    files = sample_files()
    trips = files["trips.txt"]
    files["trips.txt"] = trips + LONG_ROWS["trips.txt"][1].format("x" * PAST_HEAD_READ)
    feed = bytearray(make_feed(files, compression={"trips.txt": zipfile.ZIP_STORED}))
    feed[feed.rfind(b"x" * 64)] = ord("y")
    result = validate_json(bytes(feed))["Ok"]
    # The CRC-32 check fails at the entry's end, after the last record.
    rows = {s["name"]: s["rows"] for s in result["metrics"]["file_stats"]}
    assert rows["trips.txt"] == len(trips.strip().splitlines())


def test_an_intact_large_trips_file_reads_whole():
    files = sample_files()
    files["trips.txt"] += "T1,WKDY,LONG," + "x" * PAST_HEAD_READ + ",0\n"
    result = validate_json(make_feed(files, compression={"trips.txt": zipfile.ZIP_STORED}))["Ok"]
    assert "partial" not in result
    rows = {s["name"]: s["rows"] for s in result["metrics"]["file_stats"]}
    assert rows["trips.txt"] == len(sample_files()["trips.txt"].strip().splitlines())


# A file of one repeated row, deflated well past 100:1, then one row of
# random text that keeps the archive's ratio below 100:1 over the head the
# archive stage reads: only the per-file stage passes the ratio cap.
def ratio_bomb(header, row):
    import base64
    import random
    tail = base64.b64encode(random.Random(7).randbytes(240_000)).decode()
    return header + row * (32_000_000 // len(row)) + tail + "\n"


RATIO_BOMBS = {
    "trips.txt": ("route_id,service_id,trip_id\n", "R1,WKDY,T1\n"),
    "stop_times.txt": ("trip_id,arrival_time,departure_time,stop_id,stop_sequence\n",
                       "T1,08:00:00,08:00:00,S1,1\n"),
    "calendar_dates.txt": ("service_id,date,exception_type\n", "WKDY,20250101,1\n"),
}


@pytest.mark.parametrize("name", sorted(RATIO_BOMBS))
def test_a_guard_trip_says_which_limit_tripped(name):
    files = sample_files()
    files[name] = ratio_bomb(*RATIO_BOMBS[name])
    feed = make_feed(files)
    result = validate_json(feed)["Ok"]
    assert result["partial"]["unavailable_files"] == [name]
    [arc009] = [n for n in notices_of(result, name) if n["rule_id"] == "ARC_009"]
    reason = arc009["observed_value"]
    assert reason.startswith("decompression guard tripped: sıkıştırma oranı 100:1 sınırını aştı "
                             "(açılmış ")
    assert arc009["message"] == f"'{name}' could not be read from the ZIP archive: {reason}."
    assert "no data rows" not in arc009["message"]
    turkish = validate_json(feed, lang="tr")["Ok"]
    [arc009] = [n for n in notices_of(turkish, name) if n["rule_id"] == "ARC_009"]
    assert arc009["message"] == f"'{name}' ZIP girdisi okunamadı: {reason}."


@pytest.mark.parametrize("name,content", [
    ("calendar_dates.txt", '"service_id","date","exception_type"\n"WKDY","20250429","2"\n'),
    ("trips.txt", '"route_id","service_id","trip_id"\n"R1","WKDY","T9"\n'),
    ("shapes.txt", '"shape_id","shape_pt_lat","shape_pt_lon","shape_pt_sequence"\n'
                   '"SH1","1","1","1"\n"SH1","1.1","1","2"\n'),
])
def test_a_quoted_header_after_a_byte_order_mark_breaks_no_csv_rule(name, content):
    for text in (content, "\ufeff" + content):
        files = sample_files()
        files[name] = text
        result = validate_json(make_feed(files))["Ok"]
        assert not [n for n in notices_of(result, name) if n["rule_id"] == "ARC_033"], text
    # A real violation in a data row is still found, at its own line.
    files[name] = "\ufeff" + content + 'x"y' + "," * content.splitlines()[0].count(",") + "\n"
    result = validate_json(make_feed(files))["Ok"]
    [arc033] = [n for n in notices_of(result, name) if n["rule_id"] == "ARC_033"]
    assert arc033["line"] == len(content.splitlines()) + 1
