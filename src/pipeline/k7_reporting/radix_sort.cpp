#include "pipeline/k7_reporting/radix_sort.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <span>
#include <tuple>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include "core/internal_error.hpp"
#include "pipeline/common/work_parts.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::dedup {
namespace {

constexpr std::size_t kBuckets = 256;
constexpr unsigned kBitsPerByte = 8;
constexpr unsigned kWordBits = 64;
constexpr std::size_t kBytesPerWord = sizeof(std::uint64_t);
constexpr std::size_t kMaxWords = 8;
// A counting pass costs about as much as half a level of comparisons.
constexpr std::size_t kPassesPerComparisonLevel = 2;
// Records a job packs, counts or places in one pass.
constexpr std::size_t kBlockRecords = 1 << 15;

// A packed key, least significant word first, and the record's position.
template <std::size_t W>
struct Record {
  std::array<std::uint64_t, W> words{};
  std::uint32_t index = 0;
};

template <std::size_t W>
unsigned key_byte(const Record<W>& r, std::size_t b) {
  return static_cast<unsigned>(r.words[b / kBytesPerWord] >> (kBitsPerByte * (b % kBytesPerWord))) &
         (kBuckets - 1);
}

// Sorts `items` by `less`, a total order: a part per job, then the sorted
// parts merged pairwise, the pairs of each round side by side.
template <class T, class Less>
void sort_in_parts(std::vector<T>& items, Less less) {
  const std::size_t n = items.size();
  const std::size_t parts = work_parts::part_count(n, kBlockRecords);
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t p = 0; p <= parts; ++p) bounds[p] = work_parts::part_range(n, parts, p).first;
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    std::sort(items.begin() + bounds[p], items.begin() + bounds[p + 1], less);
  });
  if (parts == 1) return;
  std::vector<T> merged(n);
  for (std::size_t width = 1; width < parts; width *= 2) {
    const std::size_t pairs = (parts + 2 * width - 1) / (2 * width);
    gtfs_platform::worker_pool::for_each_index(pairs, [&](std::size_t k) {
      const std::size_t first = bounds[2 * k * width];
      const std::size_t middle = bounds[std::min(parts, (2 * k + 1) * width)];
      const std::size_t last = bounds[std::min(parts, (2 * k + 2) * width)];
      std::merge(items.begin() + first, items.begin() + middle, items.begin() + middle,
                 items.begin() + last, merged.begin() + first, less);
    });
    items.swap(merged);
  }
}

// Sorts small pairs of the most significant word and the position first,
// then each run of one such word by the other words: most runs are short.
// Both steps run in parts side by side.
template <std::size_t W>
std::vector<std::uint32_t> compare_sorted(const std::vector<Record<W>>& records) {
  struct Top {
    std::uint64_t word;
    std::uint32_t index;
  };
  const std::size_t n = records.size();
  std::vector<Top> top(n);
  work_parts::for_each_block(n, kBlockRecords, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) top[i] = {records[i].words[W - 1], records[i].index};
  });
  sort_in_parts(top, [](const Top& a, const Top& b) {
    return a.word != b.word ? a.word < b.word : a.index < b.index;
  });
  std::vector<std::uint32_t> order(n);
  work_parts::for_each_block(n, kBlockRecords, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) order[i] = top[i].index;
  });
  if constexpr (W > 1) {
    // Records still sit at their own index.
    auto lower_before = [&](std::uint32_t a, std::uint32_t b) {
      for (std::size_t w = W - 1; w-- > 0;)
        if (records[a].words[w] != records[b].words[w])
          return records[a].words[w] < records[b].words[w];
      return a < b;
    };
    // Each block sorts the runs that start in it; the rest of a run begun in
    // an earlier block is that block's.
    work_parts::for_each_block(n, kBlockRecords, [&](std::size_t begin, std::size_t block_end) {
      std::size_t start = begin;
      while (start < block_end && start > 0 && top[start - 1].word == top[start].word) ++start;
      while (start < block_end) {
        std::size_t end = start + 1;
        while (end < n && top[end].word == top[start].word) ++end;
        if (end - start > 1) std::sort(order.begin() + start, order.begin() + end, lower_before);
        start = end;
      }
    });
  }
  return order;
}

