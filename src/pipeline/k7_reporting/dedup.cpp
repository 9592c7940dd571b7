#include "pipeline/k7_reporting/dedup.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/internal_error.hpp"
#include "pipeline/k7_reporting/notice_order.hpp"

namespace gtfs_pipeline::dedup {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;

constexpr std::size_t kEntityTypeCount = 15;

std::string_view text_or_empty(std::optional<std::string_view> s) { return s.value_or(""); }

// Rank of each entity type's name in byte order, by enum value.
std::array<std::uint8_t, kEntityTypeCount> entity_type_ranks() {
  std::array<std::uint8_t, kEntityTypeCount> rank{};
  for (std::size_t i = 0; i < kEntityTypeCount; ++i)
    for (std::size_t j = 0; j < kEntityTypeCount; ++j)
      if (entity_type_key(static_cast<EntityType>(j)) < entity_type_key(static_cast<EntityType>(i)))
        ++rank[i];
  return rank;
}

// The first 8 bytes as one big-endian number, zero-padded: a different prefix
// orders two texts as their bytes do, so most comparisons stop here.
std::uint64_t text_prefix(std::string_view text) {
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < sizeof p; ++i)
    p = (p << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
  return p;
}

// What the sort reads of one notice, copied out so that sorting moves small
// records and rarely touches the notices.
struct SortEntry {
  std::uint32_t rule_rank;  // rank of rule_id among the distinct codes
  std::uint8_t type_rank;
  std::uint64_t entity_prefix;
  std::string_view entity_id;
  std::uint64_t line;
  std::string_view file;
  std::string_view field;
  std::string_view scope_key;
  std::uint32_t index;  // position in the input list: ties keep input order
};

bool sorts_before(const SortEntry& a, const SortEntry& b) {
  if (a.rule_rank != b.rule_rank) return a.rule_rank < b.rule_rank;
  if (a.type_rank != b.type_rank) return a.type_rank < b.type_rank;
  if (a.entity_prefix != b.entity_prefix) return a.entity_prefix < b.entity_prefix;
  if (const int c = a.entity_id.compare(b.entity_id); c != 0) return c < 0;
  if (a.line != b.line) return a.line < b.line;
  if (const int c = a.file.compare(b.file); c != 0) return c < 0;
  if (const int c = a.field.compare(b.field); c != 0) return c < 0;
  if (const int c = a.scope_key.compare(b.scope_key); c != 0) return c < 0;
  return a.index < b.index;
}

// The distinct rule codes of the list with their dedup modes, and per notice
// the rank of its code in byte order.
struct RuleRanks {
  std::vector<std::uint32_t> rank_of;  // per notice
  std::vector<std::uint8_t> mode;      // per rank
};

RuleRanks rank_rules(const std::vector<Notice>& notices) {
  std::vector<std::string_view> codes;  // first-seen order
  absl::flat_hash_map<std::string_view, std::uint32_t> seen;
  RuleRanks r;
  r.rank_of.reserve(notices.size());
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    const std::string_view code = notices[i].rule_id;
    // Runs of one rule are common: skip the lookup.
    if (i == 0 || code != codes[last]) {
      const auto [it, fresh] = seen.try_emplace(code, static_cast<std::uint32_t>(codes.size()));
      if (fresh) codes.push_back(code);
      last = it->second;
    }
    r.rank_of.push_back(last);
  }
  std::vector<std::uint32_t> by_code(codes.size());
  for (std::uint32_t i = 0; i < by_code.size(); ++i) by_code[i] = i;
  std::sort(by_code.begin(), by_code.end(),
            [&](std::uint32_t a, std::uint32_t b) { return codes[a] < codes[b]; });
  std::vector<std::uint32_t> rank(codes.size());
  r.mode.resize(codes.size());
  for (std::uint32_t k = 0; k < by_code.size(); ++k) {
    rank[by_code[k]] = k;
    r.mode[k] = dedup_mode_of(codes[by_code[k]]);
  }
  for (auto& x : r.rank_of) x = rank[x];
  return r;
}

