// Whether the GTFS-JP checks run, the reserved namespace, and the profile stamp.
#include <gtest/gtest.h>

#include "k4_gtfs_jp_support.hpp"

using namespace k4_records_support;
using Strings = std::vector<std::string>;
using gtfs_pipeline::recovery::FileNameSet;

// Auto, V3 and V4 must each find nothing on the clean feed; the int cast names a failing profile.
TEST(K4GtfsJp, CleanFeedHasNoFindingUnderEveryProfile) {
  for (const auto p : {Profile::Auto, Profile::V3, Profile::V4})
    EXPECT_EQ(codes(run_jp(clean_jp_feed(), p)), Strings{}) << static_cast<int>(p);
}

TEST(K4GtfsJp, RunsOnlyForFeedsTreatedAsGtfsJp) {
  auto feed = clean_jp_feed();
  feed.feed_info.clear();  // JPN_007 shows whether the checks ran
  // An explicit false wins over a true jp_signal and runs nothing.
  auto no = feed;
  no.is_gtfs_jp = false;
  no.jp_signal = true;
  EXPECT_TRUE(run_jp(no, Profile::V3).empty());

  // Undecided: the extension-file signal of the archive decides.
  auto undecided = feed;
  undecided.is_gtfs_jp.reset();
  undecided.agency[0].agency_lang.reset();
  undecided.translations.clear();
  // runs forces Auto, calls check_gtfs_jp directly with the given present set and reports whether
  // any notice came out.
  const auto runs = [&](const k2::EntityRecords& r, const FileNameSet* present) {
    auto copy = r;
    copy.gtfs_jp_profile = Profile::Auto;
    const auto map = entity_map_for(copy);
    gtfs_pipeline::recovery::FileAvailability availability;
    availability.present = present;
    Notices out;
    std::uint32_t counter = 0;
    gtfs_pipeline::k4_cross_ref::check_gtfs_jp({copy, map, availability}, out, counter);
    return !out.empty();
  };
  const FileNameSet with_office{"office_jp.txt", "stops.txt"};
  const FileNameSet empty;
  // With nothing decided in the records, office_jp.txt in the present set turns the checks on and
  // an empty set does not. With no set at all, pattern_jp_present decides.
  EXPECT_TRUE(runs(undecided, &with_office));
  EXPECT_FALSE(runs(undecided, &empty));
  auto with_records = undecided;
  with_records.pattern_jp_present = true;
  EXPECT_TRUE(runs(with_records, nullptr));
  EXPECT_FALSE(runs(undecided, nullptr));
}

// V3 reports stops_jp.txt, jp_x, jp_extra and stops.txt's jp_parent_route_id, but not
// routes.txt's. Matching is case-sensitive: STOPS_JP.txt, stops_jp.TXT and JP_X never appear. V4
// also reports jp.txt and jpx_note.
TEST(K4GtfsJp, ReservedNamespaceFollowsTheProfile) {
  auto feed = clean_jp_feed();
  feed.headers["stops_jp.txt"] = {"id", "jp_x"};
  feed.headers["jp.txt"] = {"a"};
  feed.headers["agency_jp.txt"] = {"agency_id", "jp_extra"};
  feed.headers["stops.txt"] = {"stop_id", "jpx_note", "jp_parent_route_id", "JP_X"};
  feed.headers["routes.txt"] = {"route_id", "jp_parent_route_id"};
  feed.headers["STOPS_JP.txt"] = {"x"};
  feed.headers["stops_jp.TXT"] = {"x"};

  const auto summary = [](const Notices& out) {
    Strings s;
    for (const auto& n : out) s.push_back(*n.file + ":" + n.field.value_or("<file>"));
    return s;
  };
  const auto v3 = run_jp(feed, Profile::V3);
  EXPECT_EQ(summary(v3), (Strings{"agency_jp.txt:jp_extra", "stops.txt:jp_parent_route_id",
                                  "stops_jp.txt:<file>", "stops_jp.txt:jp_x"}));
  EXPECT_EQ(v3[2].expected_value, "custom file name must not end with '_jp'");
  EXPECT_EQ(v3[2].message,
            "GTFS-JP reserved namespace: custom file 'stops_jp.txt' uses the reserved suffix.");
  EXPECT_EQ(v3[2].line, 1u);
  EXPECT_EQ(v3[3].expected_value, "custom field must not start with 'jp_'");
  EXPECT_EQ(v3[3].message,
            "GTFS-JP reserved namespace: custom field 'jp_x' in 'stops_jp.txt' is reserved.");

  EXPECT_EQ(summary(only(run_jp(feed, Profile::V4), "JPN_033")),
            (Strings{"agency_jp.txt:jp_extra", "jp.txt:<file>", "stops.txt:jpx_note",
                     "stops.txt:jp_parent_route_id", "stops_jp.txt:<file>", "stops_jp.txt:jp_x"}));
}

// Each notice's jp_profile detail is the lowercase profile name, "auto" included.
TEST(K4GtfsJp, EveryNoticeCarriesTheProfile) {
  auto feed = clean_jp_feed();
  feed.feed_info.clear();
  feed.translations.clear();
  feed.fare_attributes[0].currency_type = "USD";
  for (const auto& [p, name] :
       {std::pair{Profile::Auto, "auto"}, {Profile::V3, "v3"}, {Profile::V4, "v4"}}) {
    const auto out = run_jp(feed, p);
    ASSERT_FALSE(out.empty());
    for (const auto& n : out) EXPECT_EQ(detail(n, "jp_profile"), name) << n.rule_id;
  }
  // The V3 order JPN_004, JPN_026, JPN_007 is not code order.
  EXPECT_EQ(codes(run_jp(feed, Profile::V3)), (Strings{"JPN_004", "JPN_026", "JPN_007"}));
}

// Rows that give five codes under V3 give none under V4.
TEST(K4GtfsJp, ExtensionFileRulesNeverRunUnderV4) {
  auto feed = clean_jp_feed();
  feed.office_jp.emplace_back().line = 2;
  feed.agency_jp.push_back(agency_jp_row("Z", 2));
  feed.agency_jp.push_back(agency_jp_row({}, 3));
  feed.pattern_jp_present = true;
  feed.routes_jp.push_back(routes_jp_row("R9", 2, "2024-01-01"));
  EXPECT_EQ(codes(run_jp(feed, Profile::V4)), Strings{});
  EXPECT_EQ(codes(run_jp(feed, Profile::V3)),
            (Strings{"JPN_003", "JPN_012", "JPN_014", "JPN_015", "JPN_016"}));
}
