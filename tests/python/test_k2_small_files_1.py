"""calendar, feed_info, attributions and transfers findings through tramwise.validate."""
from conftest import k2_findings

CALENDAR_HEADER = ("service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
                   "start_date,end_date")


def test_calendar_lines_are_record_numbers_after_a_repeated_header():
    # Record 3 repeats the header and is dropped by the archive stage; the
    # bad row after it is still record 4.
    calendar = "\n".join([
        CALENDAR_HEADER,
        "WK,1,1,1,1,1,0,0,20250101,20251231",
        CALENDAR_HEADER,
        "BAD,2,0,0,0,0,0,0,20250301,20250228",
    ]) + "\n"
    assert k2_findings({"calendar.txt": calendar}, "calendar.txt") == [
        ("CAL_002", 4, "monday", "2", "BAD"),
        ("CAL_005", 4, "end_date", "20250228", "BAD"),
        ("CAL_006", 4, "monday|tuesday|wednesday|thursday|friday|saturday|sunday", None, "BAD"),
    ]


def test_feed_info_findings_and_the_row_count():
    feed_info = ("feed_publisher_name,feed_publisher_url,feed_lang,default_lang,feed_start_date,"
                 "feed_end_date,feed_version\n"
                 " ,https://example.com,tr, en,20250101,20251231,1\n"
                 "Transit,https://example.com,tr,,20250101,20251231,1\n")
    # DQ_016 disabled: otherwise the padded default_lang is suppressed as its derivative.
    findings = k2_findings({"feed_info.txt": feed_info}, "feed_info.txt",
                           config={"disabled_rule_ids": ["DQ_016"]})
    assert findings == [
        ("FIN_001", 2, "feed_publisher_name", "", None),
        ("FIN_004", 2, "default_lang", " en", None),
        ("FIN_015", None, None, "2", None),
    ]


def test_attribution_summaries_and_transfer_rows():
    attributions = ("attribution_id,organization_name,is_producer,is_operator,is_authority\n"
                    "A1,Org,1,0,0\n"
                    ",Org,0,0,0\n"
                    ",Org,0,1,0\n")
    transfers = ("from_stop_id,to_stop_id,transfer_type,min_transfer_time\n"
                 "S1,S2,9,\n")
    files = {"attributions.txt": attributions, "transfers.txt": transfers}
    assert k2_findings(files, "attributions.txt") == [
        ("ATR_001", 3, "attribution_id", "2 rows", None),
        ("ATR_003", 3, "is_producer|is_operator|is_authority", "1 rows", None),
    ]
    assert k2_findings(files, "transfers.txt") == [("TRF_004", 2, "transfer_type", "9", "S1|S2")]
