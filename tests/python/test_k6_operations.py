"""The operational job: stop patterns, service calendars, vehicle blocks and
accessibility coverage."""
import pytest

from analytics_support import STOP_TIMES_HEADER, findings, run, stage_notices

TRIPS = "route_id,service_id,trip_id,block_id,wheelchair_accessible\n"


def notices_of(result, *rules):
    """The job's notices of these rules in the report's order (by rule, then entity)."""
    return stage_notices(result, "k6", *rules)


def stop_times(*trips):
    """Rows of (trip_id, [(stop_id, time)...]) with stop_sequence counting from 1."""
    return {"stop_times.txt": STOP_TIMES_HEADER + "".join(
        f"{trip},{t},{t},{stop},{i + 1}\n" for trip, calls in trips for i, (stop, t) in enumerate(calls))}


def test_trips_with_fewer_than_two_stops():
    files = stop_times(("T1-WD-0700-OUT", [("HARB", "07:00:00"), ("MRKT", "07:05:00")]),
                       ("T1-WD-0730-IN", [("HILL", "07:30:00")]), ("GHOST", [("HARB", "09:00:00")]))
    got = {n["entity_id"]: (n["line"], n["observed_value"], n["message"])
           for n in stage_notices(run(files), "k6", "OPR_006")}
    assert got == {
        "T1-WD-0730-IN": (4, "1", "'T1' hattının seferinde yalnızca 1 durak var — işlevsel sefer için en az 2 durak "
                                  "gerekli."),
        "GHOST": (5, "1", "'GHOST' hattının seferinde yalnızca 1 durak var — işlevsel sefer için en az 2 durak "
                          "gerekli."),
    }


@pytest.mark.parametrize("stops,expected", [
    ("HARB MRKT HARB", None),                       # a loop
    ("HARB HARB MRKT", None),                       # adjacent repeat
    ("HARB MRKT HARB LIBR", ("HARB", "2× repeat")),
    ("MRKT LIBR MRKT HARB LIBR HILL", ("LIBR", "2× repeat")),  # both recur: the smaller id
])
def test_stop_visited_again_after_others(stops, expected):
    calls = [(s, f"{25 + i // 60:02d}:{i % 60:02d}:00") for i, s in enumerate(stops.split())]
    notices = stage_notices(run(stop_times(("T1-WD-0700-OUT", calls))), "k6", "OPR_007")
    if expected is None:
        assert notices == []
        return
    [n] = notices
    assert (n["details"]["dup_stop"], n["observed_value"]) == expected
    assert n["details"]["stops"] == stops.replace(" ", ",")
    names = {"HARB": "Harbour Square", "LIBR": "Old Library"}
    assert n["message"] == (f"'T1' hattının 25:00 seferinde '{names[expected[0]]}' durağı (kod: '{expected[0]}') "
                            f"2× geçiyor — tekrarlayan operasyon deseni.")


def test_time_text_is_empty_without_a_usable_first_time():
    files = {"stop_times.txt": STOP_TIMES_HEADER + "X,,,HARB,1\nX,07:01:00,07:01:00,MRKT,2\nX,07:02:00,07:02:00,HARB,3\n"
                                                   "X,07:03:00,07:03:00,HILL,4\n",
             "trips.txt": TRIPS + "T1,WKDY,X,,\n"}
    [n] = stage_notices(run(files), "k6", "OPR_007")
    assert n["message"].startswith("'T1' hattının seferinde 'Harbour Square'")


def test_services_without_dates():
    trips = TRIPS + "T1,WKDY,T1-WD-0700-OUT,,\nT1,NONE,A,,\nT1,NONE,B,,\nT1,NONE,C,,\n"
    got = [(n["rule_id"], n["entity_id"], n["line"], n["observed_value"])
           for n in notices_of(run({"trips.txt": trips}), "OPR_011", "OPR_016", "TRP_023", "CAL_024", "TRP_026")]
    assert got == [("CAL_024", "NONE", 3, "3"), ("OPR_011", "NONE", None, "0"),
                   ("TRP_026", "A", 3, "NONE"), ("TRP_026", "B", 4, "NONE"), ("TRP_026", "C", 5, "NONE")]
    assert [r for r, *_ in findings({"trips.txt": trips}, "TRP_023", "CAL_024", "TRP_026", today=0)] == []


