#pragma once
// The distinct keys of a list in first-seen order, and each element's key
// among them, found a part of the list per job.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k7_reporting/work_parts.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k7_reporting {

template <class Key>
struct FirstSeen {
  std::vector<Key> keys;                // distinct, in first-seen order
  std::vector<std::uint32_t> index_of;  // per element, into keys
};

// `key_of(i, key)` writes element i's key into `key` (reused from call to
// call) and may run on several threads at once. Runs of one key are common:
// an element whose key is its predecessor's is not looked up.
template <class Key, class KeyOf>
FirstSeen<Key> first_seen_keys(std::size_t count, std::size_t per_part, KeyOf key_of) {
  const auto scan = [&](std::size_t begin, std::size_t end) {
    FirstSeen<Key> part;
    part.index_of.reserve(end - begin);
    absl::flat_hash_map<Key, std::uint32_t> index;
    Key key{};
    for (std::size_t i = begin; i < end; ++i) {
      key_of(i, key);
      if (part.index_of.empty() || part.keys[part.index_of.back()] != key) {
        const auto [it, fresh] =
            index.try_emplace(key, static_cast<std::uint32_t>(part.keys.size()));
        if (fresh) part.keys.push_back(key);
        part.index_of.push_back(it->second);
      } else {
        part.index_of.push_back(part.index_of.back());
      }
    }
    return part;
  };
  const std::size_t parts = part_count(count, per_part);
  std::vector<FirstSeen<Key>> found(parts);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    const auto [begin, end] = part_range(count, parts, p);
    found[p] = scan(begin, end);
  });
  if (parts == 1) return std::move(found.front());
  // The parts' keys joined in order keep the first-seen order of the list.
  FirstSeen<Key> all;
  absl::flat_hash_map<Key, std::uint32_t> index;
  std::vector<std::vector<std::uint32_t>> global_of(parts);
  for (std::size_t p = 0; p < parts; ++p)
    for (Key& key : found[p].keys) {
      const auto [it, fresh] = index.try_emplace(key, static_cast<std::uint32_t>(all.keys.size()));
      if (fresh) all.keys.push_back(std::move(key));
      global_of[p].push_back(it->second);
    }
  all.index_of.resize(count);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    const auto [begin, end] = part_range(count, parts, p);
    for (std::size_t i = begin; i < end; ++i)
      all.index_of[i] = global_of[p][found[p].index_of[i - begin]];
  });
  return all;
}

}  // namespace gtfs_pipeline::k7_reporting
