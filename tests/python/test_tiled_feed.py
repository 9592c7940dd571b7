"""bench/tiled_feed.py: every reference stays inside its copy, the files and rows kept once
are kept once, and the copies sit in separate latitude bands."""
import csv
import io
import sys
import zipfile

from conftest import SOURCE_DIR, make_feed, sample_files, validate_json

sys.path.insert(0, str(SOURCE_DIR / "bench"))
import tiled_feed  # noqa: E402

COPIES = 3

# The sample feed with transfers, fares v1 and v2, levels and pathways, and translations
# keyed by record and by value, all referring to its stops, routes, trips and services.
EXTRA = {
    "transfers.txt": "from_stop_id,to_stop_id,from_trip_id,to_trip_id,transfer_type,min_transfer_time\n"
                     "HARB,MRKT,T1-WD-0700-OUT,T1-WD-0730-IN,2,120\n",
    "fare_attributes.txt": "fare_id,price,currency_type,payment_method,transfers,agency_id\nF1,1.50,EUR,0,0,KBT\n",
    "fare_rules.txt": "fare_id,route_id\nF1,T1\n",
    "areas.txt": "area_id,area_name\nA1,Centre\n",
    "stop_areas.txt": "area_id,stop_id\nA1,HARB\nA1,MRKT\n",
    "fare_products.txt": "fare_product_id,fare_product_name,amount,currency\nP1,Single,1.50,EUR\n",
    "fare_leg_rules.txt": "leg_group_id,from_area_id,to_area_id,fare_product_id\nG1,A1,A1,P1\n",
    "levels.txt": "level_id,level_index\nL0,0\n",
    "pathways.txt": "pathway_id,from_stop_id,to_stop_id,pathway_mode,is_bidirectional\nW1,HARB,MRKT,1,1\n",
    "translations.txt": "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
                        "stops,stop_name,tr,Liman Meydanı,HARB,,\n"
                        "stop_times,stop_headsign,tr,Tepe,T1-WD-0700-OUT,1,\n"
                        "routes,route_long_name,tr,Liman - Tepe,,,Harbour - Lighthouse Hill\n",
}


def rows(archive, name):
    with zipfile.ZipFile(archive) as z:
        return list(csv.DictReader(io.StringIO(z.read(name).decode("utf-8-sig"))))


def grave_rules(feed_bytes):
    notices = validate_json(feed_bytes)["Ok"]["notices"]
    return sorted({n["rule_id"] for n in notices if n["severity"] in ("CRITICAL", "HIGH")})


def test_tiles_keep_references_inside_each_copy(tmp_path):
    files = {**sample_files(), **EXTRA}
    source, tiled = tmp_path / "feed.zip", tmp_path / "tiled.zip"
    source.write_bytes(make_feed(files))
    tiled_feed.build(source, COPIES, tiled)

    # No broken reference or repeated key appears that the feed itself does not have.
    assert grave_rules(tiled.read_bytes()) == grave_rules(source.read_bytes())

    for name in files:
        expected = len(rows(source, name)) * (1 if name == "feed_info.txt" else COPIES)
        if name == "translations.txt":  # the row keyed by value applies feed-wide: once
            expected -= COPIES - 1
        assert len(rows(tiled, name)) == expected, name
    stops = rows(tiled, "stops.txt")
    assert [s["stop_id"] for s in stops[:2]] == ["t0-HARB", "t0-MRKT"]
    translations = rows(tiled, "translations.txt")
    assert [(t["record_id"], t["record_sub_id"]) for t in translations if t["table_name"] == "stop_times"] == \
        [(f"t{k}-T1-WD-0700-OUT", "1") for k in range(COPIES)]
    # Each copy's latitudes lie in a band of their own.
    bands = [[float(s["stop_lat"]) for s in stops if s["stop_id"].startswith(f"t{k}-")] for k in range(COPIES)]
    for upper, lower in zip(bands, bands[1:]):
        assert min(upper) > max(lower)
