/*
 * Builds notices from findings: make_notice looks the code up in the registry, trims feed texts to
 * their kept length, and numbers the notice "{tag}/{code}#{n}" from the caller's counter. Later
 * findings can be folded into a notice as a count plus its smallest record numbers. Lists made by
 * parts of a stage are renumbered with shift_numbers and joined with append_notices.
 */
#include "pipeline/common/notice_factory.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/internal_error.hpp"
#include "core/kept_text.hpp"
#include "pipeline/common/notice_lists.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::notice_factory {
namespace {

constexpr std::size_t kCounterDigits = 10;  // u32 in decimal

// An id that lives on the heap anyway gets room for any number, so that
// renumbering it later writes over it in place.
std::string make_id(std::string_view tag, std::string_view code, std::uint32_t n) {
  char digits[kCounterDigits];
  const auto r = std::to_chars(digits, digits + kCounterDigits, n);
  std::string id;
  const std::size_t stem = tag.size() + code.size() + 2;
  const std::size_t size = stem + static_cast<std::size_t>(r.ptr - digits);
  // A heap id gets room for the stem and ten digits; e.g. tag "k4", code "TRF_012" and n 7 give
  // stem 11 and size 12, and room for 21 if 12 does not fit inline.
  id.reserve(size > id.capacity() ? stem + kCounterDigits : size);
  id.append(tag).append("/").append(code).append("#").append(digits, r.ptr);
  return id;
}

// Every occurrence of `whole` in the message replaced by `kept`. The search
// is linear (memmem) however long and repetitive the texts are.
void replace_in_message(std::string& message, std::string_view whole, std::string_view kept) {
  std::string out;
  std::size_t from = 0;
  while (from < message.size()) {
    const void* hit =
        memmem(message.data() + from, message.size() - from, whole.data(), whole.size());
    if (hit == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - message.data());
    out.append(message, from, at - from).append(kept);
    from = at + whole.size();
  }
  // With no occurrence the message stays as it was, and no copy is built.
  if (from == 0) return;
  out.append(message, from, std::string::npos);
  message = std::move(out);
}

// Texts copied from the feed keep their first characters only
// (gtfs_core::notice::kKeptTextChars); a message that quotes one of them whole
// quotes the kept part instead.
void keep_feed_texts(Finding& f) {
  for (OptText* text : {&f.entity_id, &f.scope_key, &f.field, &f.observed, &f.expected}) {
    if (!*text) continue;
    const std::string_view kept = gtfs_core::notice::kept_text(**text);
    if (kept.size() == (*text)->size()) continue;
    // The message is rewritten before the text is shortened, since the search needs the text
    // whole.
    replace_in_message(f.message, **text, kept);
    (*text)->resize(kept.size());
  }
}

}  // namespace

gtfs_core::Notice make_notice(Stage stage, std::uint32_t& counter, Finding f) {
  ++counter;
  const auto* rule = gtfs_rules::registry::get_rule(f.code);
  if (rule == nullptr) {
    std::string what;
    what.append(stage.name).append(": bilinmeyen rule_id ").append(f.code);
    throw gtfs_core::InternalError(what);
  }
  // Trimming comes before the texts are moved out of f, so the notice holds the kept parts.
  keep_feed_texts(f);
  gtfs_core::Notice n;
  // The counter was raised first, so a counter starting at 0 gives the first notice #1.
  n.id = make_id(stage.tag, f.code, counter);
  n.rule_id = rule->code;
  n.severity = rule->severity;
  n.rule_class = rule->rule_class;
  n.entity_type = f.entity_type;
  n.entity_id = std::move(f.entity_id);
  n.scope_key = std::move(f.scope_key);
  n.file = std::move(f.file);
  n.line = f.line;
  n.field = std::move(f.field);
  n.observed_value = std::move(f.observed);
  n.expected_value = std::move(f.expected);
  n.title = rule->title;
  n.message = std::move(f.message);
  n.remediation = f.remediation;
  n.blocks = rule->blocks;
  n.base_effort = rule->base_effort;
  return n;
}

namespace {

// Keeps `line` among the smallest distinct record numbers of the folded ones.
void keep_example_line(gtfs_core::notice::FoldedFindings& f, std::uint64_t line) {
  auto& lines = f.smallest_lines;
  // lines stays ascending without repeats; a line already held is ignored.
  const auto at = std::lower_bound(lines.begin(), lines.end(), line);
  if (at != lines.end() && *at == line) return;
  const auto pos = at - lines.begin();
  // At the cap, a line above every kept one is dropped; otherwise the largest goes. Were the cap
  // 3, {2,5,9} plus 4 becomes {2,4,5}.
  if (lines.size() == gtfs_core::notice::kFoldedExampleLines) {
    if (at == lines.end()) return;
    lines.pop_back();
  }
  lines.insert(lines.begin() + pos, line);
}

}  // namespace

void fold_finding(gtfs_core::notice::FoldedFindings& folded, std::optional<std::uint64_t> line) {
  // Every folded finding counts; only one with a record number can become an example.
  ++folded.count;
  if (line) keep_example_line(folded, *line);
}

void fold_into(gtfs_core::Notice& first, std::optional<std::uint64_t> line) {
  if (!first.folded) first.folded.emplace();
  fold_finding(*first.folded, line);
}

void fold_notice_into(gtfs_core::Notice& first, const gtfs_core::Notice& later) {
  fold_into(first, later.line);
  if (!later.folded) return;
  // later's own line was counted by fold_into; its folded findings are added on top and their
  // examples merged.
  first.folded->count += later.folded->count;
  for (const std::uint64_t line : later.folded->smallest_lines)
    keep_example_line(*first.folded, line);
}

void shift_numbers(Stage stage, std::vector<gtfs_core::Notice>& notices, std::uint32_t offset) {
  if (offset == 0) return;
  for (auto& notice : notices) {
    const auto hash = notice.id.rfind('#');
    // An id without "#" is skipped; one whose tail is not exactly a u32 throws.
    if (hash == std::string::npos) continue;
    std::uint32_t number = 0;
    const char* first = notice.id.data() + hash + 1;
    const char* last = notice.id.data() + notice.id.size();
    const auto parsed = std::from_chars(first, last, number);
    if (parsed.ec != std::errc() || parsed.ptr != last) {
      std::string what(stage.tag);
      what.append(": numaralanamayan bildirim kimliği ").append(notice.id);
      throw gtfs_core::InternalError(what);
    }
    // Cut after "#" and append, so "k4/TRF_012#7" shifted by 120 becomes "k4/TRF_012#127".
    notice.id.resize(hash + 1);
    notice.id += std::to_string(number + offset);
  }
}

void append_notices(std::vector<gtfs_core::Notice>& notices,
                    std::vector<gtfs_core::Notice>&& later) {
  // notices is listed first, so its notices stay ahead of later's.
  std::vector<gtfs_core::Notice>* const lists[] = {&notices, &later};
  notices = notice_lists::join(lists);
}

}  // namespace gtfs_pipeline::notice_factory
