/*
 * Tests the checks on transfers.txt: stop, trip and route references, the min_transfer_time
 * ceiling, the walking speed the time implies between two stops, in-seat transfer rules, trip and
 * stop agreement, and the separate conflict and duplicate passes. transfers_feed() builds stops
 * with coordinates and location types, two routes, four trips and a stop-times index whose
 * per-trip stop sets come from visits(). briefs() reduces each transfers.txt finding to a tuple
 * for comparison, and message() fetches one finding's text.
 */
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "lasting_text.hpp"

using namespace k4_support;

namespace {

using gtfs_pipeline::k2::transfers::TransferRecord;
using Opt = std::optional<std::string>;

// (code, line, field, observed, expected, scope key)
using Brief = std::tuple<std::string, std::uint64_t, Opt, Opt, Opt, Opt>;

// Reduces each transfers.txt finding to a Brief and asserts its entity type along the way. A
// finding without a line gets 0, and findings of other files are dropped.
std::vector<Brief> briefs(const std::vector<Notice>& notices) {
  std::vector<Brief> out;
  for (const auto& n : notices) {
    if (n.file != "transfers.txt") continue;
    EXPECT_EQ(n.entity_type, EntityType::Transfer) << n.id;
    out.emplace_back(n.rule_id, n.line.value_or(0), n.field, n.observed_value,
                     n.expected_value.to_optional(), n.scope_key.to_optional());
  }
  return out;
}

// Returns the message of the first finding with this code and line. '(none)' makes a missing
// finding show up as a plain string mismatch.
std::string message(const std::vector<Notice>& notices, const std::string& code,
                    std::uint64_t line) {
  for (const auto& n : notices)
    if (n.rule_id == code && n.line == line) return n.message;
  return "(none)";
}

// The stops each trip's stop_times rows visit, as the stop-times index keeps them.
void visits(Feed& feed, const std::string& trip, const std::vector<std::string>& stops) {
  auto& index = feed.records.stop_times_index;
  feed.stop_times(trip, stops, static_cast<std::uint32_t>(index.rows.size() + 2));
  auto& set = index.trip_stop_set[lasting_text(trip)];
  for (const auto& stop : stops) {
    // stop_index gives each new stop text the next position in stop_intern. try_emplace leaves a
    // known stop's position alone, and the text is pushed only when it was inserted, so the two
    // stay aligned.
    auto [it, inserted] = index.stop_index.try_emplace(
        lasting_text(stop), static_cast<std::uint32_t>(index.stop_intern.size()));
    if (inserted) index.stop_intern.push_back(stop);
    // trip_stop_set holds these positions, not the stop texts.
    set.insert(it->second);
  }
}

// S1 and S2 are plain stops, ST has location_type 1 and EN has 2. T1 runs on R1 (route_type 3), T2
// on R2 (route_type 0), and T3 and T4 on R1.
Feed transfers_feed() {
  Feed feed;
  auto& stops = feed.records.stops;
  stops.push_back({.stop_lat = 0.0, .stop_lon = 0.0, .stop_id = "S1", .location_type = 0u});
  // About 100 m north of S1.
  stops.push_back({.stop_lat = 0.0009, .stop_lon = 0.0, .stop_id = "S2"});
  stops.push_back({.stop_id = "ST", .location_type = 1u});
  stops.push_back({.stop_id = "EN", .location_type = 2u});
  feed.records.routes.push_back({.route_id = "R1", .route_type = 3u});
  feed.records.routes.push_back({.route_id = "R2", .route_type = 0u});
  feed.trip("T1", "R1");
  feed.trip("T2", "R2");
  feed.trip("T3", "R1");  // no stop_times
  feed.trip("T4", "R1");
  visits(feed, "T1", {"S1", "S2"});
  visits(feed, "T2", {"S2"});
  visits(feed, "T4", {"S1"});
  return feed;
}

TransferRecord transfer(std::string from, std::string to, std::uint64_t line) {
  return {.from_stop_id = std::move(from), .to_stop_id = std::move(to), .line = line};
}

// Rows 2 to 10 each trip one or more checks, and the findings are listed per row in emission
// order. TRF_012 comes last, after all row checks, because row 3 repeats row 2's stop pair with no
// trip or route set.
TEST(Transfers, EveryRowCheckInItsOrder) {
  Feed feed = transfers_feed();
  auto& t = feed.records.transfers;
  t.push_back(transfer("S1", "S2", 2));
  // 3601 s is one second over the 3600 s limit.
  t.back().min_transfer_time = 3601u;
  t.push_back(transfer("S1", "S2", 3));
  // 100.08 m in 30 s is 3.336 m/s, shown as 3.34 against the 2.00 m/s limit.
  t.back().min_transfer_time = 30u;
  // The observed value keeps the leading space, while the scope key reads 'S9|S2'.
  t.push_back(transfer(" S9", "S2", 4));
  t.push_back(transfer("S1", "S2", 5));
  // T9 is in no trips.txt record. This gives TRF_018, plus TRF_006 and TRF_007 for the two trip
  // fields.
  t.back().from_trip_id = "T9";
  t.back().to_trip_id = "T9";
  t.push_back(transfer("S1", "S2", 6));
  t.back().from_route_id = "R9";
  t.back().to_route_id = "R8";
  t.push_back(transfer("S1", "S2", 7));
  // Type 4 with only from_trip_id set gives TRF_013. T3 has no stop_times rows, which gives
  // TRF_014, and S1 is not among its stops, which gives XFL_021.
  t.back().transfer_type = 4u;
  t.back().from_trip_id = "T3";
  t.push_back(transfer("S1", "S2", 8));
  // Type 4 between T1 (R1, route_type 3) and T2 (R2, route_type 0) gives TRF_019 with 'from=3,
  // to=0'.
  t.back().transfer_type = 4u;
  t.back().from_trip_id = "T1";
  t.back().to_trip_id = "T2";
  t.push_back(transfer("S2", "S1", 9));
  t.back().from_trip_id = "T1";
  // T1 runs on R1, so naming R2 gives both TRF_017 and XFL_020, each expecting R1.
  t.back().from_route_id = "R2";
  // EN and ST are not among T1's or T4's stops, so each gets XFL_021. EN's location_type 2 gives
  // TRF_021, and ST's location_type 1 gives TRF_015.
  t.push_back(transfer("EN", "ST", 10));
  t.back().transfer_type = 5u;
  t.back().from_trip_id = "T1";
  t.back().to_trip_id = "T4";

  const auto k4 = feed.run();
  EXPECT_EQ(briefs(k4.notices),
            (std::vector<Brief>{
                {"TRF_010", 2, "min_transfer_time", "3601s", "≤ 3600s", "S1|S2"},
                {"TRF_020", 3, "min_transfer_time", "3.34 m/s", "≤ 2.00 m/s", nullopt},
                {"TRF_003", 4, "from_stop_id", " S9", nullopt, "S9|S2"},
                {"TRF_018", 5, "from_trip_id", "T9", nullopt, nullopt},
                {"TRF_006", 5, "from_trip_id", "T9", nullopt, "T9"},
                {"TRF_007", 5, "to_trip_id", "T9", nullopt, "T9"},
                {"TRF_008", 6, "from_route_id", "R9", nullopt, "R9"},
                {"TRF_009", 6, "to_route_id", "R8", nullopt, "R8"},
                {"TRF_013", 7, "from_trip_id|to_trip_id", nullopt,
                 "both trip_id values are required for type 4/5", nullopt},
                {"TRF_014", 7, "from_trip_id", "T3", nullopt, nullopt},
                {"XFL_021", 7, "from_stop_id", "S1", nullopt, nullopt},
                {"TRF_019", 8, "from_trip_id", "from=3, to=0", nullopt, nullopt},
                {"TRF_017", 9, "from_route_id", "R2", "R1", nullopt},
                {"XFL_020", 9, "from_route_id", "R2", "R1", nullopt},
                {"XFL_021", 10, "from_stop_id", "EN", nullopt, nullopt},
                {"XFL_021", 10, "to_stop_id", "ST", nullopt, nullopt},
                {"TRF_021", 10, "from_stop_id", "EN", "location_type 0 or 1", nullopt},
                {"TRF_015", 10, "to_stop_id", "ST", "location_type != 1", nullopt},
                {"TRF_012", 3, "from_stop_id|to_stop_id", "S1|S2", nullopt, nullopt},
            }));
  EXPECT_EQ(message(k4.notices, "TRF_010", 2),
            "'S1' → 'S2' aktarmasının min_transfer_time değeri 3601s (60 dakika) çok uzun.");
  EXPECT_EQ(message(k4.notices, "TRF_020", 3),
            "'S1' → 'S2' aktarması 100m mesafeyi 30s içinde yürümeyi gerektiriyor (3.34 m/s).");
  EXPECT_EQ(message(k4.notices, "TRF_019", 8),
            "In-seat aktarma: from_trip_id 'T1' route_type=3, to_trip_id 'T2' route_type=0 — "
            "uyumsuz.");
  EXPECT_EQ(message(k4.notices, "TRF_017", 9),
            "from_trip_id 'T1' route_id 'R1' ile ilişkili, ancak from_route_id 'R2' belirtilmiş.");
  EXPECT_EQ(message(k4.notices, "XFL_020", 9),
            "from_trip_id 'T1' seferinin gerçek hattı 'R1', ancak from_route_id 'R2' belirtilmiş.");
  EXPECT_EQ(message(k4.notices, "XFL_021", 10),
            "from_stop_id 'EN', from_trip_id 'T1' seferinin stop_times kayıtlarında yer almıyor.");
  EXPECT_EQ(message(k4.notices, "TRF_012", 3),
            "'S1' → 'S2' aktarma çifti yineleniyor (ilk görünüm: satır 2).");
  const auto trf_018 = std::find_if(k4.notices.begin(), k4.notices.end(),
                                    [](const Notice& n) { return n.rule_id == "TRF_018"; });
  // TRF_018 is scoped to the undeclared trip itself.
  ASSERT_NE(trf_018, k4.notices.end());
  EXPECT_EQ(trf_018->entity_id, "T9");
}

// 100.08 m takes 1.962 m/s in 51 s and 2.042 m/s in 49 s, on either side of 2 m/s.
TEST(Transfers, BoundariesOfTimeAndSpeed) {
  // (min_transfer_time, codes): 3600 s is allowed, 0 s never judges the walk,
  // about 100 m in 51 s is below 2 m/s, in 49 s above.
  const std::vector<std::pair<std::uint32_t, std::vector<std::string>>> cases = {
      {3600, {}}, {3630, {"TRF_010"}}, {0, {}}, {51, {}}, {49, {"TRF_020"}}};
  for (const auto& [seconds, expected] : cases) {
    Feed feed = transfers_feed();
    feed.records.transfers.push_back(transfer("S1", "S2", 2));
    feed.records.transfers.back().min_transfer_time = seconds;
    const auto k4 = feed.run();
    std::vector<std::string> got;
    for (const auto& b : briefs(k4.notices)) got.push_back(std::get<0>(b));
    EXPECT_EQ(got, expected) << seconds;
    // 3630 s is 60.5 minutes, yet the message shows 60.
    if (seconds == 3630) {
      EXPECT_EQ(message(k4.notices, "TRF_010", 2),
                "'S1' → 'S2' aktarmasının min_transfer_time değeri 3630s (60 dakika) çok "
                "uzun.");
    }
  }
}

TEST(Transfers, WalkingSpeedWhereverThePairLies) {
  // Each pair is 0.01 degree of arc apart, 1111.95 m on a sphere of radius
  // 6,371 km: 555 s asks for 2.0035 m/s, 556 s for 1.9999 m/s. Along a
  // meridian, along the 60th parallel (0.02 degree of longitude), across the
  // antimeridian, and the same pairs read in the other direction.
  struct Pair {
    double lat1, lon1, lat2, lon2;
  };
  const Pair pairs[] = {{10.0, 20.0, 10.01, 20.0},
                        {60.0, 20.0, 60.0, 20.02},
                        {0.0, 179.995, 0.0, -179.995},
                        {-10.01, -20.0, -10.0, -20.0}};
  for (const auto& p : pairs) {
    // 555 s counts as slow: 2.0035 m/s is shown as '2.00 m/s' and is over the limit even though
    // the rounded text equals it.
    for (const auto& [seconds, slow] : {std::pair{555u, true}, std::pair{556u, false}}) {
      Feed feed;
      feed.records.stops.push_back({.stop_lat = p.lat1, .stop_lon = p.lon1, .stop_id = "A"});
      feed.records.stops.push_back({.stop_lat = p.lat2, .stop_lon = p.lon2, .stop_id = "B"});
      for (const auto& [from, to, line] : {std::tuple{"A", "B", 2u}, std::tuple{"B", "A", 3u}}) {
        feed.records.transfers.push_back(transfer(from, to, line));
        feed.records.transfers.back().min_transfer_time = seconds;
      }
      const auto k4 = feed.run();
      std::vector<Brief> expected;
      if (slow)
        for (std::uint64_t line : {2u, 3u})
          expected.emplace_back("TRF_020", line, "min_transfer_time", "2.00 m/s", "≤ 2.00 m/s",
                                std::nullopt);
      EXPECT_EQ(briefs(k4.notices), expected) << p.lat1 << " " << p.lon1 << " " << seconds;
    }
  }
  // Latitudes beyond a pole are still measured by the formula: (100, 0) and
  // (100, 180) lie 10 degrees of arc apart, 2,223,899 m, 617.75 m/s in an hour.
  Feed feed;
  // 2,223,899 m over 3600 s is 617.75 m/s.
  feed.records.stops.push_back({.stop_lat = 100.0, .stop_lon = 0.0, .stop_id = "A"});
  feed.records.stops.push_back({.stop_lat = 100.0, .stop_lon = 180.0, .stop_id = "B"});
  feed.records.transfers.push_back(transfer("A", "B", 2));
  feed.records.transfers.back().min_transfer_time = 3600u;
  EXPECT_EQ(briefs(feed.run().notices),
            (std::vector<Brief>{{"TRF_020", 2, "min_transfer_time", "617.75 m/s", "≤ 2.00 m/s",
                                 std::nullopt}}));
}

// Rows 2 to 4, with no trip or route, give only TRF_012, while rows 5 to 7 give only TRF_016. All
// TRF_016 findings precede the TRF_012 findings. Rows 8 and 9 each form a key of their own and
// give neither.
TEST(Transfers, ConflictsAndDuplicatesAreSeparatePasses) {
  Feed feed = transfers_feed();
  auto& t = feed.records.transfers;
  // Three identical stop pairs: two duplicates naming the first row.
  for (std::uint64_t line : {2, 3, 4}) t.push_back(transfer("S1", "S2", line));
  // Three rows with the same stops and trips: two conflicts, no duplicate.
  for (std::uint64_t line : {5, 6, 7}) {
    t.push_back(transfer("S1", "S2", line));
    t.back().from_trip_id = "T1";
    t.back().to_trip_id = "T1";
  }
  // Same stops, another trip: a key of its own.
  t.push_back(transfer("S1", "S2", 8));
  t.back().from_trip_id = "T4";
  // The pair in the other direction is another pair.
  t.push_back(transfer("S2", "S1", 9));

  const auto k4 = feed.run();
  std::vector<Brief> passes;
  for (const auto& b : briefs(k4.notices))
    if (std::get<0>(b) == "TRF_016" || std::get<0>(b) == "TRF_012") passes.push_back(b);
  // The key joins the six fields with '|', and the two empty route ids leave the trailing '||'.
  const std::string key = "S1|S2|T1|T1||";
  const std::string fields =
      "from_stop_id|to_stop_id|from_trip_id|to_trip_id|from_route_id|to_route_id";
  EXPECT_EQ(passes, (std::vector<Brief>{
                        {"TRF_016", 6, fields, key, nullopt, nullopt},
                        {"TRF_016", 7, fields, key, nullopt, nullopt},
                        {"TRF_012", 3, "from_stop_id|to_stop_id", "S1|S2", nullopt, nullopt},
                        {"TRF_012", 4, "from_stop_id|to_stop_id", "S1|S2", nullopt, nullopt},
                    }));
  // Each conflict names the first row of its key, which is row 5.
  EXPECT_EQ(message(k4.notices, "TRF_016", 7),
            "Aynı (from_stop, to_stop, trip, route) kombinasyonunda çakışan transfer kaydı (ilk "
            "görünüm: satır 5); öncelik belirsiz.");
  EXPECT_EQ(message(k4.notices, "TRF_012", 4),
            "'S1' → 'S2' aktarma çifti yineleniyor (ilk görünüm: satır 2).");
}

TEST(Transfers, EmptyStopsAndUnreadableRoutes) {
  Feed feed = transfers_feed();
  feed.records.stops.clear();
  // The scope key 'EN|' joins the from id with the empty to id.
  feed.records.transfers.push_back(transfer("EN", "", 2));
  feed.records.transfers.back().min_transfer_time = 1u;
  // R9 is neither R1 nor R2, which gives TRF_008 while routes.txt is readable.
  feed.records.transfers.back().from_route_id = "R9";
  // No stops declared: the stop is unknown, its kind and distance never judged;
  // the empty to_stop_id is not a reference.
  EXPECT_EQ(briefs(feed.run().notices),
            (std::vector<Brief>{{"TRF_003", 2, "from_stop_id", "EN", nullopt, "EN|"},
                                {"TRF_008", 2, "from_route_id", "R9", nullopt, "R9"}}));
  // routes.txt present but unreadable: no route can be known to be undeclared.
  feed.unavailable = {"routes.txt"};
  EXPECT_EQ(briefs(feed.run().notices),
            (std::vector<Brief>{{"TRF_003", 2, "from_stop_id", "EN", nullopt, "EN|"}}));
}

}  // namespace
