"""The station pathway job: platforms reachable from entrances, wheelchair
routes and walking speeds."""
import pytest

from analytics_support import findings, run, stage_notices

STOPS = ("stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n"
         "HARB,Harbour Square,38.4215,27.1289,0,\n"
         "MRKT,Market Hall,38.4248,27.1346,0,\n"
         "LIBR,Old Library,38.4283,27.1401,0,\n"
         "HILL,Lighthouse Hill,38.4326,27.1462,0,\n"
         "ST,Station,38.44,27.15,1,\n")
PATHWAYS = "pathway_id,from_stop_id,to_stop_id,pathway_mode,is_bidirectional,length,traversal_time,max_slope,min_width\n"


def station(children, pathways):
    """The sample stops plus station ST with `children` (id,type[,parent]) and the pathway rows."""
    rows = "".join(f"{c[0]},{c[0]},38.44,27.15,{c[1]},{c[2] if len(c) > 2 else 'ST'}\n" for c in children)
    return {"stops.txt": STOPS + rows, "pathways.txt": PATHWAYS + "".join(p + "\n" for p in pathways)}


def notices(children, pathways):
    """PTH_013 per station, and the platforms that the feed-level PTH_012 aggregate lists."""
    return [(n["rule_id"], n["entity_id"] or n["details"]["example_platforms"])
            for n in stage_notices(run(station(children, pathways)), "k6", "PTH_012", "PTH_013")]


def test_platforms_without_an_entrance():
    got = notices([("P1", 0), ("P2", 0), ("P3", 0)], ["W1,P1,P2,1,0,,,,", "W2,P2,P1,1,0,,,,"])
    assert got == [("PTH_012", "P1, P2")]
    # Children outside the pathway network: the station is not judged.
    assert notices([("P1", 0), ("E1", 2)], ["W1,HARB,MRKT,1,0,,,,"]) == []


@pytest.mark.parametrize("back,expected", [
    ("0", [("PTH_012", "P2")]),
    ("1", []),
])
def test_one_way_pathways_leave_a_platform_unreached(back, expected):
    got = notices([("E1", 2), ("P1", 0), ("P2", 0)], ["W1,E1,P1,1,0,,,,", f"W2,P2,E1,1,{back},,,,"])
    assert got == expected


def test_platform_reached_through_its_boarding_area():
    children = [("E1", 2), ("P1", 0), ("B1", 4, "P1")]
    assert notices(children, ["W1,E1,B1,1,0,,,,"]) == []


@pytest.mark.parametrize("slope,width,expected", [
    ("0.1", "", [("PTH_013", "ST")]),
    ("", "0.8", [("PTH_013", "ST")]),
    ("-0.08", "0.9", []),
    ("", "", []),
])
def test_wheelchair_route_from_an_entrance(slope, width, expected):
    got = notices([("E1", 2), ("P1", 0)], [f"W1,E1,P1,1,0,,,{slope},{width}"])
    assert got == expected


def test_no_reachable_platform_gives_both_rules():
    got = notices([("E1", 2), ("P1", 0), ("X", 3)], ["W1,E1,X,1,0,,,,", "W2,P1,X,1,0,,,,"])
    assert got == [("PTH_012", "P1"), ("PTH_013", "ST")]


def test_walking_speed():
    files = station([("E1", 2), ("P1", 0)], ["FAST,E1,P1,1,1,10,3,,", "EVEN,E1,P1,1,1,9,3,,",
                                             "ZERO,E1,P1,1,1,10,0,,", ",E1,P1,1,1,100,1,,"])
    assert findings(files, "PTH_015") == [("PTH_015", "FAST", 2, "3.33 m/s (10m / 3s)", "≤ 3 m/s")]


def test_no_pathway_rows_no_notice():
    assert findings(station([("P1", 0), ("P2", 0)], []), "PTH_012", "PTH_013", "PTH_015") == []
