/*
 * Builds the outcome's JSON as measured pieces in order: each part the writer hands on is copied
 * in, and notice_blocks adds the notice elements, taken from the outcome's own list, where the
 * array goes.
 */
#include "core/result_pieces.hpp"

#include "core/notice_blocks.hpp"
#include "core/result_json.hpp"

namespace gtfs_core::result {

text_pieces::Pieces outcome_pieces(ValidateResult& outcome, const i18n::Translator* translator) {
  text_pieces::Pieces pieces;
  write_validate_result_parts(
      outcome,
      [&](std::vector<Notice>& notices) {
        notice_blocks::Blocks blocks = notice_blocks::take_in_blocks(notices);
        notice_blocks::write_and_free(blocks, translator, pieces);
      },
      [&](std::string_view part) { text_pieces::add(pieces, part); });
  return pieces;
}

}  // namespace gtfs_core::result
