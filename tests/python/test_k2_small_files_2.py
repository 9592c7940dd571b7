"""translations, fares v2 and flexible-area files through tramwise.validate."""
from conftest import k2_findings

TRANSLATIONS_HEADER = "table_name,field_name,language,translation,record_id,record_sub_id"


def test_reading_language_makes_the_feed_gtfs_jp_for_the_strict_profile():
    def translations(reading_language):
        return "\n".join([
            TRANSLATIONS_HEADER,
            f"routes,route_long_name,{reading_language},ハーバー,T1,",
            "routes,route_long_name,en,Harbour,T1, NONE ",
        ]) + "\n"

    strict = {"gtfs_jp_profile": "v4"}
    sub_id_finding = ("TRN_014", 3, "record_sub_id", " NONE ", "T1")
    # "ja-HRKT " marks the feed as GTFS-JP: with profile v4 "none" is no excuse.
    assert sub_id_finding in k2_findings({"translations.txt": translations("ja-HRKT ")},
                                         "translations.txt", strict)
    assert sub_id_finding not in k2_findings({"translations.txt": translations("ja")},
                                             "translations.txt", strict)
    assert sub_id_finding not in k2_findings({"translations.txt": translations("ja-Hrkt")},
                                             "translations.txt", {"gtfs_jp_profile": "v3"})


def test_fare_findings_carry_record_numbers():
    # A blank line is no record; a repeated header is a record that the archive
    # stage drops, so the rows after it keep their record numbers.
    rider_categories = ("rider_category_id,rider_category_name,min_age,max_age\n"
                        "\n"
                        "RC1,Senior,65,12\n")
    fare_media = ("fare_media_id,fare_media_type,fare_media_name\n"
                  "M1,4,\n")
    fare_products = "\n".join([
        "fare_product_id,amount,currency",
        "P1,1.5,EUR",
        "fare_product_id,amount,currency",
        "P2,inf,XAU",
        "P3,2,EUR",
    ]) + "\n"
    files = {"rider_categories.txt": rider_categories, "fare_media.txt": fare_media,
             "fare_products.txt": fare_products}
    assert k2_findings(files, "rider_categories.txt") == [
        ("RCT_005", 2, "max_age", "12", "RC1"),
    ]
    assert k2_findings(files, "fare_media.txt") == [("FMD_003", 2, "fare_media_name", None, "M1")]
    assert k2_findings(files, "fare_products.txt") == [
        ("FPD_002", 4, "amount", "inf", "P2"),
        ("FPD_007", 2, "amount", "2 rows", None),
    ]


def test_area_and_network_files_report_nothing_here():
    files = {
        "areas.txt": "area_id,area_name\n A1 ,\n,x\n",
        "stop_areas.txt": "area_id,stop_id\nA9,NOPE\n",
        "location_groups.txt": "location_group_name\nG\n",
        "location_group_stops.txt": "location_group_id\nG1\n",
        "networks.txt": "network_id,network_name\n,\n",
        "route_networks.txt": "network_id\nN1\n",
    }
    # Blank identifiers are the cross-file step's (tagged k2 all the same).
    cross_file = {"ARS_002", "SAR_003", "SAR_004", "XFL_032", "XFL_033", "XFL_034", "NET_004"}
    for name in files:
        assert [f for f in k2_findings(files, name) if f[0] not in cross_file] == []
