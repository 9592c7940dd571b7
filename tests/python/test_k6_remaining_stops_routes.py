"""The stop, route, trip and text groups of the largest analytics job: letter
case, night and short trips, route policies, transfers, stop clusters,
headway outliers, inventory and station children."""
import math

import pytest

from analytics_support import STOP_TIMES_HEADER, run, stage_notices
from conftest import sample_files

STOPS_HEADER = "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n"


def haversine_km(lat1, lon1, lat2, lon2):
    r = 0.017453292519943295
    a = (math.sin((lat2 - lat1) * r / 2) ** 2
         + math.cos(lat1 * r) * math.cos(lat2 * r) * math.sin((lon2 - lon1) * r / 2) ** 2)
    return 12742 * math.asin(math.sqrt(a))


def notices(files, *rules, config=None):
    return sorted(stage_notices(run(files, config=config), "k6", *rules),
                  key=lambda n: (n["rule_id"], n["entity_id"] or "", n["line"] or 0, n["field"] or ""))


def stops(*rows):
    return {"stops.txt": STOPS_HEADER + "".join(",".join(str(c) for c in row) + "\n" for row in rows)}


def test_names_and_headsigns_in_capitals_or_lower_case():
    files = stops(("HARB", "A.B C 1D EFGHI", 40.0, 30.0, "", ""),   # nine capitals among other marks
                  ("MRKT", "MERKEZ İSTASYON", 40.0, 30.1, "", ""),
                  ("LIBR", "ABCD", 40.0, 30.2, "", ""),              # four capitals
                  ("HILL", "ABCDEf", 40.0, 30.3, "", ""),
                  ("LOW", "merkez", 40.0, 30.4, "", ""), ("ABC", "abc", 40.0, 30.5, "", ""),
                  ("AB1", "ab1", 40.0, 30.6, "", ""), ("MIX", "abC", 40.0, 30.7, "", ""),
                  ("KANJI", "東京駅", 40.0, 30.8, "", ""), ("", "NONAMEID", 40.0, 30.9, "", ""))
    files["routes.txt"] = ("route_id,agency_id,route_short_name,route_long_name,route_desc,route_type\n"
                           "T1,KBT,T1,HARBOUR LINE,Night service,0\nR2,KBT,,CITY CENTRE,,3\n"
                           "R3,KBT,R3x,Night line,NIGHT SERVICE ONLY,3\n")
    files["trips.txt"] = sample_files()["trips.txt"].replace("Harbour Square", "harbour", 1).replace(
        "Lighthouse Hill", "LIGHTHOUSE HILL", 1)
    header, *rows = sample_files()["stop_times.txt"].splitlines()
    signs = ["CENTRUM", "downtown", "CENTRUM", "Mixed Case"]
    files["stop_times.txt"] = header + ",stop_headsign\n" + "".join(
        f"{row},{signs[i % 4]}\n" for i, row in enumerate(rows))
    found = [(n["rule_id"], n["entity_id"], n["line"], n["field"], n["observed_value"])
             for n in notices(files, "DQ_018", "DQ_019")]
    assert found == [
        ("DQ_018", None, 2, "stop_headsign", "CENTRUM"),
        ("DQ_018", "HARB", 2, "stop_name", "A.B C 1D EFGHI"),
        ("DQ_018", "MRKT", 3, "stop_name", "MERKEZ İSTASYON"),
        ("DQ_018", "R2", 3, "route_long_name", "CITY CENTRE"),
        ("DQ_018", "R3", 4, "route_desc", "NIGHT SERVICE ONLY"),
        ("DQ_018", "T1", 2, "route_long_name", "HARBOUR LINE"),
        ("DQ_018", "T1-WD-0700-OUT", 2, "trip_headsign", "LIGHTHOUSE HILL"),
        ("DQ_019", None, 3, "stop_headsign", "downtown"),
        ("DQ_019", "ABC", 7, "stop_name", "abc"),
        ("DQ_019", "LOW", 6, "stop_name", "merkez"),
        ("DQ_019", "T1-WD-0730-IN", 3, "trip_headsign", "harbour"),
    ]
    messages = {(n["entity_id"], n["field"]): n["message"] for n in notices(files, "DQ_018")}
    assert messages[("R2", "route_long_name")] == "'R2' hattının uzun adı tamamen büyük harf: 'CITY CENTRE'."
    assert messages[("R3", "route_desc")] == "'R3x' hattının açıklaması tamamen büyük harf: 'NIGHT SERVICE ONLY'."
    assert messages[(None, "stop_headsign")] == "stop_headsign değeri tamamen büyük harf: 'CENTRUM'."


