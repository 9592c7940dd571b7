#include "pipeline/k7_reporting/text_ranks.hpp"

#include <algorithm>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "platform/text_order_key.hpp"

namespace gtfs_pipeline::dedup {
namespace {

constexpr std::size_t kPrefixBytes = sizeof(std::uint64_t);
// Length field of a text longer than its prefix.
constexpr std::uint64_t kLongText = kPrefixBytes + 1;

struct Distinct {
  std::uint64_t prefix;
  std::string_view text;
  std::uint32_t id;
};

bool before(const Distinct& a, const Distinct& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return a.text.compare(b.text) < 0;
}

// Turns the first-sight numbers of the longer texts (where `length` marks a
// longer text) into their ranks in byte order.
void rank_long_texts(const std::vector<std::string_view>& distinct,
                     const std::vector<std::uint64_t>& length, std::vector<std::uint64_t>& ranks) {
  std::vector<Distinct> order;
  order.reserve(distinct.size());
  for (std::uint32_t id = 0; id < distinct.size(); ++id)
    order.push_back(
        {.prefix = gtfs_platform::leading_bytes_key(distinct[id]), .text = distinct[id], .id = id});
  std::sort(order.begin(), order.end(), before);
  std::vector<std::uint32_t> rank_of_id(distinct.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) rank_of_id[order[k].id] = k;
  for (std::size_t i = 0; i < ranks.size(); ++i)
    if (length[i] == kLongText) ranks[i] = rank_of_id[ranks[i]];
}

}  // namespace

// One pass over the list: the longer texts are numbered by first sight as
// they are met (runs of one text skip the lookup); the numbers become ranks
// without reading the list again.
std::vector<std::vector<std::uint64_t>> text_order(const std::vector<gtfs_core::Notice>& notices,
                                                   TextOf text_of) {
  std::vector<std::vector<std::uint64_t>> fields(3);
  auto& prefix = fields[0];
  auto& length = fields[1];
  auto& rank = fields[2];
  prefix.reserve(notices.size());
  length.reserve(notices.size());
  rank.reserve(notices.size());
  std::vector<std::string_view> distinct;
  absl::flat_hash_map<std::string_view, std::uint32_t> seen;
  std::string_view last;
  std::uint32_t last_id = 0;
  for (const auto& n : notices) {
    const std::string_view text = text_of(n).value_or("");
    prefix.push_back(gtfs_platform::leading_bytes_key(text));
    // Two texts with one prefix that both end inside it differ by trailing
    // NULs only: the shorter comes first, and before any longer text.
    if (text.size() <= kPrefixBytes) {
      length.push_back(text.size());
      rank.push_back(0);
      continue;
    }
    length.push_back(kLongText);
    if (distinct.empty() || text != last) {
      const auto [it, fresh] = seen.try_emplace(text, static_cast<std::uint32_t>(distinct.size()));
      if (fresh) distinct.push_back(text);
      last = text;
      last_id = it->second;
    }
    rank.push_back(last_id);
  }
  if (distinct.empty()) {
    fields.pop_back();
    return fields;
  }
  seen = {};
  // A single longer text keeps rank 0, its first-sight number.
  if (distinct.size() > 1) rank_long_texts(distinct, length, rank);
  return fields;
}

}  // namespace gtfs_pipeline::dedup
