#pragma once
// The active dates of one service as a bitset of days from a start day. Only
// dates from 2000-01-01 to 2099-12-31 are held, so a calendar running to
// 99991231 costs at most a century of bits (under 5 KiB) per service.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace gtfs_pipeline::k5_derived {

// Days from 2000-01-01 (day 0) to 2099-12-31 (day kServiceDayCount - 1).
inline constexpr std::uint32_t kFirstServiceDate = 20000101;
inline constexpr std::uint32_t kLastServiceDate = 20991231;
inline constexpr std::uint32_t kServiceDayCount = 36525;

// Day number of a YYYYMMDD date inside the window, or nothing (also for a
// date that does not exist).
std::optional<std::uint32_t> service_day_of(std::uint32_t yyyymmdd);
// The YYYYMMDD date of a day number below kServiceDayCount.
std::uint32_t date_of_service_day(std::uint32_t day);

class ServiceDateSet {
 public:
  // Dates outside the window are ignored.
  void insert(std::uint32_t yyyymmdd);
  void insert_day(std::uint32_t day);
  // Every day from first_day to last_day (both included, ends past the
  // window cut off) whose day number modulo 7 is k for a bit k of `phases`.
  void insert_weekly(std::uint32_t first_day, std::uint32_t last_day, std::uint8_t phases);
  void erase(std::uint32_t yyyymmdd);
  // Adds every date of `other`, word by word.
  void merge(const ServiceDateSet& other);
  bool contains(std::uint32_t yyyymmdd) const;
  bool contains_day(std::uint32_t day) const;
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Smallest and largest date; nothing when empty.
  std::optional<std::uint32_t> first() const;
  std::optional<std::uint32_t> last() const;
  // Smallest date held by both sets.
  std::optional<std::uint32_t> first_shared(const ServiceDateSet& other) const;

  // Dates in ascending order, as YYYYMMDD.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::uint32_t*;
    using reference = std::uint32_t;
    const_iterator() = default;
    std::uint32_t operator*() const { return date_of_service_day(day_); }
    const_iterator& operator++();
    const_iterator operator++(int) {
      auto copy = *this;
      ++*this;
      return copy;
    }
    bool operator==(const const_iterator& other) const { return day_ == other.day_; }

   private:
    friend class ServiceDateSet;
    const_iterator(const ServiceDateSet* set, std::uint32_t day) : set_(set), day_(day) {}
    const ServiceDateSet* set_ = nullptr;
    std::uint32_t day_ = kServiceDayCount;  // kServiceDayCount marks the end
  };
  const_iterator begin() const;
  const_iterator end() const { return const_iterator(this, kServiceDayCount); }

 private:
  // Grows the words to hold the days of words lo to hi as well.
  void cover(std::uint32_t lo, std::uint32_t hi);
  // Next day at or after `day` that is held, or kServiceDayCount.
  std::uint32_t next_day(std::uint32_t day) const;

  std::uint32_t first_word_ = 0;      // day of bit 0 is first_word_ * 64
  std::vector<std::uint64_t> words_;  // grows on both ends as days arrive
  std::size_t count_ = 0;
};

}  // namespace gtfs_pipeline::k5_derived
