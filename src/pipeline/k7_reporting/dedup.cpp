#include "pipeline/k7_reporting/dedup.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <limits>
#include <numeric>
#include <cstdint>
#include <optional>
#include <string_view>

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include "core/internal_error.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::dedup {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;

// Entity type names as the sort and the mode-2 key use them, by enum value.
constexpr std::array<std::string_view, 15> kEntityTypeKeys = {
    "feed",    "file",     "agency",  "stop",  "route",       "trip",        "shape", "service",
    "fare",    "transfer", "pathway", "level", "translation", "attribution", "row"};

// Mode used for a code the registry does not hold.
constexpr std::uint8_t kUnregisteredMode = 3;
constexpr std::size_t kKeyBufferReserve = 128;
constexpr char kKeySeparator = '\0';
constexpr std::string_view kIdKeyPrefix = "id:";

std::string_view entity_type_key(EntityType t) {
  const auto i = static_cast<std::size_t>(t);
  if (i >= kEntityTypeKeys.size()) throw gtfs_core::InternalError("dedup: unknown entity type");
  return kEntityTypeKeys[i];
}

std::string_view text_or_empty(const std::optional<std::string>& s) {
  return s ? std::string_view(*s) : std::string_view();
}

bool sorts_before(const Notice& a, const Notice& b) {
  if (int c = a.rule_id.compare(b.rule_id); c != 0) return c < 0;
  if (int c = entity_type_key(a.entity_type).compare(entity_type_key(b.entity_type)); c != 0)
    return c < 0;
  if (int c = text_or_empty(a.entity_id).compare(text_or_empty(b.entity_id)); c != 0) return c < 0;
  const std::uint64_t la = a.line.value_or(0), lb = b.line.value_or(0);
  if (la != lb) return la < lb;
  if (int c = text_or_empty(a.file).compare(text_or_empty(b.file)); c != 0) return c < 0;
  if (int c = text_or_empty(a.field).compare(text_or_empty(b.field)); c != 0) return c < 0;
  return text_or_empty(a.scope_key).compare(text_or_empty(b.scope_key)) < 0;
}

void add_part(std::string& out, std::string_view part) {
  out.push_back(kKeySeparator);
  out.append(part);
}

}  // namespace

void build_dedup_key(const Notice& n, std::string& out) {
  out.clear();
  out.append(n.rule_id);
  const auto* rule = gtfs_rules::registry::get_rule(n.rule_id);
  const std::uint8_t mode = rule ? rule->dedup_mode : kUnregisteredMode;
  switch (mode) {
    case 0:
      return;
    case 1:
      add_part(out, text_or_empty(n.file));
      return;
    case 2:
      add_part(out, entity_type_key(n.entity_type));
      add_part(out, text_or_empty(n.entity_id));
      return;
    default:
      break;
  }
  // Modes 3 and 4 key by place in a file; a finding without file or line has
  // no such place and is keyed by its own id, so distinct entities stay apart.
  // Line 0 is no record number and counts as no line, as in the sort.
  const std::uint64_t line = n.line.value_or(0);
  if (!n.file || line == 0) {
    out.push_back(kKeySeparator);
    out.append(kIdKeyPrefix);
    out.append(n.id);
    return;
  }
  add_part(out, *n.file);
  char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), line).ptr;
  add_part(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  if (mode == 4) add_part(out, text_or_empty(n.field));
}

namespace {

// Sorts the notices stably by sorts_before. Positions are sorted and the
// notices then moved along the cycles of that order, so that the list is
// not copied into a merge buffer of half its size.
void sort_in_place(std::vector<Notice>& notices) {
  const std::size_t n = notices.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return sorts_before(notices[a], notices[b]);
  });
  // Position j takes the notice at order[j].
  std::vector<bool> placed(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (placed[i] || order[i] == i) continue;
    Notice held = std::move(notices[i]);
    std::size_t j = i;
    for (;;) {
      placed[j] = true;
      const std::size_t from = order[j];
      if (from == i) {
        notices[j] = std::move(held);
        break;
      }
      notices[j] = std::move(notices[from]);
      j = from;
    }
  }
}

// Hash and equality of positions in the notice list by the dedup keys of
// the notices there, built into scratch buffers.
struct KeyHash {
  const std::vector<Notice>* notices;
  std::string* scratch;
  std::size_t operator()(std::size_t i) const {
    build_dedup_key((*notices)[i], *scratch);
    return absl::Hash<std::string_view>{}(*scratch);
  }
};
struct KeyEq {
  const std::vector<Notice>* notices;
  std::string* first;
  std::string* second;
  bool operator()(std::size_t i, std::size_t j) const {
    build_dedup_key((*notices)[i], *first);
    build_dedup_key((*notices)[j], *second);
    return *first == *second;
  }
};

}  // namespace

std::vector<Notice> dedup_notices(std::vector<Notice> notices) {
  if (notices.size() >= 2) sort_in_place(notices);

  // The keys seen so far, as the positions of the kept notices that have
  // them: keys are built when hashed or compared, never stored.
  std::string first_key;
  std::string second_key;
  first_key.reserve(kKeyBufferReserve);
  second_key.reserve(kKeyBufferReserve);
  const KeyHash hash{&notices, &first_key};
  const KeyEq eq{&notices, &first_key, &second_key};
  absl::flat_hash_set<std::size_t, KeyHash, KeyEq> seen(notices.size(), hash, eq);
  // Kept notices are moved forward in place: the list is never held twice.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    const bool fresh = !seen.contains(i);
    // Aggregation already made exactly one notice per group.
    if (!fresh && !notices[i].agency_counts) continue;
    if (kept != i) notices[kept] = std::move(notices[i]);
    if (fresh) seen.insert(kept);
    ++kept;
  }
  notices.resize(kept);  // drops the moved-from tail
  // Give back the room of the dropped notices when it is most of the list
  // (shrinking copies what is kept).
  if (kept < notices.capacity() / 2) notices.shrink_to_fit();
  return notices;
}

}  // namespace gtfs_pipeline::dedup
