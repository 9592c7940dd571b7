"""Shape geometry of the derived-data stage: single-point, decreasing-distance,
repeated-point and unused shapes."""
from analytics_support import TRIPS_HEADER, run, stage_notices

SHAPES_HEADER = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence,shape_dist_traveled\n"


def trips_using(*shape_ids):
    rows = [f"T1,WKDY,T1-WD-0700-OUT,x,0,{shape_ids[0] if shape_ids else ''}\n"]
    rows += [f"T1,WKDY,EXTRA{i},x,0,{s}\n" for i, s in enumerate(shape_ids[1:])]
    return TRIPS_HEADER + "".join(rows)


def test_each_shape_rule_on_its_smallest_shape():
    shapes = SHAPES_HEADER + (
        "ONE,41.0,29.0,1,\n"            # record 2: used, single point
        "LONE,41.0,29.0,1,\n"           # record 3: unused, single point
        "DIST,41.0,29.0,1,0\n"          # records 4-7: 0, 5, 3, 4
        "DIST,41.0,29.1,2,5\n"
        "DIST,41.0,29.2,3,3\n"
        "DIST,41.0,29.3,4,4\n"
        "REP,41.5,29.0,1,\n"            # records 8-10: three identical points
        "REP,41.5,29.0,2,\n"
        "REP,41.5,29.0,3,\n"
        "GAP,41.0,29.0,1,0\n"           # records 11-13: 0, none, -1
        "GAP,41.0,29.1,2,\n"
        "GAP,41.0,29.2,3,-1\n"
        "DOWN,41.0,29.0,1,9\n"         # records 14-17: 9, 8, 7, 6
        "DOWN,41.0,29.1,2,8\n"
        "DOWN,41.0,29.2,3,7\n"
        "DOWN,41.0,29.3,4,6\n")
    result = run({"shapes.txt": shapes,
                  "trips.txt": trips_using("ONE", "DIST", "REP", "GAP", "DOWN")})
    got = {(n["rule_id"], n["entity_id"]): n for n in stage_notices(result, "k5")}
    # The SHP_005 findings are collapsed into one feed-level aggregate.
    assert sorted(got, key=str) == [("SHP_005", None), ("SHP_006", "ONE"), ("SHP_010", "REP"),
                                    ("SHP_018", "LONE")]

    one = got["SHP_006", "ONE"]
    assert (one["line"], one["field"], one["observed_value"], one["expected_value"]) == \
        (2, "shape_pt_sequence", "1", ">= 2")
    assert one["details"] == {"shape_id": "ONE", "shape_point_count": "1"}

    # Every decreasing point counts, a shape's later ones included.
    dist = got["SHP_005", None]
    assert (dist["observed_value"], dist["details"]) == \
        ("5", {"affected_shapes": "5", "example_shapes": "DIST, DOWN, GAP"})
    assert result["agency_breakdown"]["rules"]["SHP_005"]["affected_entity_count"] == 5

    rep = got["SHP_010", "REP"]
    assert (rep["line"], rep["field"], rep["observed_value"]) == \
        (9, "shape_pt_lat|shape_pt_lon", "(41.5,29)")
    assert rep["details"] == {"affected_shapes": "1", "example_shapes": "REP"}
    assert rep["message"] == "shape_id 'REP' satır 8 ile 9 arasında ardışık özdeş koordinat."

    lone = got["SHP_018", "LONE"]
    assert (lone["line"], lone["field"], lone["observed_value"]) == (3, "shape_id", "LONE")


def repeated_point_shapes(count):
    return SHAPES_HEADER + "".join(f"D{i:02},40.0,30.0,1,\nD{i:02},40.0,30.0,2,\n"
                                   for i in range(count))


def test_more_than_fifty_repeated_point_shapes_collapse_into_one_notice():
    fifty = stage_notices(run({"shapes.txt": repeated_point_shapes(50)}), "k5", "SHP_010")
    assert len(fifty) == 50

    [summary] = stage_notices(run({"shapes.txt": repeated_point_shapes(51)}), "k5", "SHP_010")
    assert (summary["entity_type"], summary["entity_id"], summary["line"]) == ("Feed", None, None)
    assert summary["observed_value"] == "51"
    assert summary["details"] == {"affected_shapes": "51",
                                  "example_shapes": "D00, D01, D02, D03, D04"}


def test_without_shape_ids_on_trips_every_shape_is_unused_and_none_single_point():
    shapes = SHAPES_HEADER + "A,41.0,29.0,1,\nB,41.0,29.0,1,\nB,41.0,29.1,2,\n"
    assert [(n["rule_id"], n["entity_id"]) for n in stage_notices(run({"shapes.txt": shapes}), "k5")] \
        == [("SHP_018", "A"), ("SHP_018", "B")]


def test_collapsed_repeated_points_name_the_smallest_ids_and_leave_other_findings():
    collapsed = SHAPES_HEADER + "".join(f"D{i:02},40.0,30.0,1,\nD{i:02},40.0,30.0,2,\n"
                                        for i in reversed(range(51))) + "ONE,41.0,29.0,1,\n"
    notices = stage_notices(run({"shapes.txt": collapsed, "trips.txt": trips_using("ONE")}), "k5")
    by_rule = {}
    for n in notices:
        by_rule.setdefault(n["rule_id"], []).append(n)
    assert [n["entity_id"] for n in by_rule["SHP_006"]] == ["ONE"]
    assert sorted(n["entity_id"] for n in by_rule["SHP_018"]) == [f"D{i:02}" for i in range(51)]
    [summary] = by_rule["SHP_010"]
    assert summary["details"] == {"affected_shapes": "51",
                                  "example_shapes": "D00, D01, D02, D03, D04"}
