/*
 * Tests the shape distance unit check STM_024 and the contactless fare checks XFL_027 to XFL_030
 * through the Feed harness. ShapeFeed adds shapes whose points carry given distances, and two-row
 * trips whose last stop_times row may carry a distance. The shape cases trace the ratio of trip to
 * shape distance around its limits, along with the once-per-shape rule, and show that a late trip
 * in a large feed is found. The fare cases combine agency and route cemv_support, fare media types
 * and products, and follow opted-out routes reached through a network or an area.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"

using namespace k4_support;

namespace {

// Keeps whole notices in emission order, so tests can read any field.
std::vector<Notice> of(const std::vector<Notice>& notices,
                       std::initializer_list<std::string_view> codes) {
  std::vector<Notice> out;
  for (const auto& n : notices)
    for (const auto code : codes)
      if (n.rule_id == code) out.push_back(n);
  return out;
}

// A shape whose points carry these distances, and trips on it whose last
// stop_times row carries the given distance.
struct ShapeFeed {
  Feed feed;
  // Each trip adds two stop_times rows, so the next trip's first line moves on by two.
  std::uint32_t next_line = 2;

  // The id is appended to shape_ids, and every point refers to it by its pool index, the last
  // slot.
  void shape(const std::string& id, const std::vector<double>& distances) {
    auto& pool = feed.records.shape_ids;
    pool.push_back(id);
    for (const double d : distances)
      feed.records.shapes.push_back(
          {.shape_dist_traveled = d, .shape_index = static_cast<std::uint32_t>(pool.size() - 1)});
  }
  // Every trip runs on route R1 with two rows at stops A and B.
  void trip(const std::string& id, const std::string& shape, std::optional<float> last) {
    feed.trip(id, "R1", "", shape);
    feed.stop_times(id, {"A", "B"}, next_line);
    next_line += 2;
    // rows.back() is the trip's B row, appended by the call just above.
    if (last) feed.records.stop_times_index.rows.back().shape_dist_traveled = *last;
  }
};

TEST(ShapeDistanceUnits, RatioOutsideTheRangeOncePerShape) {
  ShapeFeed s;
  s.shape("KM", {0.0, 10.5});
  s.shape("EDGE", {0.0, 10.0});
  s.shape("ZERO", {0.0});
  s.shape("NONE", {std::numeric_limits<double>::quiet_NaN()});
  // 10500 / 10.5 gives a ratio of 1000, reported.
  s.trip("T1", "KM", 10500.0f);      // kilometres against metres
  s.trip("T2", "KM", 10500.0f);      // the shape is reported already
  // 25 / 10 is exactly 2.5 and is not reported, while T4's 3.9 / 10 = 0.39 is.
  s.trip("T3", "EDGE", 25.0f);       // exactly 2.5
  s.trip("T4", "EDGE", 3.9f);        // below 0.4
  s.trip("T5", "ZERO", 100.0f);      // no positive shape distance
  s.trip("T6", "NONE", 100.0f);      // no shape distance at all
  s.trip("T7", "KM", std::nullopt);  // no stop_times distance
  const auto found = of(s.feed.run().notices, {"STM_024"});
  ASSERT_EQ(found.size(), 2u);
  // Values are printed with two decimals, and the finding has no line number.
  EXPECT_EQ(row_of(found[0]),
            (Row{"STM_024", EntityType::Trip, "T1", "stop_times.txt", nullopt,
                 "shape_dist_traveled", "10500.00", "10.50",
                 "'T1' seferinin stop_times.txt'teki shape_dist_traveled (max 10500.00) ile shape "
                 "'KM' toplam mesafesi (10.50) arasındaki oran 1000.00× — birim uyumsuzluğu "
                 "(metre/ayak/km karışımı) olabilir."}));
  EXPECT_EQ(found[1].entity_id, "T4");
  EXPECT_EQ(found[1].observed_value, "3.90");
}

// Enough trips for the per-trip scan to be split into several jobs; only the
// last trip is off, so a trip lost at a job boundary shows.
TEST(ShapeDistanceUnits, LastOfManyTripsIsFound) {
  ShapeFeed s;
  s.shape("M", {0.0, 100.0});
  constexpr int kTrips = 20001;
  // 20000 ordinary trips with ratio 1, then LAST as trip 20001.
  for (int i = 0; i + 1 < kTrips; ++i) s.trip("T" + std::to_string(i), "M", 100.0f);
  // 100000 / 100 gives a ratio of 1000, the only finding expected.
  s.trip("LAST", "M", 100000.0f);
  const auto found = of(s.feed.run().notices, {"STM_024"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].entity_id, "LAST");
  EXPECT_EQ(found[0].observed_value, "100000.00");
}

// One case: agency and route cemv_support, the media type when media exist, whether a product and
// leg rule use it, and the codes expected in order.
struct Cemv {
  std::optional<std::uint32_t> agency;
  std::vector<std::optional<std::uint32_t>> routes;
  std::optional<std::uint32_t> media_type;
  bool products = false;
  std::vector<std::string> codes;
};

TEST(ContactlessFares, FlagsAgainstMedia) {
  const std::vector<Cemv> cases = {
      {1u, {1u}, 2u, true, {"XFL_028", "XFL_029"}},
      {1u, {}, std::nullopt, false, {}},
      {std::nullopt, {0u}, 3u, false, {"XFL_030"}},
      {std::nullopt, {}, 3u, true, {"XFL_030"}},
      {1u, {2u}, 3u, true, {"XFL_027"}},  // catch-all rule on a contactless product
      {1u, {1u}, 3u, true, {}},
  };
  // Each case builds its own Feed.
  for (const auto& c : cases) {
    Feed feed;
    feed.records.agency.push_back({.agency_id = "A", .cemv_support = c.agency});
    for (std::size_t i = 0; i < c.routes.size(); ++i)
      feed.records.routes.push_back(
          {.route_id = "R" + std::to_string(i + 1), .cemv_support = c.routes[i]});
    if (c.media_type)
      feed.records.fare_media.push_back({.fare_media_id = "M", .fare_media_type = c.media_type});
    if (c.products) {
      // Product P uses medium M; the leg rule names only the product.
      feed.records.fare_products.push_back({.fare_product_id = "P", .fare_media_id = "M"});
      feed.records.fare_leg_rules.push_back({.fare_product_id = "P"});
    }
    std::vector<std::string> got;
    for (const auto& n : of(feed.run().notices, {"XFL_027", "XFL_028", "XFL_029", "XFL_030"}))
      got.emplace_back(n.rule_id);
    // The streamed count labels which case failed.
    EXPECT_EQ(got, c.codes) << c.codes.size();
  }
}

TEST(ContactlessFares, OptedOutRoutesReachedByNetworkOrArea) {
  Feed feed;
  feed.records.agency.push_back({.agency_id = "A", .cemv_support = 1u});
  auto& routes = feed.records.routes;
  routes.push_back({.route_id = "RN", .network_id = "NET", .cemv_support = 2u});
  // RL reaches NET only through route_networks.txt and is not among the expected findings.
  routes.push_back({.route_id = "RL", .cemv_support = 2u});  // NET only in route_networks.txt
  routes.push_back({.route_id = "RA", .cemv_support = 2u});  // stops in area AR
  routes.push_back({.route_id = "RX", .cemv_support = 2u});  // shares nothing
  feed.records.route_networks.push_back({.network_id = "NET", .route_id = "RL"});
  feed.records.fare_media.push_back({.fare_media_id = "M", .fare_media_type = 3u});
  feed.records.fare_products.push_back({.fare_product_id = "P", .fare_media_id = "M"});
  // Two catch-all paths to the contactless product: one by network NET, one by destination area
  // AR.
  feed.records.fare_leg_rules.push_back({.network_id = "NET", .fare_product_id = "P"});
  feed.records.fare_leg_rules.push_back({.to_area_id = "AR", .fare_product_id = "P"});
  feed.records.stop_areas.push_back({.area_id = "AR", .stop_id = "S2"});
  feed.trip("TA", "RA");
  feed.trip("TX", "RX");
  auto& index = feed.records.stop_times_index;
  // Stop index 0 is S1 and index 1 is S2.
  index.stop_intern = {"S1", "S2"};
  // TA calls at S2, which lies in area AR.
  index.trip_stop_set["TA"] = {0, 1};
  index.trip_stop_set["TX"] = {0, 7};  // an index without a stop_id is ignored
  std::vector<std::string> routes_found;
  for (const auto& n : of(feed.run().notices, {"XFL_027"})) {
    EXPECT_EQ(n.file, "routes.txt");
    EXPECT_EQ(n.field, "cemv_support");
    routes_found.push_back(n.entity_id.value_or(""));
  }
  // Only RN and RA are reported, in that order; RL and RX are not.
  EXPECT_EQ(routes_found, (std::vector<std::string>{"RN", "RA"}));
}

}  // namespace
