// ARC_020: shapes.txt or feed_info.txt missing from the archive.
#include <string_view>

#include "pipeline/k6_analytics/data_quality/data_quality_steps.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// A route code counts as continuous stopping when it is present, is not 1 and is at most 3. So 0,
// 2 and 3 count, while 1, an absent value or 4 do not.
constexpr std::uint32_t kNoContinuousStopping = 1;
constexpr std::uint32_t kLastContinuousCode = 3;

bool continuous_code(const std::optional<std::uint32_t>& code) {
  return code && *code != kNoContinuousStopping && *code <= kLastContinuousCode;
}

// True when any route sets either continuous field to such a code, or when the stop-times index
// gathered any continuous entries; in either case shapes.txt is not asked for.
bool uses_continuous_stopping(const k2::EntityRecords& records) {
  for (const auto& route : records.routes)
    if (continuous_code(route.continuous_pickup) || continuous_code(route.continuous_drop_off))
      return true;
  return !records.stop_times_index.continuous.empty();
}

// Present in the archive: the present-file set decides when given, else
// whether the table holds a record.
bool in_archive(const recovery::FileAvailability& files, std::string_view file, bool has_records) {
  return files.present != nullptr ? files.in_present_set(file) : has_records;
}

// True only when stop_times has rows, no row gave a stop_id, and some row's flex data names a
// location_id or a location_group_id. A feed with no stop_times rows gives false.
bool serves_only_flexible_locations(const k2::EntityRecords& records, const FeedShape& shape) {
  const auto& index = records.stop_times_index;
  if (!shape.stop_times_has_rows || !index.stop_id_set.empty()) return false;
  for (const auto& [row, flex] : index.flex)
    if (flex && (flex->location_id || flex->location_group_id)) return true;
  return false;
}

}  // namespace

void check_recommended_files(const JobInput& input, const FeedShape& shape, JobNotices& notices,
                             std::uint32_t& counter) {
  // A feed without content gets no ARC_020 at all.
  if (!shape.has_content) return;
  const auto& records = input.records;
  const auto& files = input.availability;
  const bool shapes_present = in_archive(files, "shapes.txt", !records.shapes.empty());
  // shapes.txt is recommended only when it is absent, no continuous stopping is used and the
  // service is not purely flexible locations.
  const bool wants_shapes = !uses_continuous_stopping(records) && !shapes_present &&
                            !serves_only_flexible_locations(records, shape);
  const bool feed_info_missing = !in_archive(files, "feed_info.txt", !records.feed_info.empty());
  // One finding names both files when both are wanted, so a feed gets at most one ARC_020. When
  // neither is wanted, the function returns before anything is pushed.
  Finding f{.code = "ARC_020", .entity_type = gtfs_core::EntityType::Feed};
  if (wants_shapes && feed_info_missing) {
    f.file = "shapes.txt/feed_info.txt";
    f.message = "Feed'de shapes.txt ve feed_info.txt dosyaları yok — her ikisi de önerilir.";
    f.remediation =
        "shapes.txt ile güzergah geometrisi ve feed_info.txt ile yayıncı bilgisi ekleyin.";
  } else if (wants_shapes) {
    f.file = "shapes.txt";
    f.message = "Feed'de shapes.txt dosyası yok — güzergah geometrisi için önerilir.";
    f.remediation = "shapes.txt dosyası oluşturarak güzergah geometrisi ekleyin.";
  } else if (feed_info_missing) {
    f.file = "feed_info.txt";
    f.message = "Feed'de feed_info.txt dosyası yok — yayıncı ve geçerlilik bilgisi için önerilir.";
    f.remediation = "feed_info.txt dosyası oluşturarak yayıncı bilgisini tanımlayın.";
  } else {
    return;
  }
  notices.push_back(k6_notice(counter, std::move(f)));
}

}  // namespace gtfs_pipeline::k6_analytics
