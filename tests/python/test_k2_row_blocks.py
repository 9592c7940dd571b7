"""Large tables are checked in blocks of rows side by side: the findings, their
numbers and the summaries that gather rows across blocks must read as one pass
over the file, with one processor and with all."""
import json
import os

import pytest

from conftest import make_feed, sample_files, validate_on_one_and_all_cpus

ROWS = 40_000  # several blocks of at least 8,192 rows, and of 16,384 for the cells


def stops_rows(missing_codes):
    """Stops with a stop_code repeated across the file, `missing_codes` stops
    without a code spread over it, quoted names and a few bad latitudes."""
    spread = ROWS // max(missing_codes, 1)
    rows = []
    for i in range(ROWS):
        code = "" if missing_codes and i % spread == spread - 1 else f"C{i}"
        if i in (3, ROWS // 2, ROWS - 2):
            code = "SHARED"
        lat = "91.5" if i % 9_000 == 11 else f"38.{i:05}"
        name = f'"Stop ""{i}"""' if i % 7 == 0 else f"Stop {i}"  # unquoted apart from the text
        rows.append(f"G{i},{code},{name},{lat},27.{i:05},Z1")
    return rows


def with_stops(missing_codes):
    files = sample_files()
    header, *sample = files["stops.txt"].strip().splitlines()
    columns = header.split(",")
    sample_rows = [dict(zip(columns, line.split(","))) for line in sample]
    out = ["stop_id,stop_code,stop_name,stop_lat,stop_lon,zone_id"]
    out += [f"{r['stop_id']},K{n},{r.get('stop_name', '')},{r['stop_lat']},{r['stop_lon']},Z1"
            for n, r in enumerate(sample_rows)]
    out += stops_rows(missing_codes)
    files["stops.txt"] = "\n".join(out) + "\n"
    return files


def with_table(name, header, row):
    files = sample_files()
    files[name] = header + "\n" + "".join(row(i) + "\n" for i in range(ROWS))
    return files


CASES = {
    "stops, codes missing one by one": (with_stops(30), "stops.txt"),
    "stops, codes missing in a summary": (with_stops(90), "stops.txt"),
    "pathways": (with_table(
        "pathways.txt", "pathway_id,from_stop_id,to_stop_id,pathway_mode,is_bidirectional,length,"
                        "stair_count",
        lambda i: f"P{i},A{i},B{i},{1 + i % 3},{i % 2},{'' if i % 7 else '-1'},"
                  f"{'' if i % 5 else '3'}"), "pathways.txt"),
    "transfers": (with_table(
        "transfers.txt", "from_stop_id,to_stop_id,transfer_type,min_transfer_time",
        lambda i: f"A{i},B{i},{i % 6},{'' if i % 4 else 'x'}"), "transfers.txt"),
    "translations": (with_table(
        "translations.txt", "table_name,field_name,language,translation,record_id,field_value",
        lambda i: f"stops,{'stop_name' if i % 3 else 'stop_lat'},en,T{i},"
                  f"{'' if i % 11 == 0 else f'S{i}'},{'V' if i % 13 == 0 else ''}"),
        "translations.txt"),
    "routes": (with_table(
        "routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type,route_color",
        lambda i: f"R{i},,{i % 97},Line {i % 89},{3 if i % 17 else 99},{'FF0000' if i % 5 else 'red'}"),
        "routes.txt"),
    "fare_transfer_rules": (with_table(
        "fare_transfer_rules.txt", "from_leg_group_id,to_leg_group_id,transfer_count,"
                                   "duration_limit,duration_limit_type,fare_transfer_type",
        lambda i: f"L{i},L{i + 1},{'-1' if i % 3 else 'x'},{'' if i % 7 else '60'},"
                  f"{i % 5},{i % 4}"), "fare_transfer_rules.txt"),
    "fare_leg_rules": (with_table(
        "fare_leg_rules.txt", "leg_group_id,fare_product_id,rule_priority",
        lambda i: f"L{i},F1,{'-2' if i % 1000 == 5 else i % 3}"), "fare_leg_rules.txt"),
}


@pytest.mark.parametrize("files, file_name", CASES.values(), ids=CASES.keys())
def test_blocks_of_rows_read_as_one_pass(tmp_path, files, file_name):
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("needs two processors")
    path = tmp_path / "feed.zip"
    path.write_bytes(make_feed(files))
    notices = json.loads(validate_on_one_and_all_cpus(path))["Ok"]["notices"]
    found = [n for n in notices if n["id"].startswith("k2/") and n["file"] == file_name]
    assert found, "the case must make findings of the file"
    ids = [n["id"] for n in found]
    assert len(ids) == len(set(ids))


@pytest.mark.parametrize("missing, held", [(30, ["1"] * 30), (90, ["90"])])
def test_held_back_findings_gather_rows_of_every_block(tmp_path, missing, held):
    """Up to 50 stops without a code are reported one by one, more in one
    summary; a repeated code names the first stop that has it."""
    path = tmp_path / "feed.zip"
    path.write_bytes(make_feed(with_stops(missing)))
    notices = json.loads(validate_on_one_and_all_cpus(path, ", lang='tr'"))["Ok"]["notices"]
    stops = [n for n in notices if n["id"].startswith("k2/") and n["file"] == "stops.txt"]
    codes = [n for n in stops if n["rule_id"] == "STP_022"]
    assert [n["details"]["affected_stops"] for n in codes] == held
    shared = [n for n in stops if n["rule_id"] == "STP_039" and n["observed_value"] == "SHARED"]
    assert len(shared) == 2 and all("'G3'" in n["message"] for n in shared)
