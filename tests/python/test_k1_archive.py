"""The archive stage seen through validate: fatal results of broken archives,
of failed reads and of the decompression guard, and layout findings."""
import re
import struct

import pytest

from conftest import make_feed, run_python, sample_files, validate_json

DEEP_LAYOUT = "GTFS .txt dosyaları birden fazla/derin alt dizinde bulundu; kök keşfi güvenli değil"


def fatal(feed):
    outcome = validate_json(feed, lang="tr")
    assert list(outcome) == ["Fatal"], outcome
    return outcome["Fatal"]


def eocd_offset(feed):
    return feed.rindex(b"PK\x05\x06")


def central_entry(feed, name):
    """Offset of the central-directory entry of name."""
    eocd = eocd_offset(feed)
    (count,) = struct.unpack_from("<H", feed, eocd + 10)
    (at,) = struct.unpack_from("<I", feed, eocd + 16)
    for _ in range(count):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", feed, at + 28)
        if feed[at + 46:at + 46 + name_len] == name.encode():
            return at
        at += 46 + name_len + extra_len + comment_len
    raise KeyError(name)


def test_unreadable_archive_ends_the_run_with_the_diagnosis():
    assert fatal(b"PK\x03\x04 not really") == {
        "code": "ZipUnreadable",
        "message": "ZIP arşivi açılamadı: end of central directory record not found",
        "params": {"detail": "end of central directory record not found", "variant": "archive"}}

    feed = bytearray(make_feed(sample_files()))
    eocd = eocd_offset(feed)
    feed[eocd + 16:eocd + 20] = struct.pack("<I", len(feed) + 10)  # directory beyond the end
    result = fatal(bytes(feed))
    assert result["params"]["variant"] == "archive.cd_signature"
    assert result["params"]["cd_offset"] == str(len(feed) + 10)
    assert result["params"]["eocd"] == str(eocd)
    assert result["message"].startswith(
        f"ZIP arşivi açılamadı: merkez dizin {len(feed) + 10}. bayta işaret ediyor ama orada "
        f"merkez dizin imzası yok (EOCD {eocd}. baytta okunabildi). Kütüphane hatası: ")


@pytest.mark.parametrize("name", ["stops.txt", "stop_times.txt", "trips.txt"])
def test_crc_mismatch_is_fatal_also_for_a_large_file_read_to_its_end(name):
    feed = bytearray(make_feed(sample_files()))
    at = central_entry(bytes(feed), name) + 16
    feed[at] ^= 1
    result = fatal(bytes(feed))
    assert result["code"] == "ZipUnreadable"
    assert result["params"]["variant"] == "entry_read"
    assert result["params"]["file"] == name
    assert result["message"] == f"'{name}' okunamadı: {result['params']['detail']}"


def test_text_file_in_a_folder_beside_a_root_feed():
    feed = make_feed(sample_files(), raw_entries=[("docs/notes.txt", "x\n"), ("docs/a.md", "x")])
    result = validate_json(feed, lang="tr")["Ok"]
    assert result["validation_status"] == "PARTIAL"
    assert result["partial"]["root_structural_errors"] == [DEEP_LAYOUT]
    moved = [n for n in result["notices"] if n["rule_id"] == "ARC_024"]
    assert [(n["file"], n["observed_value"]) for n in moved] == [("docs/notes.txt",
                                                                   "docs/notes.txt")]

    # Other files in folders do not count.
    feed = make_feed(sample_files(), raw_entries=[("docs/a.md", "x"), ("__MACOSX/._x.txt", "x")])
    assert validate_json(feed)["Ok"]["validation_status"] == "COMPLETE"


@pytest.mark.parametrize("name", ["stop_times.txt", "notes.txt"])
def test_compression_ratio_guard_covers_head_reads_and_whole_reads(name):
    files = sample_files()
    files[name] = "trip_id,stop_sequence\n" + "x" * (17 * 1024 * 1024)
    result = fatal(make_feed(files))
    params = result["params"]
    assert result["code"] == "DecompressionLimit"
    assert (params["variant"], params["file"], params["cap"]) == ("ratio", name, "100")
    assert 16 * 1024 * 1024 < int(params["decompressed"]) <= 17 * 1024 * 1024
    assert result["message"] == (
        f"'{name}' sıkıştırma koruması sınırını aştı: sıkıştırma oranı 100:1 sınırını aştı "
        f"(açılmış {params['decompressed']}, sıkıştırılmış {params['compressed']} bayt)")

    # Stored, the same bytes have a ratio of 1 and pass.
    assert "Ok" in validate_json(make_feed(files, compression={name: 0}))


def test_file_timers_follow_the_entry_order():
    # The entries are read side by side, the largest first; their timer lines
    # are written in archive order all the same.
    names = ["zz_notes.txt", *sample_files()]
    code = (
        "import os, tramwise\n"
        "from conftest import make_feed, sample_files\n"
        "files = {'zz_notes.txt': 'a,b\\n1,2\\n', **sample_files()}\n"
        "files['stops.txt'] = 'stop_id,stop_name\\n' + ''.join(\n"
        "    f's{i},Stop {i}\\n' for i in range(50_000))\n"
        "os.environ.pop('GTFS_QUIET')  # the import set it\n"
        "tramwise.validate(make_feed(files), 20250601)\n"
    )
    proc = run_python(code, env_remove=("GTFS_QUIET",))
    assert proc.returncode == 0, proc.stderr
    labels = re.findall(r"^\[timing\] (K1::\w+::\S+): \d+ms$", proc.stderr, re.MULTILINE)
    expected = []
    for name in names:
        expected.append(f"K1::decompress::{name}")
        if name != "zz_notes.txt":  # a custom file is not tokenized
            expected.append(f"K1::tokenize::{name}")
    assert labels == expected
