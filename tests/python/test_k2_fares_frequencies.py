"""frequencies, timeframes, fare attributes, booking rules and fares v2 rule tables through
tramwise.validate."""
from conftest import k2_findings, make_feed, sample_files, validate_json

TRIP = "T1-WD-0700-OUT"  # a trip of the sample feed


def test_overlaps_point_at_record_numbers_after_a_repeated_header():
    # Record 3 repeats the header and is dropped; the rows after it keep
    # their record numbers.
    frequencies = "\n".join([
        "trip_id,start_time,end_time,headway_secs",
        f"{TRIP},06:00:00,08:00:00,600",
        "trip_id,start_time,end_time,headway_secs",
        f"{TRIP},07:00:00,07:30:00,600",
        f"{TRIP},07:45:00,09:00:00,30",
    ]) + "\n"
    timeframes = "\n".join([
        "timeframe_group_id,start_time,end_time,service_id",
        "PEAK,09:00:00,11:00:00,WKDY",
        "timeframe_group_id,start_time,end_time,service_id",
        "PEAK,08:00:00,10:00:00,WKDY",
        "PEAK,10:00:00,24:00:01,WKND",
    ]) + "\n"
    files = {"frequencies.txt": frequencies, "timeframes.txt": timeframes}
    assert k2_findings(files, "frequencies.txt") == [
        ("FRQ_009", 5, "headway_secs", "30s", TRIP),
        ("FRQ_011", 4, "start_time", "07:00:00", TRIP),
        ("FRQ_011", 5, "start_time", "07:45:00", TRIP),
    ]
    assert k2_findings(files, "timeframes.txt") == [
        ("TFR_005", 2, "start_time", "2 / 4", "PEAK"),
        ("TFR_006", 5, "end_time", "24:00:01", "PEAK"),
    ]


def test_padded_fare_values_of_a_whitespace_root_are_counted_not_reported():
    # The padded cells make fare_attributes.txt a whitespace root (DQ_016):
    # values that parse once trimmed are not reported, real errors still are.
    fare_attributes = ("fare_id,price,currency_type,payment_method,transfers\n"
                       "F1, 1.50,EUR, 1,0\n"
                       "F2,-2.00,EUR,0, 5\n"
                       "F3,1.5,EUR,1,\n")
    result = validate_json(make_feed({**sample_files(),
                                      "fare_attributes.txt": fare_attributes}), lang="tr")["Ok"]
    rules = {n["rule_id"] for n in result["notices"] if n["file"] == "fare_attributes.txt"}
    assert "DQ_016" in rules
    assert k2_findings({"fare_attributes.txt": fare_attributes}, "fare_attributes.txt") == [
        ("FAR_002", 3, "price", "-2", "F2"),
        ("FAR_005", 3, "transfers", "5", "F2"),
        ("FAR_013", 4, "price", "1 rows", None),
    ]


def test_booking_rules_and_fares_v2_rule_tables():
    booking_rules = ("booking_rule_id,booking_type,prior_notice_duration_min,"
                     "prior_notice_service_id\n"
                     "B1,1,30,\n"
                     "B1,0,,WKDY\n"
                     ",2,,\n")
    fare_leg_rules = ("leg_group_id,fare_product_id,rule_priority\n"
                      "L1,P1,-1\n")
    fare_transfer_rules = ("from_leg_group_id,to_leg_group_id,fare_transfer_type,"
                           "duration_limit,transfer_count\n"
                           "L1,L1,3,600,\n")
    files = {"booking_rules.txt": booking_rules, "fare_leg_rules.txt": fare_leg_rules,
             "fare_transfer_rules.txt": fare_transfer_rules}
    assert k2_findings(files, "booking_rules.txt") == [
        ("BKR_008", 4, "prior_notice_last_day", None, None),
        ("BKR_009", 4, "prior_notice_last_time", None, None),
        ("BKR_014", 3, "prior_notice_service_id", "0", "B1"),
        ("BKR_019", 3, "booking_rule_id", "B1", "B1"),
        ("BKR_019", 4, "booking_rule_id", "", None),
    ]
    assert k2_findings(files, "fare_leg_rules.txt") == [
        ("FLG_007", 2, "rule_priority", "-1", "L1"),
    ]
    assert k2_findings(files, "fare_transfer_rules.txt") == [
        ("FTR_001", 2, "fare_transfer_type", "3", "L1"),
        ("FTR_009", 2, "transfer_count", None, "L1"),
        ("FTR_011", 2, "duration_limit_type", None, "L1"),
    ]