std::vector<SortEntry> sorted_entries(const std::vector<Notice>& notices, const RuleRanks& rules) {
  static const auto type_ranks = entity_type_ranks();
  std::vector<SortEntry> entries;
  entries.reserve(notices.size());
  for (std::uint32_t i = 0; i < notices.size(); ++i) {
    const Notice& n = notices[i];
    const auto type = static_cast<std::size_t>(n.entity_type);
    if (type >= kEntityTypeCount) throw gtfs_core::InternalError("dedup: unknown entity type");
    const std::string_view entity = text_or_empty(n.entity_id);
    entries.push_back({.rule_rank = rules.rank_of[i],
                       .type_rank = type_ranks[type],
                       .entity_prefix = text_prefix(entity),
                       .entity_id = entity,
                       .line = n.line.value_or(0),
                       .file = text_or_empty(n.file),
                       .field = text_or_empty(n.field),
                       .scope_key = text_or_empty(gtfs_core::notice::text_view(n.scope_key)),
                       .index = i});
  }
  std::sort(entries.begin(), entries.end(), sorts_before);
  return entries;
}

// The keys met so far, held as positions in the sorted list; hash and
// equality rebuild each key's pieces from its notice.
struct KeyContext {
  const std::vector<Notice>& notices;
  const std::vector<SortEntry>& entries;
  const RuleRanks& rules;

  KeyPieces key(std::uint32_t pos) const {
    const SortEntry& e = entries[pos];
    return KeyPieces(notices[e.index], rules.mode[e.rule_rank]);
  }
};

struct KeyHash {
  const KeyContext* ctx;
  std::size_t operator()(std::uint32_t pos) const {
    return static_cast<std::size_t>(key_hash(ctx->key(pos)));
  }
};

struct KeyEq {
  const KeyContext* ctx;
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    return key_equal(ctx->key(a), ctx->key(b));
  }
};

// Notices read ahead of the one being keyed, which hides the latency of
// reading them in sorted rather than memory order; the key reads the first
// cache lines of a notice only.
constexpr std::size_t kPrefetchAhead = 8;
constexpr std::size_t kKeyBytes = 320;
constexpr std::size_t kCacheLine = 64;

void prefetch_key(const Notice& n) {
  const char* p = reinterpret_cast<const char*>(&n);
  for (std::size_t off = 0; off < kKeyBytes; off += kCacheLine) __builtin_prefetch(p + off);
}

}  // namespace

std::vector<Notice> dedup_notices(std::vector<Notice> notices) {
  if (notices.size() >= std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("dedup: notice list too long");
  const RuleRanks rules = rank_rules(notices);
  const std::vector<SortEntry> entries = sorted_entries(notices, rules);

  const KeyContext ctx{.notices = notices, .entries = entries, .rules = rules};
  absl::flat_hash_set<std::uint32_t, KeyHash, KeyEq> seen(0, KeyHash{&ctx}, KeyEq{&ctx});
  seen.reserve(entries.size());
  std::vector<std::uint32_t> kept;
  kept.reserve(entries.size());
  for (std::uint32_t pos = 0; pos < entries.size(); ++pos) {
    if (pos + kPrefetchAhead < entries.size())
      prefetch_key(notices[entries[pos + kPrefetchAhead].index]);
    const bool fresh = seen.insert(pos).second;
    // Aggregation already made exactly one notice per group.
    if (fresh || notices[entries[pos].index].agency_counts) kept.push_back(entries[pos].index);
  }
  std::vector<Notice> out = notice_order::apply_order(std::move(notices), std::move(kept));
  // Give back the room of the dropped notices when it is most of the list
  // (shrinking copies what is kept).
  if (out.size() < out.capacity() / 2) out.shrink_to_fit();
  return out;
}

}  // namespace gtfs_pipeline::dedup
