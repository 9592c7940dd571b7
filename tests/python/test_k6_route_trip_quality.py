"""The route and trip text job: single-trip and inactive routes, trips without
names, headsigns naming a stop on the way, repeated URLs and names, stop URLs
shared with agencies or routes, overlapping flexible windows."""
import pytest

from analytics_support import STOP_TIMES_HEADER, findings, run, stage_notices

TRIPS = "route_id,service_id,trip_id,trip_headsign,trip_short_name\n"
ROUTES = "route_id,agency_id,route_short_name,route_long_name,route_type,route_url\n"


def messages(files, *rules, **kwargs):
    return sorted((n["rule_id"], n["entity_id"], n["message"])
                  for n in stage_notices(run(files, **kwargs), "k6", *rules))


def test_single_trip_and_inactive_routes():
    trips = TRIPS + "T1,WKDY,A,X,\nT1,WKDY,B,X,\nGHOST,NONE,C,X,\n"
    result = run({"trips.txt": trips})
    got = [(n["rule_id"], n["entity_id"], n["line"], n.get("service_id"), n["message"])
           for n in stage_notices(result, "k6", "TRP_013", "RTS_016")]
    assert got == [
        ("RTS_016", "GHOST", None, None, "'GHOST' hattının hiçbir seferinde aktif takvim günü yok."),
        ("TRP_013", "GHOST", 4, "NONE", "'GHOST' hattında yalnızca 1 sefer var — düşük frekans sinyali."),
    ]
    no_calendar = run(drop=("calendar.txt",))
    assert [n["entity_id"] for n in stage_notices(no_calendar, "k6", "RTS_016")] == ["T1"]


def test_trips_without_headsign_or_short_name():
    routes = ROUTES + "T1,KBT,T1,,0,\nLONG,KBT,,Long Name,3,\nBARE,KBT,,,3,\n"
    trips = TRIPS + ("T1,WKDY,T1-WD-0700-OUT,,\nT1,WKDY,SPACE, ,\nLONG,WKDY,L,,\nBARE,WKDY,B,,\n"
                     "NOROUTE,WKDY,N,,\n")
    stop_times = STOP_TIMES_HEADER + "B,25:10:00,25:10:00,HARB,1\nB,25:20:00,25:20:00,HILL,2\n"
    got = messages({"routes.txt": routes, "trips.txt": trips, "stop_times.txt": stop_times}, "TRP_011")
    assert got == [
        ("TRP_011", "B", "'BARE' hattının 25:10 kalkışlı seferinde yön adı (trip_headsign) ve kısa ad girilmemiş — "
                         "yolcu bilgisi yok."),
        ("TRP_011", "N", "'NOROUTE' hattının seferinde yön adı (trip_headsign) ve kısa ad girilmemiş — yolcu "
                         "bilgisi yok."),
    ]


STOPS = ("stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n"
         "A,Alpha,38.41,27.11,0,\nB,Central,38.42,27.12,0,\nC,Gamma,38.43,27.13,0,\nD,central ,38.44,27.14,0,\n"
         "E,Echo,38.45,27.15,0,\n")


@pytest.mark.parametrize("headsign,stops,reported", [
    ("Central", "A B C", True),     # names a stop on the way
    ("Alpha", "A B C", True),       # the first stop counts too
    (" CENTRAL ", "A B C", True),   # compared trimmed and lower-cased
    ("Central", "A C D", False),    # the terminal's trimmed, lower-cased name
    ("Central", "A B C B E", False),  # B is passed twice
    ("Central", "A B B E", True),   # consecutive calls are one visit
    ("Central", "A B C A", False),  # a circular trip
    (" ", "A B C", False),
])
def test_headsign_naming_a_stop_on_the_way(headsign, stops, reported):
    calls = stops.split()
    stop_times = STOP_TIMES_HEADER + "".join(f"X,08:{i:02d}:00,08:{i:02d}:00,{s},{i + 1}\n" for i, s in enumerate(calls))
    files = {"stops.txt": STOPS, "trips.txt": TRIPS + f"T1,WKDY,X,{headsign},\n", "stop_times.txt": stop_times}
    got = messages(files, "TRP_020")
    expected = [("TRP_020", "X", f"'T1' hattının 08:00 kalkışlı seferinde yön adı '{headsign.strip()}' terminal "
                                 f"durak değil, ara durak adıyla eşleşiyor.")]
    assert got == (expected if reported else [])


@pytest.mark.parametrize("later_record,reported", [
    ("B,Beta,38.42,27.12,0,\n", False),    # the later name of B is no headsign
    ("A,Central,38.41,27.11,0,\n", True),  # the later name of A is the headsign
])
def test_headsign_against_the_last_record_of_a_stop(later_record, reported):
    stop_times = STOP_TIMES_HEADER + "".join(f"X,08:{i:02d}:00,08:{i:02d}:00,{s},{i + 1}\n"
                                             for i, s in enumerate(["A", "B", "E"]))
    files = {"stops.txt": STOPS + later_record, "trips.txt": TRIPS + "T1,WKDY,X,Central,\n",
             "stop_times.txt": stop_times}
    assert bool(messages(files, "TRP_020")) == reported


