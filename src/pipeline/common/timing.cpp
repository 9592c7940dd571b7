/*
 * Timers report elapsed whole milliseconds when destroyed, either straight to standard error or
 * into a HeldLines buffer that any thread may fill and that is later drained with take and
 * write_lines. GTFS_QUIET is checked when a line would be written, not when the timer starts.
 */
#include "pipeline/common/timing.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

namespace gtfs_pipeline::timing {
namespace {

constexpr const char* kQuietVariable = "GTFS_QUIET";

}  // namespace

void HeldLines::add(std::string line) {
  const std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> HeldLines::take() {
  const std::lock_guard lock(mutex_);
  // exchange hands back the lines and leaves the buffer empty, so each line is taken once.
  return std::exchange(lines_, {});
}

Timer Timer::start(std::string label) { return start(std::move(label), nullptr); }

Timer Timer::start(std::string label, HeldLines* held) {
  return Timer(std::move(label), Clock::now(), held);
}

Timer::Timer(std::string label, Clock::time_point start, HeldLines* held)
    : label_(std::move(label)), start_(start), held_(held) {}

Timer::Timer(Timer&& other) noexcept
    : label_(std::move(other.label_)),
      start_(other.start_),
      held_(other.held_),
      active_(other.active_) {
  // The moved-from timer is marked inactive, so only the new owner writes a line.
  other.active_ = false;
}

Timer::~Timer() {
  if (!active_ || timing_silenced()) return;
  try {
    std::string line = timing_line(label_, whole_milliseconds(Clock::now() - start_));
    if (held_ != nullptr) {
      held_->add(std::move(line));
    } else {
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  } catch (...) {
    // A timing line that cannot be formatted is dropped; the run goes on.
  }
}

std::uint64_t whole_milliseconds(Clock::duration elapsed) {
  // A negative span would wrap to a huge value when cast to unsigned, so it reports 0.
  if (elapsed < Clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::string timing_line(std::string_view label, std::uint64_t ms) {
  return fmt::format("[timing] {}: {}ms\n", label, ms);
}

bool timing_silenced() { return std::getenv(kQuietVariable) != nullptr; }

void write_lines(std::span<const std::string> lines) {
  if (timing_silenced()) return;
  for (const std::string& line : lines) std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace gtfs_pipeline::timing
