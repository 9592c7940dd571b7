#pragma once
// The details of a notice: texts by name, kept in one sorted block instead of
// a tree node per entry, since a million notices may each carry one or two.
// The interface is the part of std::map's that the stages use.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gtfs_core::notice {

class Details {
 public:
  using value_type = std::pair<std::string, std::string>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  Details() = default;
  // Like a map made from the entries: the first of equal names is kept.
  Details(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) emplace(e.first, e.second);
  }
  Details(const std::map<std::string, std::string>& entries)  // NOLINT: implicit, as a map
      : entries_(entries.begin(), entries.end()) {}
  template <class It>
  Details(It first, It last) {
    for (; first != last; ++first) emplace(first->first, first->second);
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const_iterator find(std::string_view name) const {
    const auto it = lower(name);
    return it != entries_.end() && it->first == name ? it : entries_.end();
  }
  iterator find(std::string_view name) {
    const auto it = lower(name);
    return it != entries_.end() && it->first == name ? it : entries_.end();
  }
  bool contains(std::string_view name) const { return find(name) != end(); }
  std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
  const std::string& at(std::string_view name) const {
    const auto it = find(name);
    if (it == end()) throw std::out_of_range("Details::at");
    return it->second;
  }

  // Adds the entry unless the name is there already.
  template <class K, class V>
  std::pair<iterator, bool> emplace(K&& name, V&& value) {
    std::string key(std::forward<K>(name));
    const auto it = lower(key);
    if (it != entries_.end() && it->first == key) return {it, false};
    return {entries_.emplace(it, std::move(key), std::string(std::forward<V>(value))), true};
  }
  // Sets the entry, adding it when the name is new.
  template <class K, class V>
  std::pair<iterator, bool> insert_or_assign(K&& name, V&& value) {
    auto [it, added] = emplace(std::forward<K>(name), std::string());
    it->second = std::forward<V>(value);
    return {it, added};
  }
  std::string& operator[](std::string_view name) { return emplace(name, std::string()).first->second; }
  std::size_t erase(std::string_view name) {
    const auto it = find(name);
    if (it == end()) return 0;
    entries_.erase(it);
    return 1;
  }

  friend bool operator==(const Details& a, const Details& b) = default;

 private:
  const_iterator lower(std::string_view name) const {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const value_type& e, std::string_view n) { return e.first < n; });
  }
  iterator lower(std::string_view name) {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const value_type& e, std::string_view n) { return e.first < n; });
  }

  std::vector<value_type> entries_;
};

}  // namespace gtfs_core::notice
