#include "pipeline/k7_reporting/text_ranks.hpp"

#include <algorithm>
#include <memory>

#include <absl/container/flat_hash_map.h>

#include "platform/text_order_key.hpp"

namespace gtfs_pipeline::dedup {
namespace {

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
                     std::span<const std::uint64_t> length, std::vector<std::uint64_t>& ranks) {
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

std::pair<std::uint64_t, std::uint64_t> prefix_and_length(std::string_view text) {
  return {gtfs_platform::leading_bytes_key(text),
          text.size() < kLongText ? text.size() : kLongText};
}

// One pass over the texts: the longer ones are numbered by first sight as
// they are met (runs of one text skip the lookup); the numbers become ranks
// without reading the texts again. Each distinct text is copied into one
// block as it is first met: a later lookup compares it there, in dense
// memory, rather than where the text first lay.
std::vector<std::uint64_t> long_text_ranks(std::span<const std::string_view> texts,
                                           std::span<const std::uint64_t> length) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (length[i] == kLongText) bytes += texts[i].size();
  if (bytes == 0) return {};
  const auto block = std::make_unique_for_overwrite<char[]>(bytes);
  std::size_t used = 0;
  std::vector<std::uint64_t> rank(texts.size(), 0);
  std::vector<std::string_view> distinct;
  absl::flat_hash_map<std::string_view, std::uint32_t> seen;
  std::string_view last;
  std::uint32_t last_id = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (length[i] != kLongText) continue;
    const std::string_view text = texts[i];
    if (distinct.empty() || text != last) {
      const auto it = seen.lazy_emplace(text, [&](const auto& make) {
        std::copy(text.begin(), text.end(), block.get() + used);
        distinct.emplace_back(block.get() + used, text.size());
        used += text.size();
        make(distinct.back(), static_cast<std::uint32_t>(distinct.size() - 1));
      });
      last = text;
      last_id = it->second;
    }
    rank[i] = last_id;
  }
  if (distinct.empty()) return {};
  seen = {};
  // A single longer text keeps rank 0, its first-sight number.
  if (distinct.size() > 1) rank_long_texts(distinct, length, rank);
  return rank;
}

}  // namespace gtfs_pipeline::dedup
