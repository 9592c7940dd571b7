// Service-id filling and the whitespace flags of the reporting stage.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "pipeline/common/whitespace_flags.hpp"
#include "pipeline/k7_reporting/service_id_fill.hpp"

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_pipeline::k2::trips::TripInternTable;
using gtfs_pipeline::k2::trips::TripRecord;

namespace {

// Builds a notice with only an entity type and an optional entity id, the fields the fill step
// matches on.
Notice about(EntityType type, std::optional<std::string> entity) {
  Notice n;
  n.entity_type = type;
  n.entity_id = std::move(entity);
  return n;
}

// Builds a trip record whose service is an index into the intern table's service_id_pool.
TripRecord trip(std::string id, std::uint32_t service_idx) {
  TripRecord t;
  t.trip_id = std::move(id);
  t.service_id_idx = service_idx;
  return t;
}

}  // namespace

TEST(ServiceIdFill, TripNoticesGetTheServiceOfTheirTrip) {
  TripInternTable intern;
  // Index 0 holds an empty entry and counts as no service; pool values are used as stored, so "
  // PAD " keeps its spaces.
  intern.service_id_pool = {"", "WEEK", "SUN", " PAD "};
  const std::vector<TripRecord> trips = {
      trip("T1", 1),  trip("T1", 2),  // the last record of a repeated trip wins
      trip("T2", 0),                  // no service: skipped
      trip("T3", 99),                 // index outside the pool: no service
      trip("", 3),                    // an empty trip_id is entered like any other
  };
  std::vector<Notice> notices = {
      about(EntityType::Trip, "T1"),  about(EntityType::Trip, "T2"),
      about(EntityType::Trip, "T3"),  about(EntityType::Trip, ""),
      about(EntityType::Trip, " T1"), about(EntityType::Trip, std::nullopt),
      about(EntityType::Stop, "T1"),  about(EntityType::Trip, "T1"),
  };
  notices.back().service_id = "KEEP";
  gtfs_pipeline::service_id_fill::fill_service_ids(notices, trips, intern);

  // Traced: T1 takes SUN from its second record; T2 and T3 get nothing; the empty id matches the
  // empty trip_id and gets " PAD "; " T1" matches nothing because ids are compared untrimmed; the
  // missing id and the Stop notice stay unset; the preset KEEP is not overwritten.
  const std::vector<std::optional<std::string>> expected = {
      "SUN", std::nullopt, std::nullopt, " PAD ", std::nullopt, std::nullopt, std::nullopt, "KEEP"};
  ASSERT_EQ(notices.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(notices[i].service_id, expected[i]) << "notice " << i;
}

TEST(ServiceIdFill, LongRunsOfTripsAreFilledWhereverTheListIsCut) {
  // Runs longer than the blocks the list is filled in, broken by a trip
  // without a service and by one of another service.
  TripInternTable intern;
  intern.service_id_pool = {"", "WEEK", "SUN"};
  const std::vector<TripRecord> trips = {trip("T1", 1), trip("T2", 2)};
  std::vector<Notice> notices;
  std::vector<std::optional<std::string>> expected;
  // Builds runs of 9,000, 1, 9,000, 1 and 3 notices; T9 is no known trip, so its single notice
  // expects no service and splits the two long WEEK runs.
  for (const auto& [id, service, count] :
       {std::tuple<std::string, std::optional<std::string>, int>{"T1", "WEEK", 9'000},
        {"T9", std::nullopt, 1},
        {"T1", "WEEK", 9'000},
        {"T2", "SUN", 1},
        {"T1", "WEEK", 3}})
    for (int i = 0; i < count; ++i) {
      notices.push_back(about(EntityType::Trip, id));
      expected.push_back(service);
    }
  gtfs_pipeline::service_id_fill::fill_service_ids(notices, trips, intern);
  std::vector<std::optional<std::string>> got;
  for (const auto& n : notices)
    got.push_back(n.service_id ? std::optional<std::string>(*n.service_id) : std::nullopt);
  EXPECT_EQ(got, expected);
}

TEST(WhitespaceFlags, SetFlagsBecomeDetailEntries) {
  std::vector<Notice> notices(4);
  notices[0].whitespace_candidate = true;
  // The old whitespace_candidate entry must be overwritten with true while the unrelated entry a
  // is kept.
  notices[0].details = gtfs_core::notice::Details{{"a", "1"}, {"whitespace_candidate", "old"}};
  notices[1].whitespace_derived = true;
  notices[2].whitespace_derived = notices[2].whitespace_candidate = true;
  gtfs_pipeline::whitespace_flags::write_whitespace_flags(notices);

  using D = gtfs_core::notice::Details;
  EXPECT_EQ(notices[0].details, (D{{"a", "1"}, {"whitespace_candidate", "true"}}));
  EXPECT_EQ(notices[1].details, (D{{"whitespace_derived", "true"}}));
  // With both flags set two entries are written, the candidate entry ahead of the derived one.
  EXPECT_EQ(notices[2].details,
            (D{{"whitespace_candidate", "true"}, {"whitespace_derived", "true"}}));
  // With no flag set no details are added at all, so the optional stays empty.
  EXPECT_FALSE(notices[3].details);
}
