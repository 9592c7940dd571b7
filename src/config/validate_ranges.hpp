#pragma once
// Range check of every numeric setting.
#include <optional>
#include <string>

#include "config/validator_config.hpp"

namespace gtfs_config {

// The error text for the first numeric field (in declaration order) outside
// its inclusive range, or nothing when all are in range.
std::optional<std::string> validate_ranges(const ValidatorConfig& config);

}  // namespace gtfs_config
