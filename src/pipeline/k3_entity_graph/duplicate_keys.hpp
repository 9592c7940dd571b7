#pragma once
// The findings of an identifier that a file declares twice.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/enums.hpp"
#include "core/notice.hpp"

namespace gtfs_pipeline::k3_entity_graph {

// What differs between the duplicate-key rules. The message reads
// before_id + "'" + id + "'" + after_id, then " (ilk görünüm: satır N)." when
// the first line is given, else ".".
struct DuplicateKeyRule {
  std::string_view code;
  gtfs_core::EntityType entity_type;
  std::string_view file;
  std::string_view field;
  std::string_view before_id;
  std::string_view after_id;
  std::string_view remediation;
};

extern const DuplicateKeyRule kDuplicateAgency;
extern const DuplicateKeyRule kDuplicateStop;
extern const DuplicateKeyRule kDuplicateRoute;
extern const DuplicateKeyRule kDuplicateTrip;
extern const DuplicateKeyRule kDuplicateService;
extern const DuplicateKeyRule kDuplicatePathway;
extern const DuplicateKeyRule kDuplicateLevel;
extern const DuplicateKeyRule kDuplicateFare;
extern const DuplicateKeyRule kDuplicateArea;
extern const DuplicateKeyRule kDuplicateNetwork;
extern const DuplicateKeyRule kDuplicateRiderCategory;
extern const DuplicateKeyRule kDuplicateFareMedia;
extern const DuplicateKeyRule kDuplicateFareProduct;

// A notice of stage K3 about `id` repeated at `line`; first_line, when given,
// is the line of the record that declared it first. The entity id, scope key
// and observed value are the id as stored; the expected value is "unique".
gtfs_core::Notice duplicate_key_notice(std::uint32_t& counter, const DuplicateKeyRule& rule,
                                       std::string_view id, std::uint64_t line,
                                       std::optional<std::uint64_t> first_line);

}  // namespace gtfs_pipeline::k3_entity_graph
