"""The network job: near-copy routes, transfer hubs and termini without
transfer records, isolated stop clusters, and the trip-duration and
route-volume statistics."""
import pytest

from analytics_support import STOP_TIMES_HEADER, findings, run, stage_notices

LAT, LON = 38.42, 27.13
STEP = 0.001  # about 111 m of latitude


def clock(seconds):
    return f"{seconds // 3600:02}:{seconds // 60 % 60:02}:{seconds % 60:02}"


def network(trips, *, routes=None, stops=None, extra_stops="", services=None):
    """trips: (trip_id, route_id, [(stop_id, seconds), ...]) with an optional
    fourth item, the service_id (WKDY by default), and fifth, the shape_id.
    Stops named S<n> lie n steps north of one point unless given."""
    names = sorted({s for t in trips for s, _ in t[2]})
    stops = stops or {}
    stops_txt = "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n" + "".join(
        f"{s},{s.lower()},{stops.get(s, (LAT + int(s[1:]) * STEP if s[1:].isdigit() else LAT, LON))[0]},"
        f"{stops.get(s, (0, LON))[1]},0,\n" for s in names) + extra_stops
    trips_txt = "route_id,service_id,trip_id,shape_id\n" + "".join(
        f"{t[1]},{t[3] if len(t) > 3 else 'WKDY'},{t[0]},{t[4] if len(t) > 4 else ''}\n" for t in trips)
    stop_times = STOP_TIMES_HEADER + "".join(
        f"{t[0]},{clock(at)},{clock(at)},{s},{i + 1}\n" for t in trips for i, (s, at) in enumerate(t[2]))
    route_ids = routes or {t[1]: (t[1], 3) for t in trips}
    routes_txt = "route_id,agency_id,route_short_name,route_type\n" + "".join(
        f"{r},KBT,{name},{kind}\n" for r, (name, kind) in route_ids.items())
    return {"stops.txt": stops_txt, "trips.txt": trips_txt, "stop_times.txt": stop_times, "routes.txt": routes_txt}


def line(trip_id, route, stops, start=7 * 3600, service="WKDY", shape=""):
    return (trip_id, route, [(s, start + 60 * i) for i, s in enumerate(stops)], service, shape)


FIVE = ["S1", "S2", "S3", "S4", "S5"]


def test_near_copy_routes():
    twenty = [f"S{i}" for i in range(1, 21)]
    trips = [line("a", "A", FIVE), line("b", "B", FIVE), line("c", "C", FIVE),      # C is a tram
             line("d", "D", FIVE[:4]), line("e", "E", FIVE[:4] + ["S6"]),          # D has 4 stops
             line("f", "F", twenty), line("g", "G", twenty[:17]),                   # 17 / 20 = 0.85
             line("h", "H", ["S30", "S31", "S32", "S33", "S34"], service="WKDY"),
             line("i", "I", ["S30", "S31", "S32", "S33", "S34"], service="WKND"),  # disjoint dates
             line("j", "J", ["S40", "S41", "S42", "S43", "S44"], service="NONE"),
             line("k", "K", ["S40", "S41", "S42", "S43", "S44"], service="WKDY")]   # J never runs
    routes = {r: (f"Line {r}" if r == "A" else r, 0 if r == "C" else 3) for r in "ABCDEFGHIJK"}
    got = stage_notices(run(network(trips, routes=routes)), "k6", "VAT_001")
    assert sorted((n["entity_id"], n["observed_value"], n["details"]["routes"]) for n in got) == [
        ("A", "Jaccard=100%", "A,B"), ("F", "Jaccard=85%", "F,G"), ("J", "Jaccard=100%", "J,K")]
    a = next(n for n in got if n["entity_id"] == "A")
    assert a["message"] == ("'Line A' (route_id 'A') ve 'B' hatları %100 oranda aynı durağı paylaşıyor — muhtemel "
                            "kopya hat.")
    assert (a["details"]["route_b"], a["line"]) == ("B", None)


HUB_TRIPS = [line(f"t{r}", r, ["HUB", f"S{i + 10}"]) for i, r in enumerate("ABCD")] + [line("te", "E", ["NEAR", "S20"])]
HUB_STOPS = {"HUB": (LAT, LON), "NEAR": (LAT + STEP, LON)}


