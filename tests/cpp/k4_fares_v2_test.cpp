// Fares v2 and grouping-file references, and the default rider category of products.
#include <gtest/gtest.h>

#include "k4_records_support.hpp"
#include "pipeline/k4_cross_ref/fares/fare_rules_checks.hpp"
#include "pipeline/k4_cross_ref/fares/fares_v2_checks.hpp"
#include "kept_text.hpp"

using namespace k4_records_support;
using gtfs_pipeline::k4_cross_ref::check_fares_v2;
using gtfs_pipeline::k4_cross_ref::FaresInput;
using Strings = std::vector<std::string>;

namespace {

// Runs only the fares v2 checks, with the counter starting at 0.
Notices run(const k2::EntityRecords& records) {
  const auto map = entity_map_for(records);
  Notices out;
  std::uint32_t counter = 0;
  check_fares_v2(FaresInput{records, map, availability}, out, counter);
  return out;
}

void product(k2::EntityRecords& r, std::string id, Opt category, Opt media = std::nullopt) {
  k2::fare_products::FareProductRecord p;
  p.fare_product_id = std::move(id);
  p.rider_category_id = std::move(category);
  p.fare_media_id = std::move(media);
  p.line = r.fare_products.size() + 2;
  r.fare_products.push_back(std::move(p));
}

// Categories get no line; an empty is_default leaves the flag unset.
void category(k2::EntityRecords& r, std::string id, std::optional<std::uint32_t> is_default = {}) {
  k2::rider_categories::RiderCategoryRecord c;
  c.rider_category_id = std::move(id);
  c.is_default_fare_category = is_default;
  r.rider_categories.push_back(std::move(c));
}

// Returns a reference into fare_leg_rules so the caller can set more fields; the next push_back
// may reallocate the vector, so the reference must be used before another leg is added.
k2::fare_leg_rules::FareLegRuleRecord& leg(k2::EntityRecords& r, std::string product_id,
                                           Opt group) {
  k2::fare_leg_rules::FareLegRuleRecord l;
  l.fare_product_id = test_support::kept_text(std::move(product_id));
  l.leg_group_id = test_support::kept_text(std::move(group));
  l.line = r.fare_leg_rules.size() + 2;
  r.fare_leg_rules.push_back(std::move(l));
  return r.fare_leg_rules.back();
}

}  // namespace

TEST(K4FaresV2, UndeclaredReferencesInFileOrder) {
  k2::EntityRecords r;
  category(r, "adult", 1);
  product(r, "P1", "adult", "card");  // fare_media.txt missing
  product(r, "P2", " adult");
  auto& l1 = leg(r, "   ", {});  // blank product: required and undeclared
  l1.from_area_id = "A9";
  l1.to_area_id = "A9";
  leg(r, "P1", "G1").network_id = "N1";
  leg(r, "", "G2");
  auto& transfer = r.fare_transfer_rules.emplace_back();
  transfer.from_leg_group_id = "G1";
  transfer.to_leg_group_id = "G9";
  transfer.fare_product_id = "P9";
  auto& area = r.stop_areas.emplace_back();
  area.stop_id = "S9";
  r.location_group_stops.push_back({.location_group_id = "LG", .stop_id = "", .line = 3});
  auto& timeframe = r.timeframes.emplace_back();
  timeframe.timeframe_group_id = "TF";
  timeframe.service_id = "WK";
  const auto out = run(r);
  ASSERT_EQ(codes(out),
            (Strings{"FPD_004", "FPD_005", "FLG_008", "FLG_001", "FLG_003", "FLG_004", "FLG_002",
                     "FLG_008", "FTR_003", "FTR_004", "SAR_002", "XFL_022", "TFR_002"}));
  EXPECT_EQ(out[0].observed_value, "card");
  EXPECT_EQ(out[0].entity_id, "P1");
  EXPECT_EQ(out[0].message, "'card' odeme araci fare_media.txt te tanimli degil.");
  EXPECT_EQ(out[1].observed_value, " adult");
  EXPECT_TRUE(out[1].whitespace_candidate);
  EXPECT_EQ(out[2].observed_value, "");
  // The required-field finding carries an empty observed value and no entity.
  EXPECT_EQ(out[2].entity_id, std::nullopt);
  EXPECT_EQ(out[2].message, "fare_product_id zorunludur.");
  EXPECT_EQ(out[3].observed_value, "   ");
  // The network finding is keyed by the leg's group G1.
  EXPECT_EQ(out[6].entity_id, "G1");
  EXPECT_EQ(out[6].scope_key, "G1");
  // The undefined to-group is named by itself, while the undefined product is named by the
  // transfer's from-group.
  EXPECT_EQ(out[8].entity_id, "G9");
  EXPECT_EQ(out[9].entity_id, "G1");
  EXPECT_EQ(out[9].message, "'P9' ucret urunu fare_products.txt te tanimli degil.");
  // The service finding belongs to timeframe group TF as a row of timeframes.txt.
  EXPECT_EQ(out[12].entity_id, "TF");
  EXPECT_EQ(out[12].file, "timeframes.txt");
  EXPECT_EQ(out[12].entity_type, gtfs_core::EntityType::Row);
}

