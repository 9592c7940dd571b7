// LVL_004
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {

void check_level_references(const K4Input& in, K4State& state) {
  // Views into stop records, which stay valid for the call. A stop without a level_id adds
  // nothing, so a level counts as used only when some stop names it exactly.
  absl::flat_hash_set<std::string_view> used;
  for (const auto& stop : in.records.stops)
    if (stop.level_id) used.insert(*stop.level_id);
  for (const auto& level : in.records.levels) {
    // Levels with an empty level_id are never reported. Duplicate level rows with an unused id
    // each get their own LVL_004 notice, with their own line.
    if (level.level_id.empty() || used.contains(level.level_id)) continue;
    state.emit({.code = "LVL_004",
                .entity_type = gtfs_core::EntityType::Level,
                .entity_id = level.level_id,
                .scope_key = level.level_id,
                .file = std::string(kLevelsFile),
                .line = level.line,
                .field = "level_id",
                .observed = level.level_id,
                .message = fmt::format("level_id '{}' hiçbir durak tarafından referans "
                                       "edilmiyor.",
                                       level.level_id),
                .remediation = "Kullanılmayan level'ı silin veya bir durağın level_id'sini bu "
                               "değere ayarlayın."});
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
