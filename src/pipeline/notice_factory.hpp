#pragma once
// The only place where notices are created.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/notice.hpp"

namespace gtfs_pipeline::notice_factory {

using OptText = std::optional<std::string>;

// Numbers the notice with ++counter and copies the rule's fixed attributes.
// Throws gtfs_core::InternalError "{stage}: bilinmeyen rule_id {code}" for an
// unregistered code (after the counter has been advanced).
gtfs_core::Notice build(std::string_view stage, std::string_view tag, std::uint32_t& counter,
                        std::string_view code, gtfs_core::EntityType entity_type,
                        OptText entity_id, OptText scope_key, OptText file,
                        std::optional<std::uint64_t> line, OptText field,
                        OptText observed_value, OptText expected_value, std::string message,
                        std::string_view remediation);

}  // namespace gtfs_pipeline::notice_factory
