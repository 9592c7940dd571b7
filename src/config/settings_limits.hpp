#pragma once
// Size limits of the settings lists, checked on the merged record.
#include <optional>
#include <string>

#include "config/validator_config.hpp"

namespace gtfs_config {

// In this order: the item count of each list, the total byte length of their
// texts, then the service lists of each calendar override rule. The error
// text of the first limit exceeded, or nothing.
std::optional<std::string> check_settings_limits(const ValidatorConfig& config);

}  // namespace gtfs_config