@pytest.mark.parametrize("change, reported", [
    ({}, True),
    ({"transfers.txt": "from_stop_id,to_stop_id,transfer_type\nS99,HUB,0\n"}, False),
    ({"stops": {"HUB": (LAT, LON), "NEAR": (LAT + 6 * STEP, LON)}}, False),   # 666 m away
    ({"config": {"max_transfer_distance_m": 700}, "stops": {"HUB": (LAT, LON), "NEAR": (LAT + 6 * STEP, LON)}}, True),
    ({"trips": HUB_TRIPS[:4] + [line("ta", "A", ["NEAR", "S20"])]}, False),  # NEAR is served by HUB's own route
    ({"trips": HUB_TRIPS[1:]}, False),                                         # 3 routes
    # Routes calling in turn, one of them twice on a trip: each counted once.
    ({"trips": [line("t1", "A", ["HUB", "S10"]), line("t2", "B", ["HUB", "S11"]),
                line("t3", "A", ["S12", "HUB", "S13", "HUB"]), line("t4", "C", ["HUB", "S14"]),
                line("t5", "B", ["HUB", "S15"]), line("t6", "D", ["HUB", "S16"]), HUB_TRIPS[4]]}, True),
    # Trips of four routes, and a repeat, calling at the very same stops in turn.
    ({"trips": [line(f"t{i}", r, ["HUB", "S10"]) for i, r in enumerate("AABCD")] + [HUB_TRIPS[4]]}, True),
    # East of HUB at 38.42 N: 0.0055 degrees are 479 m, 0.0065 degrees 566 m.
    ({"stops": {"HUB": (LAT, LON), "NEAR": (LAT, LON + 0.0055)}}, True),
    ({"stops": {"HUB": (LAT, LON), "NEAR": (LAT, LON + 0.0065)}}, False),
    # Across the antimeridian: 0.001 degrees, 87 m.
    ({"stops": {"HUB": (LAT, 179.9995), "NEAR": (LAT, -179.9995)}}, True),
])
def test_transfer_hubs_without_transfer_records(change, reported):
    files = network(change.get("trips", HUB_TRIPS), stops=change.get("stops", HUB_STOPS))
    files.update({k: v for k, v in change.items() if k.endswith(".txt")})
    got = stage_notices(run(files, config=change.get("config")), "k6", "VAT_002")
    assert [(n["entity_id"], n["observed_value"]) for n in got] == ([("HUB", "4 routes")] if reported else [])
    if reported:
        assert got[0]["message"] == ("'hub' (kod: 'HUB') durağından 4 hat geçiyor (A, B, C, D); transfers.txt'te "
                                     "aktarma tanımlı değil.")
        assert got[0]["details"] == {"routes": "A,B,C,D"}


# A stop listed twice is searched from its northernmost record: a second
# record far south leaves HUB beside NEAR, one far north takes it away.
@pytest.mark.parametrize("second_lat, reported", [(LAT - 0.1, True), (LAT + 0.1, False)])
def test_a_stop_listed_twice_is_searched_from_its_northernmost_record(second_lat, reported):
    files = network(HUB_TRIPS, stops=HUB_STOPS, extra_stops=f"HUB,hub,{second_lat},{LON},0,\n")
    got = stage_notices(run(files), "k6", "VAT_002")
    assert [n["entity_id"] for n in got] == (["HUB"] if reported else [])


def test_children_and_stations_are_not_hubs():
    files = network(HUB_TRIPS, stops=HUB_STOPS)
    as_child = files["stops.txt"].replace("HUB,hub,38.42,27.13,0,", "HUB,hub,38.42,27.13,0, P ")
    as_station = files["stops.txt"].replace("HUB,hub,38.42,27.13,0,", "HUB,hub,38.42,27.13,1,")
    for stops in (as_child, as_station):
        assert stage_notices(run({**files, "stops.txt": stops}), "k6", "VAT_002") == []


def test_termini_without_transfer_records():
    trips = [line(f"t{r}", r, ["END", f"S{i + 10}"]) for i, r in enumerate("ABCDEFG")] + \
        [line("tx", "X", ["NEAR", "S30", "S31"]), line("one", "Y", ["S40"])]
    routes = {r: (f"L{r}", 3) for r in "ABCDEFGXY"}
    files = network(trips, routes=routes, stops={"END": (LAT, LON), "NEAR": (LAT + STEP, LON)})
    # A station does not protect a terminus.
    files["stops.txt"] = files["stops.txt"].replace("END,end,38.42,27.13,0,", "END,end,38.42,27.13,1,")
    [n] = stage_notices(run(files), "k6", "VAT_007")
    assert (n["entity_id"], n["observed_value"], n["details"]) == ("END", "7", {"routes": "A,B,C,D,E,F,G"})
    assert n["message"] == ("'end' (kod: 'END') 7 hattın terminal durağı; transfers.txt'te aktarma tanımlı değil. "
                            "Hatlar: LA, LB, LC, LD, LE.")