def test_no_service_in_the_coming_week():
    # Services end on 20251231: from 20260101 on nothing runs, and both services are stale.
    got = [(n["rule_id"], n["entity_id"], n["observed_value"])
           for n in notices_of(run(today=20260101), "TRP_023", "CAL_024")]
    assert got == [("CAL_024", "WKDY", "3"), ("CAL_024", "WKND", "2"), ("TRP_023", None, "0")]
    # Services that start after the coming week have not started: not stale.
    assert [r for r, *_ in findings(None, "TRP_023", "CAL_024", today=20241201)] == ["TRP_023"]
    assert findings(None, "TRP_023", "CAL_024", today=20251225) == []


def test_no_service_has_any_date():
    files = {"calendar.txt": "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,"
                             "end_date\nWKDY,0,0,0,0,0,0,0,20250101,20251231\n"}
    rules = [n["rule_id"] for n in notices_of(run(files, today=0), "OPR_011", "OPR_016")]
    assert rules == ["OPR_011", "OPR_011", "OPR_016"]


ROUTES = ("route_id,agency_id,route_short_name,route_type\n"
          "BUS,KBT,B,3\nTRAM,KBT,T,0\nFERRY,KBT,F,4\nNOTYPE,KBT,N,\n")


def test_blocks_that_mix_route_types():
    trips = TRIPS + ("NOTYPE,WKDY,N0,B1,\nBUS,WKDY,T1,B1,\nBUS,WKDY,T2,B1,\nTRAM,WKDY,T3,B1,\n"
                     "BUS,WKDY,U1,A2,\nTRAM,WKDY,U3,A2,\nFERRY,WKDY,U2,A2,\nTRAM,WKDY,U3,A2,\n")
    notices = notices_of(run({"routes.txt": ROUTES, "trips.txt": trips}), "TRP_024")
    got = [(n["entity_id"], n["line"], n["observed_value"], n["expected_value"], n["details"]) for n in notices]
    assert got == [
        ("A2", 6, "route_type=0/4", "route_type=3",
         {"block_id": "A2", "first_trip": "U1", "trip_count": "3", "trips": "U2,U3"}),
        ("B1", 3, "route_type=0", "route_type=3",
         {"block_id": "B1", "first_trip": "T1", "trip_count": "1", "trips": "T3"}),
    ]
    assert notices[0]["message"] == ("block_id 'A2' içinde farklı rota tipleri: 'U1' tip-3, ayrıca 3 seferde tip-0/4. "
                                     "Tek blok, tek kök neden: seferler ayrı ayrı listelenmez.")
    assert notices[1]["message"] == "block_id 'B1' içinde farklı rota tipleri: 'T1' tip-3 ve 'T3' tip-0."


def block_feed(*trips):
    """Trips (trip_id, service, start, end) in block B, each with two calls."""
    return {"trips.txt": TRIPS + "".join(f"T1,{s},{t},B,\n" for t, s, _, _ in trips),
            **stop_times(*((t, [("HARB", a), ("HILL", b)]) for t, _, a, b in trips))}


@pytest.mark.parametrize("trips,expected", [
    ([("X", "WKDY", "08:00:00", "09:00:00"), ("Y", "WKDY", "09:00:00", "10:00:00")], []),
    ([("X", "WKDY", "08:00:00", "09:00:00"), ("Y", "WKDY", "08:59:00", "10:00:00")], [("X", "X / Y")]),
    ([("X", "NONE", "08:00:00", "09:00:00"), ("Y", "NONE", "08:30:00", "10:00:00")], [("X", "X / Y")]),
    ([("X", "WKDY", "08:00:00", "09:00:00"), ("Y", "WKND", "08:30:00", "10:00:00")], []),
    ([("X", "WKDY", "08:00:00", "09:00:00"), ("Y", "NONE", "08:30:00", "10:00:00")], []),
    # Three overlapping trips: each trip names its first partner only.
    ([("X", "WKDY", "08:00:00", "09:00:00"), ("Y", "WKDY", "08:10:00", "09:10:00"),
      ("Z", "WKDY", "08:20:00", "09:20:00")], [("X", "X / Y"), ("Y", "Y / Z")]),
])
def test_overlapping_trips_in_a_block(trips, expected):
    got = [(n["entity_id"], n["observed_value"]) for n in notices_of(run(block_feed(*trips)), "TRP_022")]
    assert got == expected


