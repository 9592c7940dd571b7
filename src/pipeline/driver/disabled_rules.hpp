#pragma once
// Rules switched off by the settings: the check before any stage and the
// removal of their notices after feed-level aggregation.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/notice.hpp"
#include "core/result.hpp"

namespace gtfs_pipeline::disabled_rules {

// The first code (all of `disabled`, then all of `disabled_gtfs_jp`) that is not
// registered or is of class SPEC, as a fatal InvalidInput; nothing when all pass.
std::optional<gtfs_core::result::FatalError> check_disabled_rules(
    std::span<const std::string> disabled, std::span<const std::string> disabled_gtfs_jp);

// Removes the notices of every disabled rule, keeping the order of the rest.
// The GTFS-JP list applies only when is_gtfs_jp is present and true.
void remove_disabled_rules(std::vector<gtfs_core::Notice>& notices,
                           std::span<const std::string> disabled,
                           std::span<const std::string> disabled_gtfs_jp,
                           std::optional<bool> is_gtfs_jp);

}  // namespace gtfs_pipeline::disabled_rules