def test_isolated_stop_clusters():
    main = [line("m", "M", ["M1", "M2", "M3", "M4", "M5"])]
    far = {"M1": (LAT, LON), "M2": (LAT, LON + 0.01), "M3": (LAT, LON + 0.02), "M4": (LAT, LON + 0.03),
           "M5": (LAT, LON + 0.04), "I1": (LAT + 0.1, LON), "I2": (LAT + 0.1, LON + 0.001)}
    files = network(main + [line("i", "I", ["I2", "I1"])], stops=far)
    [n] = stage_notices(run(files), "k6", "VAT_005")
    assert (n["entity_id"], n["field"], n["observed_value"], n["details"]) == (None, None, "2 / 1",
                                                                               {"isolated_stops": "I1,I2"})
    assert n["message"].startswith("Ağ grafında ana şebekeden (seferlerle bağlı en büyük durak kümesi) kopuk 1 izole "
                                   "durak kümesi var (2 durak)")
    assert n["message"].endswith("Örnek: 'i1' ('I1').")
    # A stop of the cluster within 200 m of the main network connects it.
    near = {**far, "I2": (LAT + 0.0017, LON + 0.02)}
    assert stage_notices(run(network(main + [line("i", "I", ["I2", "I1"])], stops=near)), "k6", "VAT_005") == []
    # Across the antimeridian: 0.001 degrees of longitude, 87 m.
    wrapped = {**far, "M1": (LAT, 179.9995), "I1": (LAT, -179.9995)}
    assert stage_notices(run(network(main + [line("i", "I", ["I2", "I1"])], stops=wrapped)), "k6", "VAT_005") == []
    # Fewer than five stops in the graph.
    small = network([line("m", "M", ["M1", "M2"]), line("i", "I", ["I2", "I1"])], stops=far)
    assert stage_notices(run(small), "k6", "VAT_005") == []


def test_trip_duration_outliers():
    stops = ["S1", "S2", "S3"]

    def trip(trip_id, departure, duration):
        return (trip_id, "R", [("S1", departure), ("S2", departure + 30), ("S3", departure + duration)])
    # One timetable per time band, so each is judged against the group median (620 s).
    trips = [trip("X0", 3 * 3600, 600), trip("X1", 7 * 3600, 610), trip("X2", 11 * 3600, 620),
             trip("X3", 17 * 3600, 630), trip("X4", 25 * 3600 + 300, 1200), trip("X5", 25 * 3600 + 300, 1200)]
    [n] = stage_notices(run(network(trips, routes={"R": ("R9", 3)})), "k6", "VAT_003")
    assert (n["entity_id"], n["field"], n["observed_value"]) == ("X4", "trip_id", "20min (hour-based expected 10min)")
    assert n["message"] == ("'R9' hattının 'X4' 25:05 kalkışlı seferinin süresi 20dk — bu saatte beklenen ~10dk "
                            "(10dk, beklenenden uzun). Aynı tarife 2 sefer kaydında tekrarlanıyor.")
    assert n["details"] == {"duplicate_trips": "2"}
    # Three distinct timetables are too few to judge.
    assert stage_notices(run(network(trips[2:], routes={"R": ("R9", 3)})), "k6", "VAT_003") == []


def test_routes_carrying_most_trips():
    trips = [line(f"{r}{i}", r, FIVE) for r, n in (("A", 20), ("B", 20), ("C", 10)) for i in range(n)]
    got = findings(network(trips), "VAT_006")
    assert got == [("VAT_006", "A", None, "20/50 (%40)", None), ("VAT_006", "B", None, "20/50 (%40)", None)]
    assert findings(network(trips[1:]), "VAT_006") == []  # 49 trips


def test_too_many_trips_in_one_service_calendar():
    trips = [line(f"A{i}", "A", ["S1", "S2"]) for i in range(51)] + [line(f"B{i}", "B", ["S1", "S2"]) for i in range(50)]
    result = run(network(trips), config={"max_trips_per_route": 50})
    [n] = stage_notices(result, "k6", "OPR_024")
    assert (n["entity_id"], n["observed_value"], n["expected_value"], n["service_id"], n["details"]) == \
        ("A", "51", "≤50", "WKDY", {"route_label": "A"})
    assert n["message"] == "'A' kodlu hat 'WKDY' çalışma takviminde 51 sefer içeriyor — veri birleştirme sorunu olabilir."


@pytest.mark.parametrize("spans, reported", [([30] * 5, "30s"), ([30] * 4, None), ([60] * 5, None),
                                             ([30] * 5 + [0], "30s")])
def test_average_trip_duration_under_a_minute(spans, reported):
    trips = [(f"t{i}", "R", [("S1", 7 * 3600), ("S2", 7 * 3600 + s)]) for i, s in enumerate(spans)]
    assert findings(network(trips), "OPR_025") == ([("OPR_025", None, None, reported, "≥60s")] if reported else [])


def test_shapes_shared_by_many_routes():
    trips = [line(f"p{i}", f"R{i}", ["S1", "S2"], shape="P") for i in range(4)] + \
        [line(f"q{i}", f"R{i + 4}", ["S1", "S2"], shape="Q") for i in range(3)] + \
        [line(f"x{i}", f"R{i + 7}", ["S1", "S2"]) for i in range(3)]
    shapes = {"shapes.txt": "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n" + "".join(
        f"{s},{LAT + STEP},{LON},1\n{s},{LAT + 2 * STEP},{LON},2\n" for s in "PQ")}
    got = stage_notices(run({**network(trips), **shapes}), "k6", "VAT_008")
    assert [(n["entity_id"], n["observed_value"], n["expected_value"]) for n in got] == [
        ("P", "40% (4 routes)", "≤3 routes")]
    assert got[0]["message"] == "'P' shape'i 4 hatta (40%) kullanılıyor — olası yanlış shape ataması."