@pytest.mark.parametrize("values,expected", [
    ([""] * 9 + ["1"], [("TRP_025", "90%", None), ("TRP_028", "9/10", "90%")]),
    ([""] * 8 + ["1", "2"], [("TRP_028", "8/10", "80%")]),
    (["0", "1", "1"], [("TRP_028", "1/3", "33%")]),
    (["", "0", ""], [("TRP_029", "3", None)]),
    (["1", "2", "7"], []),
])
def test_trip_accessibility_coverage(values, expected):
    trips = TRIPS + "".join(f"T1,WKDY,X{i},,{v}\n" for i, v in enumerate(values)) + "T1,WKDY,,,\n"
    got = []
    for n in notices_of(run({"trips.txt": trips}), "TRP_028", "TRP_029", "TRP_025"):
        percent = n["message"].rsplit("(", 1)[-1].split(")")[0] if n["rule_id"] == "TRP_028" else None
        got.append((n["rule_id"], n["observed_value"], percent))
    assert got == expected


def test_stop_accessibility_coverage():
    header = "stop_id,stop_name,stop_lat,stop_lon,location_type,wheelchair_boarding,parent_station\n"
    rows = ("HARB,Harbour,38.4215,27.1289,,,ST\nMRKT,Market,38.4248,27.1346,0,2,\n"
            "LIBR,Library,38.4283,27.1401,,0,\nHILL,Hill,38.4326,27.1462,,,\nST,Station,38.42,27.12,1,1,\n")
    result = run({"stops.txt": header + rows})
    assert [(n["rule_id"], n["observed_value"], n["message"]) for n in stage_notices(result, "k6", "STP_037",
                                                                                       "STP_038")] == [
        ("STP_037", "3/4", "4 fiziksel durağın 3 tanesinde wheelchair_boarding bilgisi eksik (75%).")]
    assert findings(None, "STP_037", "STP_038") == []  # the sample declares every stop


def test_each_trip_names_its_first_partner_in_file_order():
    # A's partners are B (no common date), D and E (E starts earlier than D) and H:
    # D is named. Earlier trips in the file never count as partners.
    trips = [("A", "WKDY", "08:00:00", "10:00:00"), ("B", "WKND", "09:00:00", "09:30:00"),
             ("C", "WKDY", "11:00:00", "12:00:00"), ("D", "WKDY", "09:50:00", "11:10:00"),
             ("E", "WKDY", "07:00:00", "08:01:00"), ("F", "WKDY", "12:30:00", "13:00:00"),
             ("G", "WKND", "09:10:00", "09:20:00"), ("H", "WKDY", "06:00:00", "23:00:00")]
    got = [(n["entity_id"], n["observed_value"]) for n in notices_of(run(block_feed(*trips)), "TRP_022")]
    assert got == [("A", "A / D"), ("B", "B / G"), ("C", "C / D"), ("D", "D / H"), ("E", "E / H"), ("F", "F / H")]


def test_many_overlapping_trips_on_other_days_before_the_partner():
    # Forty weekend trips overlap A before its weekday partner Z; each weekend
    # trip's partner is the next one, and the last has none.
    weekend = [(f"N{k:02d}", "WKND", "08:30:00", "08:40:00") for k in range(40)]
    trips = [("A", "WKDY", "08:00:00", "10:00:00"), *weekend, ("Z", "WKDY", "09:00:00", "09:10:00")]
    got = [(n["entity_id"], n["observed_value"]) for n in notices_of(run(block_feed(*trips)), "TRP_022")]
    assert got == [("A", "A / Z")] + [(f"N{k:02d}", f"N{k:02d} / N{k + 1:02d}") for k in range(39)]


def test_a_block_of_more_services_than_are_remembered_per_pair():
    # 2,100 overlapping trips, each on a service of its own single day, and a
    # last trip on the first trip's service: only the first trip has a partner.
    count = 2100
    trips = [(f"T{k:04d}", f"S{k:04d}", "08:00:00", "09:00:00") for k in range(count)]
    trips.append(("LAST", "S0000", "08:30:00", "08:40:00"))
    day = [f"{2025 + k // 336}{1 + k // 28 % 12:02d}{1 + k % 28:02d}" for k in range(count)]
    files = block_feed(*trips)
    files["calendar_dates.txt"] = "service_id,date,exception_type\n" + "".join(
        f"S{k:04d},{day[k]},1\n" for k in range(count))
    got = [(n["entity_id"], n["observed_value"]) for n in notices_of(run(files), "TRP_022")]
    assert got == [("T0000", "T0000 / LAST")]
