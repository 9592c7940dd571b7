#pragma once
// Overlaying the caller's settings JSON object on a settings record.
#include <string>
#include <string_view>
#include <variant>

#include "config/validator_config.hpp"

namespace gtfs_config {

// The merged record, or the one Turkish error text of the first fault.
using MergeResult = std::variant<ValidatorConfig, std::string>;

// Parses config_json, rejects unknown keys, converts and checks each known
// member, normalises the disabled-rule lists, checks the calendar override
// rules and the size limits, and ends with validate_ranges. The base record
// is copied, never changed.
MergeResult merge_delta(const ValidatorConfig& base, std::string_view config_json);

}  // namespace gtfs_config