def test_a_headsign_is_reported_at_its_first_row_in_trip_and_sequence_order():
    """Trips are visited in the order of their first row, each in stop_sequence
    order: the text's first row there, not its first row in the file, is named."""
    header, *rows = sample_files()["stop_times.txt"].splitlines()
    first, second, *rest = [row for row in rows if row.startswith("T1-WD-0700-OUT,")]
    swapped = [first.rsplit(",", 1)[0] + ",2", second.rsplit(",", 1)[0] + ",1"]
    others = [row for row in rows if not row.startswith("T1-WD-0700-OUT,")]
    body = [f"{row},SEASIDE EXPRESS" for row in swapped] + [f"{row}," for row in rest + others]
    files = {"stop_times.txt": header + ",stop_headsign\n" + "\n".join(body) + "\n"}
    [notice] = notices(files, "DQ_018")
    assert (notice["field"], notice["line"]) == ("stop_headsign", 3)


def test_trips_without_headsign_are_counted_once_for_the_feed():
    trips = sample_files()["trips.txt"].replace("Harbour Square", "", 1).replace("Harbour Square", "   ", 1)
    [notice] = notices({"trips.txt": trips + "T1,WKDY,,,0\n"}, "DQ_020")
    assert (notice["observed_value"], notice["entity_type"]) == ("2/5", "Feed")
    assert notice["message"] == ("trips.txt'te önerilen trip_headsign alanı 2/5 satırda boş — yolcu bilgi "
                                 "sistemleri için doldurulması önerilir.")
    assert notices({}, "DQ_020") == []


def night_feed():
    trips = "route_id,service_id,trip_id\n" + "".join(
        f"{route},WKDY,{trip}\n" for route, trip in
        [("R10", "N1"), ("R10", "N2"), ("R10", "N3"), ("R10", "D1"), ("R2", "E1"), ("R2", "E2"),
         ("R2", "X1"), ("", "NR")])
    first = {"N1": "23:40:00", "N2": "24:15:00", "N3": "23:05:00", "D1": "22:59:59", "E1": "02:59:59",
             "E2": "03:00:00", "NR": "23:10:00", "GHOST": "25:10:00"}
    stop_times = STOP_TIMES_HEADER + "".join(f"{t},{s},{s},HARB,1\n{t},,,MRKT,2\n" for t, s in first.items()) + \
        "X1,,,HARB,1\nX1,23:30:00,23:30:00,MRKT,2\n"
    return {"trips.txt": trips, "stop_times.txt": stop_times}


@pytest.mark.parametrize("start_hour, expected", [
    (3, [("", "1 trips, 23:10-23:10"), ("GHOST", "1 trips, 25:10-25:10"), ("R10", "3 trips, 23:05-24:15"),
         ("R2", "1 trips, 02:59-02:59")]),
    (0, [("", "1 trips, 23:10-23:10"), ("GHOST", "1 trips, 25:10-25:10"), ("R10", "3 trips, 23:05-24:15")]),
])
def test_night_trips_per_route(start_hour, expected):
    found = notices(night_feed(), "OPR_009", config={"service_day_start_hour": start_hour})
    assert [(n["entity_id"], n["observed_value"]) for n in found] == expected
    r10 = next(n for n in found if n["entity_id"] == "R10")
    assert r10["message"] == "'R10' hattında 3 gece seferi var (ilk kalkış aralığı 23:05-24:15)."


def test_very_short_trips():
    files = stops(("A", "A", 40.0, 30.0, "", ""), ("B", "B", 40.00027, 30.0, "", ""),
                  ("C", "C", 40.00063, 30.0, "", ""), ("NOPOS", "No position", "", "", "", ""))
    files["shapes.txt"] = ("shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n"
                           "SHORT,40.0,30.0,1\nSHORT,40.00072,30.0,2\nONE,40.0,30.0,1\n")
    files["trips.txt"] = "route_id,service_id,trip_id,shape_id\n" + "".join(
        f"T1,WKDY,{trip},{shape}\n" for trip, shape in
        [("STOPS", ""), ("SAME", ""), ("GAP", ""), ("SHAPED", "SHORT"), ("POINT", "ONE")])
    files["stop_times.txt"] = STOP_TIMES_HEADER + "".join(
        f"{trip},08:0{i}:00,08:0{i}:00,{stop},{i + 1}\n" for trip, path in
        [("STOPS", "ABC"), ("SAME", "AA"), ("GAP", "A-C"), ("SHAPED", "AB"), ("POINT", "AB")]
        for i, stop in enumerate(path.replace("-", "X")))
    files["stop_times.txt"] = files["stop_times.txt"].replace(",X,", ",NOPOS,")
    found = notices(files, "OPR_017")
    stops_m = (haversine_km(40.0, 30.0, 40.00027, 30.0) + haversine_km(40.00027, 30.0, 40.00063, 30.0)) * 1000
    shape_m = haversine_km(40.0, 30.0, 40.00072, 30.0) * 1000
    assert [(n["entity_id"], n["observed_value"], n["expected_value"]) for n in found] == [
        ("SHAPED", f"{shape_m:.0f}m", "> 100m"), ("STOPS", f"{stops_m:.0f}m", "> 100m")]
    assert found[1]["message"] == f"'T1' hattının seferi yalnızca {stops_m:.0f}m mesafe kapsıyor."


