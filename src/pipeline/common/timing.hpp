#pragma once
// Named stage timer: when it ends it writes "[timing] {label}: {ms}ms" to
// standard error, unless GTFS_QUIET is set (to any value).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gtfs_pipeline::timing {

using Clock = std::chrono::steady_clock;

// The lines of timers whose step runs apart from the stage's order (on a
// thread of its own): held here in the order they end, from any thread, and
// written later at the place of their step.
class HeldLines {
 public:
  void add(std::string line);
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class Timer {
 public:
  static Timer start(std::string label);
  // A timer whose line goes to `held` (when not null) instead of standard error.
  static Timer start(std::string label, HeldLines* held);

  Timer(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  Timer& operator=(Timer&&) = delete;
  ~Timer();

  const std::string& label() const { return label_; }

 private:
  Timer(std::string label, Clock::time_point start, HeldLines* held);

  std::string label_;
  Clock::time_point start_;
  HeldLines* held_ = nullptr;
  bool active_ = true;  // false once moved from
};

// Whole milliseconds of an elapsed time, rounded down; 0 for a negative time.
std::uint64_t whole_milliseconds(Clock::duration elapsed);

// The line a finished timer writes, newline included.
std::string timing_line(std::string_view label, std::uint64_t ms);

// True when GTFS_QUIET is set, whatever its value.
bool timing_silenced();

// Writes finished timer lines to standard error, unless silenced.
void write_lines(std::span<const std::string> lines);

}  // namespace gtfs_pipeline::timing
