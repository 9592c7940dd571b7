/*
 * Converts YYYYMMDD dates to day numbers counted from 2000-01-01 and back, and stores the days of
 * a service as a sparse bitset. words_ holds 64 days per word, starting at word first_word_, and
 * cover() grows it at either end before any bit is set. count_ always equals the number of set
 * bits, because only bits that are newly set or actually cleared change it. erase never shrinks
 * words_, so readers skip zero words instead of trusting the ends.
 */
#include "pipeline/k5_derived/service_date_set.hpp"

#include <algorithm>
#include <bit>

#include "pipeline/k2/small_files/calendar.hpp"
#include "platform/calendar_date.hpp"

namespace gtfs_pipeline::k5_derived {
namespace {

constexpr std::uint32_t kBitsPerWord = 64;
using k2::calendar::kDaysPerWeek;

// Gregorian day count (Julian day number) of a valid date.
std::int64_t julian_day(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Shifts the year to start in March so the leap day falls last. For 2000-01-01: a = 1, y = 6799,
  // m = 10, and the sum gives 2451545.
  const std::int64_t a = (14 - month) / 12;
  const std::int64_t y = year + 4800 - a;
  const std::int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Day 0 of the window: every day number is a Julian day number minus this value, 2451545.
const std::int64_t kFirstJulianDay = julian_day(2000, 1, 1);

}  // namespace

std::optional<std::uint32_t> service_day_of(std::uint32_t yyyymmdd) {
  // The window check runs first, so the split below only sees values from 20000101 to 20991231.
  // For example, 20240315 splits into 2024, 3 and 15.
  if (yyyymmdd < kFirstServiceDate || yyyymmdd > kLastServiceDate) return std::nullopt;
  const std::uint32_t year = yyyymmdd / 10000;
  const std::uint32_t month = yyyymmdd / 100 % 100;
  const std::uint32_t day = yyyymmdd % 100;
  if (!gtfs_platform::is_valid_calendar_date(year, month, day)) return std::nullopt;
  return static_cast<std::uint32_t>(julian_day(year, month, day) - kFirstJulianDay);
}

std::uint32_t date_of_service_day(std::uint32_t day) {
  // Inverse of julian_day (Richards' algorithm for the Gregorian calendar).
  const std::int64_t j = kFirstJulianDay + day;
  // Traced for day 0: j = 2451545, f = 2452959, e = 9811839, g = 306, h = 1532, which gives d = 1,
  // m = 1, y = 2000 and so 20000101.
  const std::int64_t f = j + 1401 + (((4 * j + 274277) / 146097) * 3) / 4 - 38;
  const std::int64_t e = 4 * f + 3;
  const std::int64_t g = (e % 1461) / 4;
  const std::int64_t h = 5 * g + 2;
  const std::int64_t d = (h % 153) / 5 + 1;
  const std::int64_t m = (h / 153 + 2) % 12 + 1;
  const std::int64_t y = e / 1461 - 4716 + (14 - m) / 12;
  return static_cast<std::uint32_t>(y * 10000 + m * 100 + d);
}

void ServiceDateSet::insert(std::uint32_t yyyymmdd) {
  if (const auto day = service_day_of(yyyymmdd)) insert_day(*day);
}

void ServiceDateSet::cover(std::uint32_t lo, std::uint32_t hi) {
  // An empty set takes exactly the requested range. Otherwise words are prepended below
  // first_word_ and appended past the end, and existing words keep their bits. Callers pass lo <=
  // hi.
  if (words_.empty()) {
    first_word_ = lo;
    words_.assign(hi - lo + 1, 0);
    return;
  }
  if (lo < first_word_) {
    words_.insert(words_.begin(), first_word_ - lo, 0);
    first_word_ = lo;
  }
  if (hi - first_word_ >= words_.size()) words_.resize(hi - first_word_ + 1, 0);
}

void ServiceDateSet::insert_day(std::uint32_t day) {
  // Days past the window are dropped, so no word beyond the one holding day 36524 is ever
  // allocated.
  if (day >= kServiceDayCount) return;
  const std::uint32_t word = day / kBitsPerWord;
  cover(word, word);
  auto& bits = words_[word - first_word_];
  const std::uint64_t mask = std::uint64_t{1} << (day % kBitsPerWord);
  // count_ rises only when the bit was clear, so inserting the same day twice counts it once.
  if ((bits & mask) == 0) {
    bits |= mask;
    ++count_;
  }
}

void ServiceDateSet::insert_weekly(std::uint32_t first_day, std::uint32_t last_day,
                                   std::uint8_t phases) {
  last_day = std::min(last_day, kServiceDayCount - 1);
  const auto held = [&](std::uint32_t day) { return (phases >> (day % kDaysPerWeek) & 1) != 0; };
  // The words are grown from the first held day to the last one only.
  while (first_day <= last_day && !held(first_day)) ++first_day;
  while (last_day > first_day && !held(last_day)) --last_day;
  if (first_day > last_day) return;
  const std::uint32_t lo = first_day / kBitsPerWord;
  const std::uint32_t hi = last_day / kBitsPerWord;
  cover(lo, hi);
  // Bit b of `week` is held(b): the phases repeated over a word. The word
  // whose first day has phase p holds (week >> p) | (week << (7 - p)): the
  // first shift gives its low bits, the second its top p bits.
  const std::uint64_t one_week = phases & ((1u << kDaysPerWeek) - 1);
  std::uint64_t week = 0;
  // Copies of the seven phase bits at every seventh bit fill all 64 bits, so bit j of week is
  // held(j % 7). The copy at bit 63 keeps only its lowest bit.
  for (std::uint32_t bit = 0; bit < kBitsPerWord; bit += kDaysPerWeek) week |= one_week << bit;
  for (std::uint32_t word = lo; word <= hi; ++word) {
    // Word 1 covers days 64..127 and starts at phase 64 % 7 = 1, so its bit i must be held((i + 1)
    // % 7).
    const auto phase = static_cast<std::uint32_t>(word * kBitsPerWord % kDaysPerWeek);
    std::uint64_t bits = week >> phase | week << (kDaysPerWeek - phase);
    // The edge words are masked to the requested range: bits below first_day are cleared in word
    // lo, and bits above last_day are cleared in word hi.
    if (word == lo) bits &= ~std::uint64_t{0} << (first_day % kBitsPerWord);
    if (word == hi) bits &= ~std::uint64_t{0} >> (kBitsPerWord - 1 - last_day % kBitsPerWord);
    auto& held_bits = words_[word - first_word_];
    // Only bits not already held add to count_, so days already present from earlier inserts are
    // not counted twice.
    count_ += static_cast<std::size_t>(std::popcount(bits & ~held_bits));
    held_bits |= bits;
  }
}

void ServiceDateSet::erase(std::uint32_t yyyymmdd) {
  const auto day = service_day_of(yyyymmdd);
  // The bit is cleared only when it is set, which keeps count_ exact. The word stays allocated
  // even after it becomes zero.
  if (!day || !contains_day(*day)) return;
  words_[*day / kBitsPerWord - first_word_] &= ~(std::uint64_t{1} << (*day % kBitsPerWord));
  --count_;
}

void ServiceDateSet::merge(const ServiceDateSet& other) {
  if (other.words_.empty()) return;
  cover(other.first_word_,
        other.first_word_ + static_cast<std::uint32_t>(other.words_.size()) - 1);
  for (std::size_t i = 0; i < other.words_.size(); ++i) {
    auto& bits = words_[other.first_word_ - first_word_ + i];
    count_ += static_cast<std::size_t>(std::popcount(other.words_[i] & ~bits));
    bits |= other.words_[i];
  }
}

bool ServiceDateSet::contains(std::uint32_t yyyymmdd) const {
  const auto day = service_day_of(yyyymmdd);
  return day && contains_day(*day);
}

bool ServiceDateSet::contains_day(std::uint32_t day) const {
  const std::uint32_t word = day / kBitsPerWord;
  if (word < first_word_ || word - first_word_ >= words_.size()) return false;
  return (words_[word - first_word_] >> (day % kBitsPerWord) & 1) != 0;
}

std::uint32_t ServiceDateSet::next_day(std::uint32_t day) const {
  if (day >= kServiceDayCount || words_.empty()) return kServiceDayCount;
  std::uint32_t word = day / kBitsPerWord;
  std::uint64_t bits = 0;
  // A start before the first allocated word can take that whole word, since all its days come
  // later than `day`. A start past the last word has nothing ahead of it.
  if (word < first_word_) {
    word = first_word_;
    bits = words_[0];
  } else if (word - first_word_ < words_.size()) {
    bits = words_[word - first_word_] & (~std::uint64_t{0} << (day % kBitsPerWord));
  } else {
    return kServiceDayCount;
  }
  // Zero words, including those emptied by erase, are skipped. Running off the end yields
  // kServiceDayCount, the end marker.
  while (bits == 0) {
    ++word;
    if (word - first_word_ >= words_.size()) return kServiceDayCount;
    bits = words_[word - first_word_];
  }
  return word * kBitsPerWord + static_cast<std::uint32_t>(std::countr_zero(bits));
}

ServiceDateSet::const_iterator& ServiceDateSet::const_iterator::operator++() {
  // Searching from day_ + 1 moves past the current day. At the end marker, next_day returns the
  // marker again.
  day_ = set_->next_day(day_ + 1);
  return *this;
}

ServiceDateSet::const_iterator ServiceDateSet::begin() const {
  return const_iterator(this, next_day(0));
}

std::optional<std::uint32_t> ServiceDateSet::first() const {
  const std::uint32_t day = next_day(0);
  if (day == kServiceDayCount) return std::nullopt;
  return date_of_service_day(day);
}

std::optional<std::uint32_t> ServiceDateSet::last() const {
  // Scanning from the top word skips zero words left by erase. The highest set bit of a word is 63
  // minus countl_zero.
  for (std::size_t i = words_.size(); i-- > 0;) {
    if (words_[i] == 0) continue;
    const auto top = kBitsPerWord - 1 - static_cast<std::uint32_t>(std::countl_zero(words_[i]));
    return date_of_service_day((first_word_ + static_cast<std::uint32_t>(i)) * kBitsPerWord + top);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ServiceDateSet::first_shared(const ServiceDateSet& other) const {
  // Only the overlapping word range can hold shared days. An empty set or disjoint ranges make lo
  // >= hi, so the loop does nothing.
  const std::uint32_t lo = std::max(first_word_, other.first_word_);
  const std::uint32_t hi =
      std::min(first_word_ + static_cast<std::uint32_t>(words_.size()),
               other.first_word_ + static_cast<std::uint32_t>(other.words_.size()));
  for (std::uint32_t word = lo; word < hi; ++word) {
    const std::uint64_t both = words_[word - first_word_] & other.words_[word - other.first_word_];
    if (both != 0)
      return date_of_service_day(word * kBitsPerWord +
                                 static_cast<std::uint32_t>(std::countr_zero(both)));
  }
  return std::nullopt;
}

}  // namespace gtfs_pipeline::k5_derived
