// Keys repeated within a file, as the data-quality job reports them one by one
// before aggregation merges them per file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k6_job_run.hpp"
#include "pipeline/k6_analytics/data_quality/data_quality.hpp"

namespace {

using namespace gtfs_pipeline;

// (entity_id, file, field, observed_value, message) of the DQ_021 notices, in job order.
std::vector<std::vector<std::string>> duplicates_of(const k6_test::JobRun& run) {
  // Keeps only DQ_021 notices and fills each absent optional field with "-", so a row compares as
  // plain strings. Rows stay in the order the job emitted them.
  std::vector<std::vector<std::string>> out;
  for (const auto& n : run.run(k6_analytics::check_data_quality))
    if (n.rule_id == "DQ_021")
      out.push_back({n.entity_id.value_or("-"), n.file.value_or("-"), n.field.value_or("-"),
                     n.observed_value.value_or("-"), n.message});
  return out;
}

// Only stop_id is set; every other field keeps its default.
k2::stops::StopRecord stop(std::string id) {
  k2::stops::StopRecord s;
  s.stop_id = std::move(id);
  return s;
}

TEST(DuplicateKeys, SingleKeysInOrderOfTheirSecondOccurrence) {
  k6_test::JobRun run;
  // B repeats first (position 3), then A (position 4), so B's notice leads. A's third copy adds no
  // second notice. "a" and "A " stay apart from "A", so matching is exact, and the repeated empty
  // id gives no notice.
  for (const char* id : {"A", "B", "", "B", "A", "A", "", "a", "A "})
    run.records.stops.push_back(stop(id));
  const auto got = duplicates_of(run);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0],
            (std::vector<std::string>{"B", "stops.txt", "stop_id", "B",
                                      "stop_id 'B' stops.txt'de birden fazla kez tanımlanmış."}));
  EXPECT_EQ(got[1][0], "A");
}

TEST(DuplicateKeys, AnUnavailableFileIsSilent) {
  k6_test::JobRun run;
  run.records.stops = {stop("A"), stop("A")};
  // Listing stops.txt as unavailable silences the notice even though the records hold a repeated
  // id.
  run.unavailable = {"stops.txt"};
  EXPECT_TRUE(duplicates_of(run).empty());
}

TEST(DuplicateKeys, CompositeKeysAreTuples) {
  k6_test::JobRun run;
  const auto area = [](std::string area_id, std::string stop_id) {
    k2::stop_areas::StopAreaRecord r;
    r.area_id = std::move(area_id);
    r.stop_id = std::move(stop_id);
    return r;
  };
  // "a, b" + "c" and "a" + "b, c" show the same display key but are different keys;
  // a separator character inside a value does not join two parts either; a key
  // seen three times is reported once.
  run.records.stop_areas = {area("a, b", "c"), area("a", "b, c"), area("x\x1fy", ""),
                            area("x", "y"),    area("", ""),      area("", ""),
                            area("", "")};
  // Absent selectors show as empty parts.
  k2::fare_rules::FareRuleRecord fare_rule;
  fare_rule.fare_id = "F";
  run.records.fare_rules = {fare_rule, fare_rule};
  // The interned texts are built from the two fare rules already assigned, so they match the
  // records the job reads.
  run.records.fare_rule_texts =
      k2::fare_rules::intern_fare_rule_texts(run.records.fare_rules);
  const auto transfer = [](std::optional<std::int32_t> count) {
    k2::fare_transfer_rules::FareTransferRuleRecord r;
    r.transfer_count = count;
    return r;
  };
  // The two -1 counts form one duplicate; an absent count is a different key from -1.
  run.records.fare_transfer_rules = {transfer(-1), transfer(-1), transfer(std::nullopt)};
  const auto got = duplicates_of(run);
  // One notice per file here, in the order fare_transfer_rules, stop_areas, fare_rules. The entity
  // id is the file name plus the parts joined by ", ". The field lists the key columns joined by
  // "|". Absent parts show as empty text.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(
      got[0],
      (std::vector<std::string>{
          "fare_transfer_rules.txt: , , , -1, ", "fare_transfer_rules.txt",
          "from_leg_group_id|to_leg_group_id|fare_product_id|transfer_count|duration_limit",
          ", , , -1, ", "fare_transfer_rules.txt'de birincil anahtar yineleniyor: (, , , -1, )."}));
  // Of the stop_areas rows only the three identical empty pairs repeat, and together they yield a
  // single notice.
  EXPECT_EQ(got[1],
            (std::vector<std::string>{"stop_areas.txt: , ", "stop_areas.txt", "area_id|stop_id",
                                      ", ", "stop_areas.txt'de aynı satır yineleniyor: (, )."}));
  EXPECT_EQ(got[2][0], "fare_rules.txt: F, , , , ");
}

TEST(DuplicateKeys, CalendarDatesRepeatedOrBothAddedAndRemoved) {
  k6_test::JobRun run;
  auto& index = run.records.calendar_dates;
  // S2 adds 20240101 twice and also removes it, so its message adds a count of dates that are both
  // added and removed.
  index.added_dates["S2"] = {20240101, 20240101, 20240102};
  index.removed_dates["S2"] = {20240101};
  // S1 repeats no date and gets no notice.
  index.added_dates["S1"] = {20240101, 20240102};
  index.removed_dates["S1"] = {20240103};
  index.removed_dates["S0"] = {20240105, 20240105, 20240105};
  // Seven dates, each added twice for S3. The observed value lists the first five and counts the
  // remaining two.
  for (std::uint32_t d = 20240201; d <= 20240207; ++d)
    index.added_dates["S3"].insert(index.added_dates["S3"].end(), {d, d});
  const auto got = duplicates_of(run);
  // Notices come in service_id order S0, S2, S3, although S2 was filled first. S0's date written
  // three times still counts as one date.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0],
            (std::vector<std::string>{"S0", "calendar_dates.txt", "service_id|date", "20240105",
                                      "service_id 'S0' için 1 tarih calendar_dates.txt'te birden "
                                      "fazla kez yazılmış."}));
  EXPECT_EQ(got[1][3], "20240101");
  EXPECT_EQ(got[1][4],
            "service_id 'S2' için 1 tarih calendar_dates.txt'te birden fazla kez yazılmış. "
            "Bunların 1'inde "
            "exception_type hem 1 hem 2 yazılmış — o günün servisi tanımsız.");
  EXPECT_EQ(got[2][3], "20240201, 20240202, 20240203, 20240204, 20240205 (+2 tarih daha)");
}

}  // namespace
