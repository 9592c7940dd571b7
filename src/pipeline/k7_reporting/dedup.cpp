#include "pipeline/k7_reporting/dedup.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/internal_error.hpp"
#include "platform/memory_release.hpp"
#include "platform/worker_pool.hpp"
#include "pipeline/k7_reporting/notice_order.hpp"
#include "pipeline/k7_reporting/radix_sort.hpp"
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

constexpr unsigned kTypeBits = 8;

// The sort key's parts, the most significant first: rule and entity type
// name, entity_id, line, file, field and scope key; each part as its fields.
constexpr std::size_t kKeyParts = 6;
using Part = std::vector<std::vector<std::uint64_t>>;

Part rule_and_type_part(const std::vector<Notice>& notices, const RuleRanks& rules) {
  static const auto type_ranks = entity_type_ranks();
  Part part(1);
  part[0].reserve(notices.size());
  for (std::uint32_t i = 0; i < notices.size(); ++i) {
    const auto type = static_cast<std::size_t>(notices[i].entity_type);
    if (type >= kEntityTypeCount) throw gtfs_core::InternalError("dedup: unknown entity type");
    part[0].push_back(std::uint64_t{rules.rank_of[i]} << kTypeBits | type_ranks[type]);
  }
  return part;
}

Part line_part(const std::vector<Notice>& notices) {
  Part part(1);
  part[0].reserve(notices.size());
  for (const Notice& n : notices) part[0].push_back(n.line.value_or(0));
  return part;
}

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

// Per notice, the hash of its key text, made a block of notices per job; the
// set of keys met holds notice positions and reads a notice's text only when
// two hashes are equal.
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

// Notices a job hashes.
constexpr std::size_t kDigestBlock = 1 << 13;

KeyDigests key_digests(const std::vector<Notice>& notices, const RuleRanks& rules) {
  KeyDigests keys{.notices = notices, .rules = rules, .digest = {}, .aggregated = {}};
  keys.digest.resize(notices.size());
  keys.aggregated.resize(notices.size());
  const std::size_t blocks = (notices.size() + kDigestBlock - 1) / kDigestBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t end = std::min(notices.size(), (b + 1) * kDigestBlock);
    for (auto i = static_cast<std::uint32_t>(b * kDigestBlock); i < end; ++i) {
      keys.digest[i] = key_hash(KeyPieces(notices[i], keys.mode(i)));
      keys.aggregated[i] = notices[i].agency_counts.has_value();
    }
  });
  return keys;
}

}  // namespace

std::vector<Notice> dedup_notices(std::vector<Notice> notices) {
  if (notices.size() >= std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("dedup: notice list too long");
  const RuleRanks rules = rank_rules(notices);

  // The key parts and the key digests read the list only: made side by side.
  using gtfs_core::notice::text_view;
  std::array<Part, kKeyParts> parts;
  std::optional<KeyDigests> keys;
  const std::array<std::function<void()>, kKeyParts + 1> jobs = {
      [&] { parts[0] = rule_and_type_part(notices, rules); },
      [&] {
        parts[1] = text_order(notices, [](const Notice& n) { return text_view(n.entity_id); });
      },
      [&] { parts[2] = line_part(notices); },
      [&] { parts[3] = text_order(notices, [](const Notice& n) { return text_view(n.file); }); },
      [&] { parts[4] = text_order(notices, [](const Notice& n) { return text_view(n.field); }); },
      [&] {
        parts[5] = text_order(notices, [](const Notice& n) { return text_view(n.scope_key); });
      },
      [&] { keys.emplace(key_digests(notices, rules)); },
  };
  gtfs_platform::worker_pool::run_all(jobs);
  const std::vector<std::uint32_t> order = sort_order(std::move(parts));

  absl::flat_hash_set<std::uint32_t, DigestHash, KeyEq> seen(0, DigestHash{&*keys},
                                                             KeyEq{&*keys});
  seen.reserve(order.size());
  std::vector<std::uint32_t> kept;
  kept.reserve(order.size());
  for (const std::uint32_t i : order) {
    const bool fresh = seen.insert(i).second;
    // Aggregation already made exactly one notice per group.
    if (fresh || keys->aggregated[i]) kept.push_back(i);
  }
  seen = {};
  keys.reset();
  std::vector<Notice> out = notice_order::apply_order(std::move(notices), std::move(kept));
  // Give back the room of the dropped notices without copying what is kept.
  gtfs_platform::release_unused_capacity(out);
  return out;
}

}  // namespace gtfs_pipeline::dedup
