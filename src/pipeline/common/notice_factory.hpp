#pragma once
// The only place where notices are created.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::notice_factory {

using OptText = std::optional<std::string>;

// The stage that makes a notice: its name in internal errors ("K4") and the
// tag that starts the notice identifier ("k4").
struct Stage {
  std::string_view name;
  std::string_view tag;
};

// One finding as a stage sees it, filled with designated initialisers
// (`Finding{.code = "TRF_012", .entity_type = ..., .field = ...}`); the
// registry supplies everything else. Every member has a default, so a
// finding names only what it says.
struct Finding {
  std::string_view code;
  gtfs_core::EntityType entity_type = gtfs_core::EntityType::Feed;
  OptText entity_id = std::nullopt;
  OptText scope_key = std::nullopt;
  OptText file = std::nullopt;
  std::optional<std::uint64_t> line = std::nullopt;
  OptText field = std::nullopt;
  OptText observed = std::nullopt;
  OptText expected = std::nullopt;
  std::string message = {};
  // Kept by the notice as a view: a fixed text (a literal or a constant),
  // never one built for the finding.
  std::string_view remediation = {};
};

// Numbers the notice with ++counter and copies the rule's fixed attributes;
// rule_id, title and blocks view the registry's own texts.
// Throws gtfs_core::InternalError "{stage}: bilinmeyen rule_id {code}" for an
// unregistered code (after the counter has been advanced).
gtfs_core::Notice make_notice(Stage stage, std::uint32_t& counter, Finding finding);

// Counts a further finding into `first` instead of making it a notice, with
// its record number among the examples (see gtfs_core::notice::FoldedFindings).
// The caller still advances its counter, so later notices keep their numbers.
void fold_into(gtfs_core::Notice& first, std::optional<std::uint64_t> line);

// fold_into for a first finding whose notice is not made yet: the folded
// findings are kept apart and become its `folded` once it is.
void fold_finding(gtfs_core::notice::FoldedFindings& folded, std::optional<std::uint64_t> line);

// fold_into for a finding that was made a notice, with the findings folded
// into it: where parts of a stage fold apart and then join.
void fold_notice_into(gtfs_core::Notice& first, const gtfs_core::Notice& later);

// Raises the number at the end of each notice id ("{tag}/RULE#n") by
// `offset`: for notices that a part of the stage numbered from zero while
// the parts before it counted `offset`, so that the ids read as if the parts
// had run in turn. Throws gtfs_core::InternalError "{tag}: numaralanamayan
// bildirim kimliği {id}" for an id without a number.
void shift_numbers(Stage stage, std::vector<gtfs_core::Notice>& notices, std::uint32_t offset);

// Appends `later` to `notices`, leaving `later` empty (notice_lists::join).
// A part can make millions of notices: they are moved into whichever list has
// room for both, so that the two lists and a third, grown one are not held at
// once, and otherwise into a new list side by side.
void append_notices(std::vector<gtfs_core::Notice>& notices,
                    std::vector<gtfs_core::Notice>&& later);

}  // namespace gtfs_pipeline::notice_factory
