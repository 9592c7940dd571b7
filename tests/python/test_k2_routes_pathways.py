"""routes.txt, levels.txt and pathways.txt findings through tramwise.validate."""
from conftest import k2_notices

ROUTES_HEADER = "route_id,agency_id,route_short_name,route_long_name,route_type,route_color," \
                "route_text_color"
PATHWAYS_HEADER = "pathway_id,from_stop_id,to_stop_id,pathway_mode,is_bidirectional,length"


def summary(notices):
    return [(n["rule_id"], n["line"], n["entity_id"], n["observed_value"]) for n in notices]


def test_route_findings_carry_record_numbers():
    # A blank line is no record; the repeated header is record 3, which the
    # archive stage drops, so R2 stays record 4.
    routes = "\n".join([
        ROUTES_HEADER,
        "T1,KBT,T1,Harbour - Lighthouse Hill,0,0B6E4F,FFFFFF",
        "",
        ROUTES_HEADER,
        "R2,KBT,10,Kadıköy,3,FFFFFF,FFFFFF",
        "R3,KBT,10,kadıköy,3,,",
    ]) + "\n"
    notices = k2_notices({"routes.txt": routes}, "routes.txt")
    assert summary(notices) == [
        ("RTS_008", 4, "R2", "1.00"),
        ("RTS_019", 4, "R2", "10 — Kadıköy"),
    ]
    assert notices[1]["details"] == {"conflicting_routes": "R2, R3"}


def test_route_name_details_fill_the_translated_messages():
    routes = "\n".join([
        ROUTES_HEADER + ",route_desc",
        "T1,KBT,T1,Harbour - Lighthouse Hill,0,0B6E4F,FFFFFF,",
        "T2,KBT,T1,Harbour Express,0,0B6E4F,FFFFFF,",
        "T3,KBT,T3,Ring,0,,,RING",
    ]) + "\n"
    notices = k2_notices({"routes.txt": routes}, "routes.txt", lang="en")
    assert [n["rule_id"] for n in notices] == ["RTS_023", "RTS_026"]
    assert notices[0]["message"] == \
        "Route 'T3': route_desc is the same as route_long_name: 'RING'."
    assert notices[1]["message"] == \
        "The route_short_name 'T1' is shared by routes with different long names: T1, T2."


def test_levels_and_pathways():
    levels = "level_id,level_index,level_name\n" \
             "L1,0,Zemin\n" \
             "\n" \
             "L2,1 ,\n"
    # DQ_016 disabled: otherwise the padded level_index is suppressed as its derivative.
    assert summary(k2_notices({"levels.txt": levels}, "levels.txt",
                              config={"disabled_rule_ids": ["DQ_016"]})) == [
        ("LVL_002", 3, "L2", "1"),
        ("LVL_003", 3, "L2", ""),
    ]

    pathways = "\n".join([
        PATHWAYS_HEADER,
        "P1,S1,S1,1,0,",
        "",
        "P2,S1,S2,7,1,",
        ",S1,S2,1,0,",
    ]) + "\n"
    notices = k2_notices({"pathways.txt": pathways}, "pathways.txt", lang="en")
    assert summary(notices) == [
        ("PTH_009", None, None, "2"),
        ("PTH_011", 2, "P1", "S1"),
        ("PTH_016", 3, "P2", "pathway_mode=7, is_bidirectional=1"),
        ("PTH_020", 4, None, ""),
        ("PTH_025", None, None, "3"),
    ]
    length = notices[-1]
    assert length["entity_type"] == "Feed"
    assert length["details"] == {"affected_pathways": "3", "example_pathways": "P1, P2"}
    assert length["message"] == ("3 walkway, fare gate or exit gate pathway(s) in 'pathways.txt' "
                                 "have no recommended length (examples: P1, P2).")
