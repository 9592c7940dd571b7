#include "pipeline/k7_reporting/dedup.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <absl/container/flat_hash_set.h>

#include "core/internal_error.hpp"
#include "platform/memory_release.hpp"
#include "platform/worker_pool.hpp"
#include "pipeline/common/work_parts.hpp"
#include "pipeline/k7_reporting/first_seen.hpp"
#include "pipeline/k7_reporting/notice_order.hpp"
#include "pipeline/k7_reporting/radix_sort.hpp"
#include "pipeline/k7_reporting/text_ranks.hpp"
#include "pipeline/k7_reporting/work_parts.hpp"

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

// The distinct rule codes of the list with their dedup modes, and per notice
// the rank of its code in byte order.
struct RuleRanks {
  std::vector<std::uint32_t> rank_of;  // per notice
  std::vector<std::uint8_t> mode;      // per rank
};

// Notices a job of the rule ranks reads, at the least.
constexpr std::size_t kRankedPerPart = 1 << 13;

RuleRanks rank_rules(const std::vector<Notice>& notices) {
  auto seen = k7_reporting::first_seen_keys<std::string_view>(
      notices.size(), kRankedPerPart,
      [&](std::size_t i, std::string_view& code) { code = notices[i].rule_id; });
  const std::vector<std::string_view>& codes = seen.keys;
  RuleRanks r;
  r.rank_of = std::move(seen.index_of);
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

constexpr unsigned kTypeBits = 8;

// The sort key's parts, the most significant first: rule and entity type
// name, entity_id, line, file, field and scope key; each part as its fields.
constexpr std::size_t kKeyParts = 6;
using Part = std::vector<std::vector<std::uint64_t>>;

// Positions of the notices in sort order: by rule, entity type name,
// entity_id, line, file, field and scope key, every text by fields that order
// it as its bytes do; ties keep list order. The parts' fields make one key:
// packed, even the widest parts fit (each text at most 100 bits, the line 64,
// the rule and type 40).
std::vector<std::uint32_t> sort_order(std::array<Part, kKeyParts> parts) {
  Part fields;
  for (auto& part : parts)
    for (auto& f : part) fields.push_back(std::move(f));
  return sorted_positions(std::move(fields));
}

// Per notice, the hash of its key text; the set of keys met holds notice
// positions and reads a notice's text only when two hashes are equal.
struct KeyDigests {
  const std::vector<Notice>& notices;
  const RuleRanks& rules;
  std::vector<std::uint64_t> digest;
  std::vector<std::uint8_t> aggregated;  // stands for a group made by aggregation

  std::uint8_t mode(std::uint32_t i) const { return rules.mode[rules.rank_of[i]]; }
};

struct DigestHash {
  const KeyDigests* keys;
  std::size_t operator()(std::uint32_t i) const {
    return static_cast<std::size_t>(keys->digest[i]);
  }
};

struct KeyEq {
  const KeyDigests* keys;
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    if (keys->digest[a] != keys->digest[b]) return false;
    return key_equal(KeyPieces(keys->notices[a], keys->mode(a)),
                     KeyPieces(keys->notices[b], keys->mode(b)));
  }
};

// The text members the sort reads, in the order of their parts.
constexpr std::size_t kTextMembers = 4;

// One text member of every notice: its first two sort fields and a view of it.
struct TextColumn {
  std::vector<std::uint64_t> prefix;
  std::vector<std::uint64_t> length;
  std::vector<std::string_view> text;
};

// Everything the sort and the key set read of the notices.
struct Gathered {
  std::vector<std::uint64_t> rule_and_type;
  std::vector<std::uint64_t> line;
  std::array<TextColumn, kTextMembers> texts;  // entity_id, file, field, scope key
};

// Notices a job reads.
constexpr std::size_t kGatherBlock = 1 << 13;

