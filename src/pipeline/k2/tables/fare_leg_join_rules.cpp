/*
 * Reads each fare_leg_join_rules.txt row into a record of four trimmed ids without checking
 * anything, so it makes no notices.
 */
#include "pipeline/k2/tables/fare_leg_join_rules.hpp"

#include <utility>

#include "pipeline/k2/frame/table_frame.hpp"

namespace gtfs_pipeline::k2::fare_leg_join_rules {

std::vector<FareLegJoinRuleRecord> parse_fare_leg_join_rules(const k1_parse::RawFile& file) {
  return common::collect_rows<FareLegJoinRuleRecord>(
      file, [](common::RowMap row, std::uint64_t line) {
        FareLegJoinRuleRecord record;
        record.from_network_id = common::get_trimmed_text(row, "from_network_id");
        record.to_network_id = common::get_trimmed_text(row, "to_network_id");
        record.from_stop_id = common::get_trimmed_text(row, "from_stop_id");
        record.to_stop_id = common::get_trimmed_text(row, "to_stop_id");
        // Moved only after the four texts are taken from it; reading after the move would use a
        // moved-from map.
        record.row_map = std::move(row);
        record.line = line;
        return record;
      });
}

}  // namespace gtfs_pipeline::k2::fare_leg_join_rules
