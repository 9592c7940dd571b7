/*
 * Rebuilds notice ids on demand from the stem table and the one-based position.
 */
#include "core/notice_ids.hpp"

#include <charconv>

namespace gtfs_core::notice_ids {

void write_id(const NoticeIds& ids, std::uint32_t position, std::string& out) {
  out.assign(ids.stems[ids.stem_of[position]]);
  char digits[16];
  // Widened so the largest 32-bit position plus one cannot wrap to zero.
  const auto end = std::to_chars(digits, digits + sizeof digits, std::uint64_t{position} + 1).ptr;
  out.append(digits, end);
}

std::string id_of(const NoticeIds& ids, std::uint32_t position) {
  std::string out;
  write_id(ids, position, out);
  return out;
}

}  // namespace gtfs_core::notice_ids
