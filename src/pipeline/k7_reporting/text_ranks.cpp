#include "pipeline/k7_reporting/text_ranks.hpp"

#include <algorithm>
#include <string_view>

#include <absl/container/flat_hash_map.h>

namespace gtfs_pipeline::dedup {
namespace {

constexpr std::size_t kPrefixBytes = sizeof(std::uint64_t);

// The first 8 bytes as one big-endian number, zero-padded: a different prefix
// orders two texts as their bytes do.
std::uint64_t text_prefix(std::string_view text) {
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < kPrefixBytes; ++i)
    p = (p << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
  return p;
}

struct Distinct {
  std::uint64_t prefix;
  std::string_view text;
  std::uint32_t id;
};

// Byte order; two texts of at most 8 bytes with one prefix differ only by
// trailing NULs, so the shorter is first and neither is read again.
bool before(const Distinct& a, const Distinct& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  if (a.text.size() <= kPrefixBytes && b.text.size() <= kPrefixBytes)
    return a.text.size() < b.text.size();
  return a.text.compare(b.text) < 0;
}

}  // namespace

std::vector<std::uint32_t> rank_texts(const std::vector<gtfs_core::Notice>& notices,
                                      std::optional<std::string> gtfs_core::Notice::*member) {
  auto text_of = [&](std::size_t i) {
    const auto& s = notices[i].*member;
    return s ? std::string_view(*s) : std::string_view();
  };
  // First-seen numbering; runs of one text skip the lookup.
  std::vector<std::uint32_t> ranks(notices.size());
  std::vector<std::string_view> distinct;
  absl::flat_hash_map<std::string_view, std::uint32_t> seen;
  std::string_view last;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    const std::string_view text = text_of(i);
    if (i != 0 && text == last) {
      ranks[i] = ranks[i - 1];
      continue;
    }
    const auto [it, fresh] = seen.try_emplace(text, static_cast<std::uint32_t>(distinct.size()));
    if (fresh) distinct.push_back(text);
    ranks[i] = it->second;
    last = text;
  }
  if (distinct.size() <= 1) return ranks;
  seen = {};

  std::vector<Distinct> order;
  order.reserve(distinct.size());
  for (std::uint32_t id = 0; id < distinct.size(); ++id)
    order.push_back({.prefix = text_prefix(distinct[id]), .text = distinct[id], .id = id});
  std::sort(order.begin(), order.end(), before);
  std::vector<std::uint32_t> rank_of_id(distinct.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) rank_of_id[order[k].id] = k;
  for (auto& r : ranks) r = rank_of_id[r];
  return ranks;
}

std::vector<std::vector<std::uint64_t>> text_order(
    const std::vector<gtfs_core::Notice>& notices,
    std::optional<std::string> gtfs_core::Notice::*member) {
  std::vector<std::vector<std::uint64_t>> fields(2);
  auto& prefix = fields[0];
  auto& length = fields[1];
  prefix.reserve(notices.size());
  length.reserve(notices.size());
  for (const auto& n : notices) {
    const auto& s = n.*member;
    const std::string_view text = s ? std::string_view(*s) : std::string_view();
    if (text.size() > kPrefixBytes) {
      // Two short texts with one prefix differ by trailing NULs only; a
      // longer text needs its rank.
      const auto ranks = rank_texts(notices, member);
      return {std::vector<std::uint64_t>(ranks.begin(), ranks.end())};
    }
    prefix.push_back(text_prefix(text));
    length.push_back(text.size());
  }
  return fields;
}

}  // namespace gtfs_pipeline::dedup