TEST(K4DefaultRiderCategory, PerProductFindings) {
  k2::EntityRecords r;
  category(r, "adult");
  category(r, "child");
  product(r, "P1", {});
  const auto none = run(r);
  ASSERT_EQ(codes(none), Strings{"RCT_006"});
  EXPECT_EQ(none[0].entity_type, gtfs_core::EntityType::Row);
  EXPECT_EQ(none[0].observed_value, "0");
  EXPECT_EQ(none[0].expected_value, "1");
  EXPECT_EQ(none[0].line, 2u);
  EXPECT_EQ(none[0].message,
            "'P1' ucret urununde 2 uygun yolcu kategorisi var ancak hicbiri varsayilan degil; tam "
            "olarak 1 olmali.");

  k2::EntityRecords two;
  category(two, "adult", 1);
  category(two, "senior", 1);
  category(two, "child", 0);
  // Q is tied to child alone and raises nothing; P, with no category, sees the two defaults adult
  // and senior; the two OK rows give adult and child, one default.
  product(two, "Q", "child");
  product(two, "P", {});
  product(two, "OK", "adult");
  product(two, "OK", "child");
  const auto out = run(two);
  ASSERT_EQ(codes(out), Strings{"RCT_006"});
  EXPECT_EQ(out[0].entity_id, "P");
  EXPECT_EQ(out[0].observed_value, "2");
  EXPECT_EQ(out[0].message,
            "'P' ucret urunu 2 varsayilan yolcu kategorisine bagli; en fazla 1 olmali.");
}

TEST(K4DefaultRiderCategory, FeedWithoutDefaultsGetsOneFinding) {
  k2::EntityRecords r;
  category(r, "adult");
  category(r, "child");
  for (const auto* p : {"P7", "P1", "P3", "P2", "P6", "P5", "P4"}) product(r, p, {});
  const auto out = run(r);
  // With no default anywhere the per-product findings fold into one Feed-level finding without a
  // line.
  ASSERT_EQ(codes(out), Strings{"RCT_006"});
  EXPECT_EQ(out[0].entity_type, gtfs_core::EntityType::Feed);
  EXPECT_EQ(out[0].file, "rider_categories.txt");
  EXPECT_EQ(out[0].line, std::nullopt);
  EXPECT_EQ(out[0].observed_value, "7");
  EXPECT_EQ(detail(out[0], "affected_products"), "7");
  // Examples are the five smallest product ids, sorted, whatever the input order.
  EXPECT_EQ(detail(out[0], "example_products"), "P1, P2, P3, P4, P5");
  // Either category sits in every product's eligible set, so choosing either one as default would
  // resolve all seven.
  EXPECT_EQ(detail(out[0], "resolving_categories"), "adult, child");
  EXPECT_EQ(
      out[0].message,
      "Feed'de hicbir rider_category varsayilan degil: 7 ucret urununun her birinde tam olarak 1 "
      "varsayilan kategori olmali. Su kategorilerden BIRINI is_default_fare_category=1 yapmak "
      "bulgularin tamamini kapatir: adult, child.");

  k2::EntityRecords apart;
  for (const auto* c : {"a", "b", "c", "d"}) category(apart, c);
  product(apart, "P1", "a");
  product(apart, "P1", "b");
  product(apart, "P2", "c");
  product(apart, "P2", "d");
  const auto split = run(apart);
  ASSERT_EQ(codes(split), Strings{"RCT_006"});
  // P1 allows {a, b} and P2 allows {c, d}; no category is shared, so none is named.
  EXPECT_EQ(detail(split[0], "resolving_categories"), "<absent>");
  EXPECT_TRUE(split[0].message.ends_with("urunlerin uygunluk kumeleri ortusmuyor."));

  // A default row with an empty id still makes the default set non-empty.
  category(apart, "", 1);
  // With a default present, each product is judged on its own and both P1 and P2 report, since
  // neither of their categories is the default.
  EXPECT_EQ(codes(run(apart)), (Strings{"RCT_006", "RCT_006"}));
}

TEST(K4FaresV2, NothingIsUndeclaredWhileADeclaringFileFailedToLoad) {
  k2::EntityRecords r;
  product(r, "P1", "adult", "card");
  leg(r, "P9", {}).network_id = "N1";
  auto& timeframe = r.timeframes.emplace_back();
  timeframe.timeframe_group_id = "TF";
  timeframe.service_id = "WK";
  rule(r, "F9", "R9");
  const auto map = entity_map_for(r);
  // Runs both checks into one list with one counter, marking the given files unavailable.
  const auto reported = [&](std::vector<std::string> unavailable) {
    gtfs_pipeline::recovery::FileAvailability a;
    a.unavailable = unavailable;
    Notices out;
    std::uint32_t counter = 0;
    check_fares_v2(FaresInput{r, map, a}, out, counter);
    gtfs_pipeline::k4_cross_ref::check_fare_rules(FaresInput{r, map, a}, out, counter);
    return codes(out);
  };
  EXPECT_EQ(reported({}),
            (Strings{"FPD_004", "FPD_005", "FLG_001", "FLG_002", "TFR_002", "FRL_002", "FRL_001"}));
  EXPECT_EQ(reported({"fare_media.txt", "route_networks.txt", "calendar_dates.txt",
                      "fare_attributes.txt"}),
            (Strings{"FPD_005", "FLG_001", "FRL_002"}));
  // routes.txt declares networks as well as routes.
  EXPECT_EQ(reported({"rider_categories.txt", "fare_products.txt", "routes.txt"}),
            (Strings{"FPD_004", "TFR_002", "FRL_001"}));
}