// Least significant byte first; each pass is a stable counting sort.
// The fields are freed once packed.
template <std::size_t W>
std::vector<std::uint32_t> sort_packed(std::vector<std::vector<std::uint64_t>>& fields,
                                       std::span<const std::uint64_t> lows,
                                       std::span<const unsigned> widths, std::size_t bits) {
  const std::size_t n = fields.front().size();
  constexpr std::size_t key_bytes = W * kBytesPerWord;
  const std::size_t blocks = (n + kBlockRecords - 1) / kBlockRecords;
  const auto block_end = [&](std::size_t b) { return std::min(n, (b + 1) * kBlockRecords); };
  std::vector<Record<W>> records(n);
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    for (std::size_t i = b * kBlockRecords; i < block_end(b); ++i) {
      auto& r = records[i];
      r.index = static_cast<std::uint32_t>(i);
      // The last field is the least significant; the key ends at the top of
      // the last word, so that the last word holds the most significant bits.
      auto bit = static_cast<unsigned>(W * kWordBits - bits);
      for (std::size_t f = fields.size(); f-- > 0;) {
        const unsigned width = widths[f];
        if (width == 0) continue;
        const std::uint64_t v = fields[f][i] - lows[f];
        const unsigned word = bit / kWordBits, offset = bit % kWordBits;
        r.words[word] |= v << offset;
        if (offset != 0 && offset + width > kWordBits)
          r.words[word + 1] |= v >> (kWordBits - offset);
        bit += width;
      }
    }
  });
  std::vector<std::vector<std::uint64_t>>().swap(fields);
  // The key bytes that differ between some records: the others need no pass.
  std::vector<std::array<std::uint64_t, W>> block_differs(blocks);
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    for (std::size_t i = b * kBlockRecords; i < block_end(b); ++i)
      for (std::size_t w = 0; w < W; ++w)
        block_differs[b][w] |= records[i].words[w] ^ records.front().words[w];
  });
  std::array<std::uint64_t, W> differs{};
  for (const auto& d : block_differs)
    for (std::size_t w = 0; w < W; ++w) differs[w] |= d[w];
  std::vector<std::size_t> varying;
  for (std::size_t b = 0; b < key_bytes; ++b)
    if ((differs[b / kBytesPerWord] >> (kBitsPerByte * (b % kBytesPerWord))) & (kBuckets - 1))
      varying.push_back(b);
  // Many varying bytes: a comparison sort of the packed keys does less work
  // than a pass per byte.
  if (varying.size() * kPassesPerComparisonLevel > static_cast<std::size_t>(std::bit_width(n)))
    return compare_sorted(records);
  // Each pass counts every block's bytes, then places every block's records
  // after those of smaller bytes and, among equal bytes, after the blocks
  // before it: blocks in order keep the pass stable.
  std::vector<Record<W>> spare(n);
  std::vector<std::array<std::size_t, kBuckets>> starts(blocks);
  for (const std::size_t byte : varying) {
    gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
      auto& count = starts[b];
      count.fill(0);
      for (std::size_t i = b * kBlockRecords; i < block_end(b); ++i)
        ++count[key_byte(records[i], byte)];
    });
    std::size_t start = 0;
    for (std::size_t c = 0; c < kBuckets; ++c)
      for (auto& block : starts) start += std::exchange(block[c], start);
    gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
      auto& next = starts[b];
      for (std::size_t i = b * kBlockRecords; i < block_end(b); ++i)
        spare[next[key_byte(records[i], byte)]++] = records[i];
    });
    records.swap(spare);
  }
  std::vector<std::uint32_t> order(n);
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    for (std::size_t i = b * kBlockRecords; i < block_end(b); ++i) order[i] = records[i].index;
  });
  return order;
}

// A field wider than this many bits whose values are at most kMaxDictionary
// distinct ones is sorted by their ranks instead.
constexpr unsigned kDictionaryAbove = 16;
constexpr std::size_t kMaxDictionary = std::size_t{1} << 16;

// Replaces the values by their ranks among the distinct values, unless there
// are more than kMaxDictionary of them. Runs of one value cost no lookup.
bool replace_by_ranks(std::vector<std::uint64_t>& values) {
  // Fewer runs than the limit is necessary for few distinct values, and
  // cheap to check before any lookup.
  std::size_t runs = 0;
  for (std::size_t i = 0; i < values.size() && runs <= kMaxDictionary; ++i)
    runs += i == 0 || values[i] != values[i - 1] ? 1 : 0;
  if (runs > kMaxDictionary) return false;
  absl::flat_hash_map<std::uint64_t, std::uint32_t> rank;
  std::vector<std::uint64_t> distinct;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0 && values[i] == values[i - 1]) continue;
    if (rank.try_emplace(values[i], 0).second) {
      distinct.push_back(values[i]);
      if (distinct.size() > kMaxDictionary) return false;
    }
  }
  std::sort(distinct.begin(), distinct.end());
  for (std::uint32_t k = 0; k < distinct.size(); ++k) rank[distinct[k]] = k;
  std::uint64_t last_value = 0, last_rank = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i == 0 || values[i] != last_value) {
      last_value = values[i];
      last_rank = rank[last_value];
    }
    values[i] = last_rank;
  }
  return true;
}

}  // namespace

std::vector<std::uint32_t> sorted_positions(std::vector<std::vector<std::uint64_t>> fields) {
  if (fields.empty() || fields.front().empty()) return {};
  const std::size_t n = fields.front().size();
  // A field packs as its distance from its smallest value, so a field that
  // is equal in every record takes no bits.
  for (const auto& f : fields)
    if (f.size() != n) throw gtfs_core::InternalError("sort: fields of different lengths");
  std::vector<std::uint64_t> lows(fields.size());
  std::vector<unsigned> widths(fields.size());
  gtfs_platform::worker_pool::for_each_index(fields.size(), [&](std::size_t i) {
    auto& f = fields[i];
    auto [low, high] = std::minmax_element(f.begin(), f.end());
    if (std::bit_width(*high - *low) > kDictionaryAbove && replace_by_ranks(f))
      std::tie(low, high) = std::minmax_element(f.begin(), f.end());
    lows[i] = *low;
    widths[i] = static_cast<unsigned>(std::bit_width(*high - *low));
  });
  std::size_t bits = 0;
  for (const unsigned width : widths) bits += width;
  if (bits > kMaxWords * kWordBits) throw gtfs_core::InternalError("sort: key too wide");
  switch ((bits + kWordBits - 1) / kWordBits) {
    case 0:
    case 1:
      return sort_packed<1>(fields, lows, widths, bits);
    case 2:
      return sort_packed<2>(fields, lows, widths, bits);
    case 3:
      return sort_packed<3>(fields, lows, widths, bits);
    case 4:
      return sort_packed<4>(fields, lows, widths, bits);
    case 5:
      return sort_packed<5>(fields, lows, widths, bits);
    case 6:
      return sort_packed<6>(fields, lows, widths, bits);
    case 7:
      return sort_packed<7>(fields, lows, widths, bits);
    default:
      break;
  }
  return sort_packed<kMaxWords>(fields, lows, widths, bits);
}

}  // namespace gtfs_pipeline::dedup