def test_routes_whose_trips_disagree_on_wheelchairs_or_bicycles():
    trips = "route_id,service_id,trip_id,wheelchair_accessible,bikes_allowed\n" + "".join(
        f"{route},WKDY,{trip},{wheelchair},{bikes}\n" for route, trip, wheelchair, bikes in
        [("T1", "A", 1, 1), ("T1", "B", 2, 1), ("T1", "C", 0, ""), ("R2", "D", 1, 1), ("R2", "E", 0, 2),
         ("R3", "F", 1, 1), ("R3", "G", 0, 1)])
    found = notices({"trips.txt": trips}, "OPR_010")
    assert [(n["entity_id"], n["field"], n["details"]) for n in found] == [
        ("R2", "bikes_allowed", {"route_label": "R2"}), ("T1", "wheelchair_accessible", {"route_label": "T1"})]
    assert found[0]["message"] == "'R2' kodlu hatta bazı seferler bisiklete izin veriyor (1), bazıları vermiyor (2)."
    assert found[1]["message"] == ("'T1' kodlu hatta bazı seferler tekerlekli sandalye erişimli (1), bazıları "
                                   "erişimsiz (2) olarak işaretlenmiş.")


@pytest.mark.parametrize("times, expected", [((600, 600, 602), None), ((600, 603), ("601s (2)", "10.0"))])
def test_long_average_transfer_time(times, expected):
    transfers = "from_stop_id,to_stop_id,transfer_type,min_transfer_time\n" + "".join(
        f"HARB,MRKT,2,{t}\n" for t in times) + "HARB,LIBR,2,\nHARB,HILL,1,5000\n"
    found = notices({"transfers.txt": transfers}, "OPR_014")
    if expected is None:
        assert found == []
        return
    [notice] = found
    assert (notice["observed_value"], notice["expected_value"]) == (expected[0], "≤ 600s")
    assert notice["message"] == ("Feed genelinde 2 zamanlı aktarmanın ortalama min_transfer_time değeri 601s "
                                 "(10.0 dakika).")


def test_transfers_between_far_apart_stops():
    files = stops(("A", "A", 40.0, 30.0, "", ""), ("B", "B", 40.0225, 30.0, "", ""),
                  ("NULL", "Null", 0.05, 0.02, "", ""), ("NOPOS", "No position", "", "", "", ""),
                  ("NEAR", "Near", 40.001, 30.0, "", ""))
    files["transfers.txt"] = "from_stop_id,to_stop_id,transfer_type\n" + "".join(
        f"{a},{b},0\n" for a, b in [("A", "B"), ("A", "NEAR"), ("A", "B"), ("B", "A"), ("A", "B"), ("A", "A"),
                                    ("A", "NULL"), ("NOPOS", "A"), ("", "B")])
    found = notices(files, "TRF_011")
    far_m = haversine_km(40.0, 30.0, 40.0225, 30.0) * 1000
    assert [(n["entity_id"], n["line"], n["observed_value"], n["details"]) for n in found] == [
        ("A|B", 2, f"{far_m:.0f}m", {"transfer_rows": "3"}), ("B|A", 5, f"{far_m:.0f}m", None)]
    assert found[0]["message"] == (f"'A' → 'B' aktarması {far_m:.0f}m uzaklıkta — yürüyüş mesafesi 2000m eşiğini "
                                   "aşıyor. Bu çift 3 aktarma satırında tekrarlanıyor.")