def test_route_url_repeating_the_agency_url():
    agency = ("agency_id,agency_name,agency_url,agency_timezone\n"
              "A1,One,https://one.example/,Europe/Istanbul\nA2,Two,https://two.example/,Europe/Istanbul\n")
    routes = ROUTES + ("R1,A1,R1,,3,https://one.example/\nR2,A2,,Two Line,3,https://one.example/\n"
                       "R3,A1,R3,,3,https://ONE.example/\nR4,,R4,,3,https://one.example/\n")
    got = findings({"agency.txt": agency, "routes.txt": routes}, "RTS_020")
    assert got == [("RTS_020", "R1", 2, "https://one.example/", None)]
    single = findings({"routes.txt": ROUTES + "R4,,R4,,3,https://transit.kestrelbay.example/\n"}, "RTS_020")
    assert [e for _, e, *_ in single] == ["R4"]


@pytest.mark.parametrize("short,long,reported", [
    ("12", "Line 12 Express", True),
    ("12", "Line 123", False),
    ("a", "A", True),
    ("X", "X Express", False),
    ("Ab", "ab-ABC", True),
    ("İz", "Hat İzmir", False),
])
def test_long_name_repeating_the_short_name(short, long, reported):
    got = findings({"routes.txt": ROUTES + f"R1,KBT,{short},{long},3,\n"}, "RTS_022")
    assert got == ([("RTS_022", "R1", 2, long, None)] if reported else [])


def test_stop_urls_shared_with_agency_and_route_urls():
    routes = ROUTES + "T1,KBT,T1,,0,https://transit.kestrelbay.example/t1\n"
    stops = "stop_id,stop_name,stop_lat,stop_lon,stop_url\n" + "".join(
        f"S{i},Stop {i},38.4{i},27.1{i},HTTPS://transit.kestrelbay.example:443\n" for i in (7, 3, 1, 6, 5, 4, 2)) + \
        "R,Route stop,38.5,27.2,https://transit.kestrelbay.example/t1\nX,Own,38.6,27.3,https://x.example/\n"
    notices = stage_notices(run({"routes.txt": routes, "stops.txt": stops}), "k6", "STP_034", "STP_035")
    got = [(n["rule_id"], n["entity_id"], n["line"], n["observed_value"], n["details"]) for n in notices]
    assert got == [
        ("STP_034", "S1", 4, "HTTPS://transit.kestrelbay.example:443",
         {"normalized_url": "https://transit.kestrelbay.example/", "stop_count": "7",
          "representative_stop_ids": "S1,S2,S3,S4,S5", "additional_stop_count": "2"}),
        ("STP_035", "R", 9, "https://transit.kestrelbay.example/t1",
         {"normalized_url": "https://transit.kestrelbay.example/t1", "stop_count": "1",
          "representative_stop_ids": "R"}),
    ]
    assert notices[0]["message"] == ("'S1' durağının stop_url değeri bir acente URL'siyle aynı; 7 durak aynı URL'yi "
                                     "kullanıyor: 'HTTPS://transit.kestrelbay.example:443'.")


def flex_rows(*windows):
    header = ("trip_id,stop_sequence,location_group_id,start_pickup_drop_off_window,end_pickup_drop_off_window,"
              "pickup_type,drop_off_type\n")
    return {"stop_times.txt": header + "".join(
        f"T1-WD-0700-OUT,{i + 1},G1,{a},{b},{p},{d}\n" for i, (a, b, p, d) in enumerate(windows))}


@pytest.mark.parametrize("windows,line", [
    ([("08:00:00", "09:00:00", 2, 2), ("09:00:00", "10:00:00", 2, 2)], None),
    ([("08:00:00", "09:00:00", 2, 2), ("08:30:00", "09:30:00", 2, 2)], 3),
    ([("08:00:00", "09:00:00", 1, 2), ("08:30:00", "09:30:00", 2, 1)], None),
    ([("08:00:00", "09:00:00", 1, 0), ("08:30:00", "09:30:00", 1, 0), ("07:00:00", "07:30:00", 0, 0)], 3),
])
def test_overlapping_flexible_windows(windows, line):
    got = [(n["line"], n["message"]) for n in stage_notices(run(flex_rows(*windows)), "k6", "PDW_006")]
    expected = [(line, "trip_id 'T1-WD-0700-OUT' için zone 'G1' içinde aynı biniş/iniş rolüyle örtüşen "
                       "pickup/drop-off pencereleri var.")]
    assert got == (expected if line else [])
