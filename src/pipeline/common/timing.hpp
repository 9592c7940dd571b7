#pragma once
// Named stage timer: when it ends it writes "[timing] {label}: {ms}ms" to
// standard error, unless GTFS_QUIET is set (to any value).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace gtfs_pipeline::timing {

using Clock = std::chrono::steady_clock;

class Timer {
 public:
  static Timer start(std::string label);

  Timer(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  Timer& operator=(Timer&&) = delete;
  ~Timer();

  const std::string& label() const { return label_; }

 private:
  Timer(std::string label, Clock::time_point start);

  std::string label_;
  Clock::time_point start_;
  bool active_ = true;  // false once moved from
};

// Whole milliseconds of an elapsed time, rounded down; 0 for a negative time.
std::uint64_t whole_milliseconds(Clock::duration elapsed);

// The line a finished timer writes, newline included.
std::string timing_line(std::string_view label, std::uint64_t ms);

// True when GTFS_QUIET is set, whatever its value.
bool timing_silenced();

}  // namespace gtfs_pipeline::timing