def test_clusters_of_very_close_stops():
    files = stops(
        # Three platforms about 1-2 m apart: one finding for the first.
        ("C1", "Cluster", 40.1, 30.1, "", ""), ("C2", "Cluster 2", 40.10001, 30.1, "", ""),
        ("C3", "", 40.1, 30.10002, "", ""),
        # Siblings of one station are not a cluster; the station is neither anchor nor neighbour.
        ("P1", "Station", 41.1, 30.1, 1, ""), ("K1", "Kid 1", 41.1, 30.1, "", "P1"),
        ("K2", "Kid 2", 41.10001, 30.1, "", "P1"), ("K3", "Kid 3", 41.1, 30.10001, "", "P1"),
        # Near the null point: never an anchor.
        ("Z1", "Zero", 0.05, 0.05, "", ""), ("Z2", "Zero", 0.05, 0.05, "", ""), ("Z3", "Zero", 0.05, 0.05, "", ""),
        ("LATONLY", "Lat only", 42.0, "", "", ""))
    found = notices(files, "GEO_012", "GEO_013")
    assert [(n["rule_id"], n["entity_id"], n["line"], n["observed_value"]) for n in found] == [
        ("GEO_012", "C1", 2, "3"), ("GEO_013", None, None, "11")]
    assert found[0]["message"] == "'Cluster' durağu (kod: 'C1') çevresinde 3 durak 5m içinde kümelenmiş."


def headway_feed(headways):
    routes = "route_id,agency_id,route_short_name,route_long_name,route_type\n" + "".join(
        f"{r},KBT,{r}x,Line {r},{0 if r == 'T1' else 3}\n" for r in headways)
    trips = "route_id,service_id,trip_id,direction_id\n"
    stop_times = STOP_TIMES_HEADER
    for route, offsets in headways.items():
        for i, offset in enumerate(offsets):
            t = 8 * 3600 + offset
            clock = f"{t // 3600:02}:{t // 60 % 60:02}:00"
            trips += f"{route},WKDY,{route}-{i},0\n"
            stop_times += f"{route}-{i},{clock},{clock},HARB,1\n"
    return {"routes.txt": routes, "trips.txt": trips, "stop_times.txt": stop_times}


def test_headway_outliers_among_routes_of_one_type():
    # Averages 600, 600, 600, 900 and 3000 s: the spread is 0, so the ratio to the median decides.
    headways = {"B1": (0, 600, 1200), "B2": (0, 600, 1200), "B3": (0, 600, 1200),
                "B4": (0, 600, 600, 1800),  # three distinct departures: 900 s on average
                "B5": (0, 3000, 6000), "T1": (0, 60)}
    [notice] = notices(headway_feed(headways), "OPR_005")
    assert (notice["entity_id"], notice["observed_value"], notice["service_id"]) == ("B5", "50", "WKDY")
    assert notice["message"] == ("'B5x' hattının 0 yönünde WKDY takviminde ortalama sefer aralığı 50dk — aynı tür "
                                 "hatların feed medyanı 10dk (sıradışı seyrek).")


def test_route_direction_block_and_shape_inventory():
    routes = "route_id,agency_id,route_short_name,route_long_name,route_type\n" + "".join(
        f"{r},KBT,{r}x,Line {r},3\n" for r in ("ONE", "OUT", "NONE", "BOTH", "SHAPED", "IDLE"))
    trips = "route_id,service_id,trip_id,direction_id,block_id,shape_id\n" + "".join(
        f"{r},WKDY,{t},{d},{b},{s}\n" for r, t, d, b, s in [
            ("ONE", "O1", 1, "B1", ""), ("ONE", "O2", 1, "B2", ""),
            ("OUT", "U1", 0, "", ""), ("OUT", "U2", "", "", ""),
            ("NONE", "N1", "", "", ""),
            ("BOTH", "X1", 0, "", ""), ("BOTH", "X2", 1, "", ""), ("BOTH", "X3", "", "", ""),
            ("BOTH", "X4", "", "", ""), ("BOTH", "X5", "", "", ""),
            ("SHAPED", "S1", 0, "", "SH"), ("SHAPED", "S2", "", "", "")])
    files = {"routes.txt": routes, "trips.txt": trips,
             "shapes.txt": "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\nSH,40,30,1\nSH,40.1,30,2\n"}
    found = [(n["rule_id"], n["entity_id"], n["line"], n["observed_value"], n["details"])
             for n in notices(files, "OPR_013", "RTS_017", "TRP_012", "TRP_015")]
    assert found == [
        ("OPR_013", "ONE", None, "direction_id=1", {"route_label": "ONEx"}),
        ("OPR_013", "OUT", None, "direction_id=0", {"route_label": "OUTx"}),
        ("OPR_013", "SHAPED", None, "direction_id=0", {"route_label": "SHAPEDx"}),
        ("RTS_017", "BOTH", 5, None, None), ("RTS_017", "NONE", 4, None, None),
        ("RTS_017", "ONE", 2, None, None), ("RTS_017", "OUT", 3, None, None),
        ("TRP_012", "BOTH", 9, "3", {"route_label": "BOTHx"}),
        ("TRP_015", None, None, "2", {"trips_with_block": "2"}),
    ]
    messages = {n["entity_id"]: n["message"] for n in notices(files, "OPR_013")}
    assert messages["ONE"] == "'ONEx' kodlu hatta yalnızca dönüş yönlü seferler var — karşı yön tanımlı değil."
    assert messages["OUT"] == "'OUTx' kodlu hatta yalnızca gidiş yönlü seferler var — karşı yön tanımlı değil."
    # A block shared by two trips of one service groups them.
    grouped = trips.replace("ONE,WKDY,O2,1,B2", "ONE,WKDY,O2,1,B1")
    assert notices({**files, "trips.txt": grouped}, "TRP_015") == []


