#pragma once
// Notices of the per-file stage: the notice wrapper with its scope key and
// whitespace mark, and the ready-made findings shared by several validators.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.hpp"
#include "core/notice.hpp"
#include "pipeline/common/notice_factory.hpp"
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"
#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::common {

using OptText = std::optional<std::string>;

// An optional view as an owned text, for the entity id of a finding.
inline OptText owned_text(std::optional<std::string_view> text) {
  return text ? OptText(std::string(*text)) : std::nullopt;
}
using notice_factory::Finding;

inline constexpr notice_factory::Stage kK2Stage{.name = "K2", .tag = "k2"};

// Builds a notice of stage "K2" from a finding that names its entity, file
// and line, numbered with ++counter. The scope key comes from the rule's
// attribution column(s) read from `row` (the trimmed values joined with "|"),
// else it is a copy of entity_id; a scope key in the finding is replaced. The
// notice is marked whitespace-derived when it is a type failure that only
// white space around the value caused. An unregistered code throws
// gtfs_core::InternalError "K2: bilinmeyen rule_id {code}" before the counter
// moves.
gtfs_core::Notice make_k2_notice(std::uint32_t& counter, Finding finding,
                                 const RowMap* row = nullptr);

// Where a finding of the per-file stage is: the entity it names, its file and
// record, and the record's row map when there is one.
struct Place {
  gtfs_core::EntityType entity_type = gtfs_core::EntityType::Feed;
  OptText entity_id = std::nullopt;
  std::string_view file = {};
  std::optional<std::uint64_t> line = std::nullopt;
  const RowMap* row = nullptr;
};

// make_k2_notice for a finding at `place`, whose entity, file and line
// replace those of the finding.
gtfs_core::Notice make_k2_notice_at(std::uint32_t& counter, Place place, Finding finding);

// Whether the value would have passed its column's type check once trimmed.
// `fields` is one column name or several joined by "|"; the first column that
// qualifies decides.
bool whitespace_only_parser_failure(std::string_view code, const RowMap& row,
                                    std::string_view fields,
                                    const std::optional<std::string>& observed_value);

// Appends one notice of the finding's column (`field`) with observed "" and
// expected "(dolu)" when the column is present and blank after trimming;
// nothing when it is missing or filled.
void require_nonempty(const RowMap& row, Finding finding, std::vector<gtfs_core::Notice>& notices,
                      std::uint32_t& counter);

// The ARC_033 summary of a streamed file, or nothing when no record violated
// RFC 4180.
std::optional<gtfs_core::Notice> arc033_summary(const k1_parse::Rfc4180Acc& acc,
                                                std::string_view file, std::uint32_t& counter);

// The ARC_013 finding of a streamed file that ends inside a quoted field.
gtfs_core::Notice arc013_unclosed_stream(std::string_view file, std::uint32_t& counter);

}  // namespace gtfs_pipeline::k2::common
