#include "core/result_chunks.hpp"

#include "core/notice_blocks.hpp"
#include "core/result_json.hpp"

namespace gtfs_core::result {

text_chunks::Chunks outcome_chunks(ValidateResult& outcome, const i18n::Translator* translator) {
  text_chunks::Chunks chunks;
  write_validate_result_parts(
      outcome,
      [&](std::vector<Notice>& notices) {
        notice_blocks::write_and_free(notices, translator, chunks);
      },
      [&](std::string_view part) { text_chunks::add(chunks, part); });
  return chunks;
}

}  // namespace gtfs_core::result
