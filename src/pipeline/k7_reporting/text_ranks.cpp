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

// Ranks in byte order of the texts longer than their prefix, numbered by
// first sight; other notices keep rank 0.
void rank_long_texts(const std::vector<gtfs_core::Notice>& notices, TextOf text_of,
                     std::vector<std::uint64_t>& ranks) {
  std::vector<std::string_view> distinct;
  absl::flat_hash_map<std::string_view, std::uint32_t> seen;
  // Runs of one text skip the lookup.
  std::string_view last;
  std::uint32_t last_id = 0;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    const auto s = text_of(notices[i]);
    if (!s || s->size() <= kPrefixBytes) continue;
    const std::string_view text = *s;
    if (distinct.empty() || text != last) {
      const auto [it, fresh] = seen.try_emplace(text, static_cast<std::uint32_t>(distinct.size()));
      if (fresh) distinct.push_back(text);
      last = text;
      last_id = it->second;
    }
    ranks[i] = last_id;
  }
  if (distinct.size() <= 1) return;
  seen = {};
  std::vector<Distinct> order;
  order.reserve(distinct.size());
  for (std::uint32_t id = 0; id < distinct.size(); ++id)
    order.push_back(
        {.prefix = gtfs_platform::leading_bytes_key(distinct[id]), .text = distinct[id], .id = id});
  std::sort(order.begin(), order.end(), before);
  std::vector<std::uint32_t> rank_of_id(distinct.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) rank_of_id[order[k].id] = k;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    const auto s = text_of(notices[i]);
    if (s && s->size() > kPrefixBytes) ranks[i] = rank_of_id[ranks[i]];
  }
}

}  // namespace

std::vector<std::vector<std::uint64_t>> text_order(const std::vector<gtfs_core::Notice>& notices,
                                                   TextOf text_of) {
  std::vector<std::vector<std::uint64_t>> fields(3);
  auto& prefix = fields[0];
  auto& length = fields[1];
  prefix.reserve(notices.size());
  length.reserve(notices.size());
  bool any_long = false;
  for (const auto& n : notices) {
    const std::string_view text = text_of(n).value_or("");
    prefix.push_back(gtfs_platform::leading_bytes_key(text));
    // Two texts with one prefix that both end inside it differ by trailing
    // NULs only: the shorter comes first, and before any longer text.
    const bool long_text = text.size() > kPrefixBytes;
    length.push_back(long_text ? kLongText : text.size());
    any_long = any_long || long_text;
  }
  if (!any_long) {
    fields.pop_back();
    return fields;
  }
  fields[2].assign(notices.size(), 0);
  rank_long_texts(notices, text_of, fields[2]);
  return fields;
}

}  // namespace gtfs_pipeline::dedup