// Reads every notice once, in blocks side by side: on a long list the
// notices no longer stay in the caches between passes over them.
Gathered gather(const std::vector<Notice>& notices, const RuleRanks& rules, KeyDigests& keys) {
  static const auto type_ranks = entity_type_ranks();
  using gtfs_core::notice::text_view;
  const std::size_t n = notices.size();
  Gathered g;
  // Every column's pages are taken from the kernel side by side first.
  const auto size = [n](auto& column) { work_parts::resize_on_prefaulted_pages(column, n); };
  size(g.rule_and_type);
  size(g.line);
  for (auto& column : g.texts) {
    size(column.prefix);
    size(column.length);
    size(column.text);
  }
  size(keys.digest);
  size(keys.aggregated);
  const std::size_t blocks = (n + kGatherBlock - 1) / kGatherBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t end = std::min(n, (b + 1) * kGatherBlock);
    for (auto i = static_cast<std::uint32_t>(b * kGatherBlock); i < end; ++i) {
      const Notice& notice = notices[i];
      const auto type = static_cast<std::size_t>(notice.entity_type);
      if (type >= kEntityTypeCount) throw gtfs_core::InternalError("dedup: unknown entity type");
      g.rule_and_type[i] = std::uint64_t{rules.rank_of[i]} << kTypeBits | type_ranks[type];
      g.line[i] = notice.line.value_or(0);
      const std::array<std::string_view, kTextMembers> texts = {
          text_view(notice.entity_id).value_or(""), text_view(notice.file).value_or(""),
          text_view(notice.field).value_or(""), text_view(notice.scope_key).value_or("")};
      for (std::size_t m = 0; m < kTextMembers; ++m) {
        auto& column = g.texts[m];
        std::tie(column.prefix[i], column.length[i]) = prefix_and_length(texts[m]);
        column.text[i] = texts[m];
      }
      keys.digest[i] = key_hash(KeyPieces(notice, keys.mode(i)));
      keys.aggregated[i] = notice.agency_counts.has_value();
    }
  });
  return g;
}

// Notices a job of the key sets takes, at the least.
constexpr std::size_t kKeysPerPart = 1 << 16;

// The notices in `order` that are the first of their key, and every one that
// stands for a group made by aggregation (which made exactly one per group),
// in that order. The keys are split by digest over a set per job, each job
// walking the whole order for its own keys, so that every key still keeps the
// first of its notices in sort order.
std::vector<std::uint32_t> first_of_each_key(const std::vector<std::uint32_t>& order,
                                             const KeyDigests& keys) {
  const std::size_t n = order.size();
  const std::size_t parts = work_parts::part_count(n, kKeysPerPart);
  std::vector<std::uint32_t> part_of(n);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    const auto [first, end] = work_parts::part_range(n, parts, p);
    for (std::size_t k = first; k < end; ++k)
      part_of[k] = static_cast<std::uint32_t>((keys.digest[order[k]] >> k7_reporting::kShardHashShift) % parts);
  });
  std::vector<std::uint8_t> keep(n, 0);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    absl::flat_hash_set<std::uint32_t, DigestHash, KeyEq> seen(0, DigestHash{&keys},
                                                               KeyEq{&keys});
    seen.reserve(n / parts + 1);
    for (std::size_t k = 0; k < n; ++k) {
      if (part_of[k] != p) continue;
      const std::uint32_t i = order[k];
      keep[k] = seen.insert(i).second || keys.aggregated[i];
    }
  });
  std::vector<std::uint32_t> kept;
  kept.reserve(n);
  for (std::size_t k = 0; k < n; ++k)
    if (keep[k]) kept.push_back(order[k]);
  return kept;
}

// A text member's part: its prefixes and lengths, and the ranks of its
// longer texts when it has any.
Part text_part(TextColumn column) {
  std::vector<std::uint64_t> ranks = long_text_ranks(column.text, column.length);
  Part part;
  part.push_back(std::move(column.prefix));
  part.push_back(std::move(column.length));
  if (!ranks.empty()) part.push_back(std::move(ranks));
  return part;
}

}  // namespace

std::vector<Notice> dedup_notices(std::vector<Notice> notices) {
  if (notices.size() >= std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("dedup: notice list too long");
  const RuleRanks rules = rank_rules(notices);

  std::optional<KeyDigests> keys;
  keys.emplace(KeyDigests{.notices = notices, .rules = rules, .digest = {}, .aggregated = {}});
  Gathered g = gather(notices, rules, *keys);
  // The text members' ranks are worked out side by side.
  std::array<Part, kKeyParts> parts;
  parts[0].push_back(std::move(g.rule_and_type));
  parts[2].push_back(std::move(g.line));
  constexpr std::array<std::size_t, kTextMembers> kTextParts = {1, 3, 4, 5};
  gtfs_platform::worker_pool::for_each_index(kTextMembers, [&](std::size_t m) {
    parts[kTextParts[m]] = text_part(std::move(g.texts[m]));
  });
  const std::vector<std::uint32_t> order = sort_order(std::move(parts));

  std::vector<std::uint32_t> kept = first_of_each_key(order, *keys);
  keys.reset();
  std::vector<Notice> out = notice_order::apply_order(std::move(notices), std::move(kept));
  // Give back the room of the dropped notices without copying what is kept.
  gtfs_platform::release_unused_capacity(out);
  return out;
}

}  // namespace gtfs_pipeline::dedup
