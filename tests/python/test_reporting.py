"""Feed-level aggregation and the report sets through a whole run."""
from conftest import make_feed, sample_files, validate_json
from test_driver import timing_labels

ROUTES_HEADER = "route_id,agency_id,route_short_name,route_long_name,route_type,route_color,route_text_color\n"


def run(files, **kwargs):
    return validate_json(make_feed(files), **kwargs)["Ok"]


def test_short_and_long_rows_of_one_file_keep_both_aggregates():
    files = sample_files()
    files["routes.txt"] = (ROUTES_HEADER
                           + "T1,KBT,T1,Harbour - Lighthouse Hill,0,0B6E4F,FFFFFF\n"
                           + "T2,KBT,T2,Short,3\n"
                           + "T3,KBT,T3,Long,3,000000,FFFFFF,extra\n"
                           + "T4,KBT,T4,Long,3,000000,FFFFFF,extra,more\n")
    result = run(files, lang="tr")
    arc = [n for n in result["notices"] if n["rule_id"] == "ARC_012"]
    # The INFO group's first member comes first in the list, and the two
    # aggregates are equal in every key of the final sort.
    assert [(n["severity"], n["observed_value"], n["details"]) for n in arc] == [
        ("INFO", "1", {"affected_rows": "1", "example_lines": "3"}),
        ("CRITICAL", "2", {"affected_rows": "2", "example_lines": "4, 5"}),
    ]
    assert arc[0]["message"] == "routes.txt içinde 1 satırda sondaki isteğe bağlı sütunlar eksik."
    assert arc[1]["message"] == "routes.txt içinde 2 satırın sütun sayısı başlıkla uyuşmuyor."
    r1 = result["reports"]["r1"]
    assert arc[1]["id"] in r1["blocker_notice_ids"] and arc[0]["id"] not in r1["blocker_notice_ids"]
    assert r1["publishable"] is False
    assert result["reports"]["r5"]["pub_score"] < 100


def test_aggregate_messages_are_translated_with_the_aggregate_fields():
    files = sample_files()
    files["stops.txt"] += "S2,201,Two,38.4,181.5,0,1\nS1,202,One,38.4,-200,0,1\n"
    messages = {}
    for lang in ("en", "fr"):
        notices = run(files, lang=lang)["notices"]
        messages[lang] = [n["message"] for n in notices if n["rule_id"] == "STP_005"]
    assert messages["en"] == [
        "stop_lon is invalid or outside [-180, 180] for 2 stop(s) in 'stops.txt' (examples: S1, S2)."]
    assert messages["fr"] == [
        "stop_lon est invalide ou hors de [-180, 180] pour 2 arrêt(s) de «\u00a0stops.txt\u00a0» "
        "(exemples\u00a0: S1, S2)."]


def test_aggregation_and_report_timers_in_order():
    labels = timing_labels()
    steps = [label for label in labels if label.startswith("aggregate::")]
    assert steps == ["aggregate::" + code for code in (
        "STM_036 DQ_021 ARC_012 CLD_003 SHP_005 STM_008 STM_047 PTH_007 TRP_003 TRN_001 STP_004 "
        "STP_005 TRF_005 PTH_012 STP_042 STP_032 TRP_005 STM_022 FRQ_007 TRF_019 CAL_008 GGL_001 "
        "FAR_010").split()]
    reports = ["K7::resolve_symptoms", "K7::r1", "K7::r2", "K7::r3", "K7::r4", "K7::r5", "K7::r7",
               "K7::r8", "K7::r9", "K7::build_reports", "K7::build_metrics", "K7-reporting"]
    assert [label for label in labels if label in reports] == reports
    assert labels.index("aggregate::FAR_010") < labels.index("K7::dedup")