def test_unused_agencies_stops_and_coordinates():
    agency = sample_files()["agency.txt"] + "IDLE,Idle Lines,https://idle.example/,Europe/Istanbul,en,,\n"
    files = stops(("HARB", "Harbour", 40.0, 30.0, "", ""), ("MRKT", "Market", "", "", "", ""),
                  ("LIBR", "Library", "", "", "", ""), ("HILL", "Hill", "", "", "", ""),
                  ("UNUSED", "", 40.0, 30.1, "", ""), ("STATION", "Station", 40.0, 30.2, 1, ""),
                  ("GROUPED", "Grouped", 40.0, 30.3, "", ""))
    files.update({"agency.txt": agency,
                  "location_group_stops.txt": "location_group_id,stop_id\nG1,GROUPED\n",
                  "location_groups.txt": "location_group_id,location_group_name\nG1,Group\n"})
    found = [(n["rule_id"], n["entity_id"], n["line"], n["observed_value"]) for n in
             notices(files, "DQ_010", "STP_020", "DQ_005c", "DQ_005b")]
    # Three of seven stops without coordinates is not more than half.
    assert found == [("DQ_010", "IDLE", 3, "IDLE"), ("STP_020", "UNUSED", 6, None)]
    # Three of four stops without coordinates is more than half.
    files = stops(("HARB", "Harbour", 40.0, 30.0, "", ""), ("MRKT", "Market", "", "", "", ""),
                  ("LIBR", "Library", "", "", "", ""), ("HILL", "Hill", "", 30.0, "", ""))
    [notice] = notices(files, "DQ_005c")
    assert (notice["observed_value"], notice["expected_value"]) == ("75%", "≤ %50")
    assert notices({**files, "stop_times.txt": STOP_TIMES_HEADER + "GHOST,08:00:00,08:00:00,HARB,1\n"},
                   "DQ_005b")[0]["message"] == "Feed'deki hiçbir sefer için stop_times kaydı bulunamadı."


def test_station_children():
    files = stops(("P1", "Central", 40.0, 30.0, 1, ""), ("K1", "Platform 1", 40.0018, 30.0, 0, " P1 "),
                  ("P2", "Lonely", 41.0, 30.0, 1, ""), ("E2", "Entrance", 41.0, 30.0, 2, "P2"),
                  ("K3", "Orphan", 40.0, 30.0, "", "MISSING"), ("K4", "No position", "", "", "", "P1"))
    found = notices(files, "STP_029", "STP_030")
    far_m = haversine_km(40.0018, 30.0, 40.0, 30.0) * 1000
    assert [(n["rule_id"], n["entity_id"], n["observed_value"], n["expected_value"], n["details"])
            for n in found] == [("STP_029", "K1", f"{far_m:.0f}m", "≤ 150m", {"parent_id": "P1"}),
                                ("STP_030", "P2", None, None, None)]
    assert found[0]["message"] == f"'K1' kodlu 'Platform 1' durağı üst istasyonundan (P1) {far_m:.0f}m uzakta (eşik: 150m)."


@pytest.mark.parametrize("sigma, reported", [(2.5, ["B5"]), (4.0, [])])
def test_headway_outliers_beyond_the_spread(sigma, reported):
    # Averages 600, 660, 720, 780 and 1000 s: median 720, spread 60 x 1.4826; 1000 lies
    # within twice the median but 280 s from it.
    headways = {f"B{i + 1}": (0, h, 2 * h) for i, h in enumerate((600, 660, 720, 780, 1000))}
    found = notices(headway_feed(headways), "OPR_005", config={"headway_outlier_sigma": sigma})
    assert [n["entity_id"] for n in found] == reported
