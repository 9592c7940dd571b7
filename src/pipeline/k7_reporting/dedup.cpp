#include "pipeline/k7_reporting/dedup.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/internal_error.hpp"
#include "pipeline/k7_reporting/notice_order.hpp"
#include "pipeline/k7_reporting/text_ranks.hpp"

namespace gtfs_pipeline::dedup {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;

constexpr std::size_t kEntityTypeCount = 15;

// Rank of each entity type's name in byte order, by enum value.
std::array<std::uint8_t, kEntityTypeCount> entity_type_ranks() {
  std::array<std::uint8_t, kEntityTypeCount> rank{};
  for (std::size_t i = 0; i < kEntityTypeCount; ++i)
    for (std::size_t j = 0; j < kEntityTypeCount; ++j)
      if (entity_type_key(static_cast<EntityType>(j)) < entity_type_key(static_cast<EntityType>(i)))
        ++rank[i];
  return rank;
}

// What the sort reads of one notice, every text replaced by its rank in byte
// order, so that sorting compares numbers and never touches the notices.
struct SortEntry {
  std::uint32_t rule_rank;  // rank of rule_id among the distinct codes
  std::uint8_t type_rank;
  std::uint32_t entity;
  std::uint64_t line;
  std::uint32_t file;
  std::uint32_t field;
  std::uint32_t scope_key;
  std::uint32_t index;  // position in the input list: ties keep input order
};

bool sorts_before(const SortEntry& a, const SortEntry& b) {
  if (a.rule_rank != b.rule_rank) return a.rule_rank < b.rule_rank;
  if (a.type_rank != b.type_rank) return a.type_rank < b.type_rank;
  if (a.entity != b.entity) return a.entity < b.entity;
  if (a.line != b.line) return a.line < b.line;
  if (a.file != b.file) return a.file < b.file;
  if (a.field != b.field) return a.field < b.field;
  if (a.scope_key != b.scope_key) return a.scope_key < b.scope_key;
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
  const auto entity = rank_texts(notices, &Notice::entity_id);
  const auto file = rank_texts(notices, &Notice::file);
  const auto field = rank_texts(notices, &Notice::field);
  const auto scope_key = rank_texts(notices, &Notice::scope_key);
  std::vector<SortEntry> entries;
  entries.reserve(notices.size());
  for (std::uint32_t i = 0; i < notices.size(); ++i) {
    const Notice& n = notices[i];
    const auto type = static_cast<std::size_t>(n.entity_type);
    if (type >= kEntityTypeCount) throw gtfs_core::InternalError("dedup: unknown entity type");
    entries.push_back({.rule_rank = rules.rank_of[i],
                       .type_rank = type_ranks[type],
                       .entity = entity[i],
                       .line = n.line.value_or(0),
                       .file = file[i],
                       .field = field[i],
                       .scope_key = scope_key[i],
                       .index = i});
  }
  std::sort(entries.begin(), entries.end(), sorts_before);
  return entries;
}

// Per notice, the hash of its key text, made in one pass in list order; the
// set of keys met holds notice positions and reads a notice's text only when
// two hashes are equal.
struct KeyDigests {
  const std::vector<Notice>& notices;
  const RuleRanks& rules;
  std::vector<std::uint64_t> digest;
  std::vector<bool> aggregated;  // stands for a group made by aggregation

  std::uint8_t mode(std::uint32_t i) const { return rules.mode[rules.rank_of[i]]; }
};

struct DigestHash {
  const KeyDigests* keys;
  std::size_t operator()(std::uint32_t i) const { return static_cast<std::size_t>(keys->digest[i]); }
};

struct KeyEq {
  const KeyDigests* keys;
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    if (keys->digest[a] != keys->digest[b]) return false;
    return key_equal(KeyPieces(keys->notices[a], keys->mode(a)),
                     KeyPieces(keys->notices[b], keys->mode(b)));
  }
};

KeyDigests key_digests(const std::vector<Notice>& notices, const RuleRanks& rules) {
  KeyDigests keys{.notices = notices, .rules = rules, .digest = {}, .aggregated = {}};
  keys.digest.reserve(notices.size());
  keys.aggregated.reserve(notices.size());
  for (std::uint32_t i = 0; i < notices.size(); ++i) {
    keys.digest.push_back(key_hash(KeyPieces(notices[i], keys.mode(i))));
    keys.aggregated.push_back(notices[i].agency_counts.has_value());
  }
  return keys;
}

}  // namespace

std::vector<Notice> dedup_notices(std::vector<Notice> notices) {
  if (notices.size() >= std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("dedup: notice list too long");
  const RuleRanks rules = rank_rules(notices);
  const std::vector<SortEntry> entries = sorted_entries(notices, rules);

  const KeyDigests keys = key_digests(notices, rules);
  absl::flat_hash_set<std::uint32_t, DigestHash, KeyEq> seen(0, DigestHash{&keys}, KeyEq{&keys});
  seen.reserve(entries.size());
  std::vector<std::uint32_t> kept;
  kept.reserve(entries.size());
  for (const SortEntry& e : entries) {
    const bool fresh = seen.insert(e.index).second;
    // Aggregation already made exactly one notice per group.
    if (fresh || keys.aggregated[e.index]) kept.push_back(e.index);
  }
  std::vector<Notice> out = notice_order::apply_order(std::move(notices), std::move(kept));
  // Give back the room of the dropped notices when it is most of the list
  // (shrinking copies what is kept).
  if (out.size() < out.capacity() / 2) out.shrink_to_fit();
  return out;
}

}  // namespace gtfs_pipeline::dedup
