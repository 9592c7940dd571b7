/*
 * Tests a scoped timer that, when destroyed, writes one "[timing] label: Nms" line to stderr or
 * adds it to a HeldLines collector. Milliseconds round down and negative spans give zero.
 * GTFS_QUIET silences output whenever it is set, even to "" or "0", and it is read when the timer
 * ends rather than when it starts. QuietVariable sets the variable for one scope and restores it
 * afterwards, while gtest's stderr capture collects what the timer wrote.
 */
#include "pipeline/common/timing.hpp"

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace gtfs_pipeline::timing;
using namespace std::chrono_literals;

namespace {

// Sets or removes GTFS_QUIET for one test and restores the previous state.
class QuietVariable {
 public:
  // Saves any existing value before changing it so the destructor can put it back; a nullptr
  // argument removes the variable instead of setting it.
  explicit QuietVariable(const char* value) {
    if (const char* old = std::getenv("GTFS_QUIET")) saved_ = old;
    if (value)
      setenv("GTFS_QUIET", value, 1);
    else
      unsetenv("GTFS_QUIET");
  }
  // Restores the saved value, or removes the variable if it was unset at construction, so one
  // test's setting cannot leak into the next.
  ~QuietVariable() {
    if (saved_)
      setenv("GTFS_QUIET", saved_->c_str(), 1);
    else
      unsetenv("GTFS_QUIET");
  }

 private:
  // Empty only when GTFS_QUIET was unset; a saved empty string is kept apart from that, since an
  // empty value still counts as quiet.
  std::optional<std::string> saved_;
};

// Whether `text` is the one line a finished timer writes for `label`; the
// elapsed time is whatever the machine took.
bool is_timing_line(const std::string& text, const std::string& label) {
  // Accepts only a non-negative whole number without leading zeros and exactly one trailing
  // newline, so a second line or a stray prefix fails the match.
  static const std::regex kLine(R"(\[timing\] ([^\n]+): (0|[1-9][0-9]*)ms\n)");
  std::smatch m;
  return std::regex_match(text, m, kLine) && m[1] == label;
}

// The inner scope destroys the timer before the capture stops, so its line, if any, is in the
// returned text.
std::string stderr_of_one_timer(std::string label) {
  testing::internal::CaptureStderr();
  { const auto t = Timer::start(std::move(label)); }
  return testing::internal::GetCapturedStderr();
}

}  // namespace

// 1999600us is 1999.6 ms and truncates to 1999; 999999ns is just under 1 ms and gives 0; a year of
// hours is 365*24*3600*1000 = 31536000000 ms, which needs more than 32 bits.
TEST(Timer, WholeMillisecondsRoundDown) {
  EXPECT_EQ(timing_line("K3-entity-map", whole_milliseconds(1999600us)),
            "[timing] K3-entity-map: 1999ms\n");
  EXPECT_EQ(whole_milliseconds(999999ns), 0u);
  EXPECT_EQ(whole_milliseconds(-5ms), 0u);
  EXPECT_EQ(whole_milliseconds(std::chrono::hours(24 * 365)), 31536000000u);
}

TEST(Timer, WritesOneLineUnlessQuietIsSetEvenToEmpty) {
  {
    QuietVariable quiet(nullptr);
    const std::string line = stderr_of_one_timer("K1-parse");
    EXPECT_TRUE(is_timing_line(line, "K1-parse")) << line;
  }
  {
    QuietVariable quiet("");
    EXPECT_EQ(stderr_of_one_timer("K1-parse"), "");
  }
  {
    QuietVariable quiet("0");
    EXPECT_EQ(stderr_of_one_timer("K1-parse"), "");
  }
}

TEST(Timer, QuietIsReadWhenTheTimerEndsAndMovedTimersReportOnce) {
  QuietVariable quiet("1");
  testing::internal::CaptureStderr();
  {
    auto outer = Timer::start("aggregate::STM_036");
    const Timer moved(std::move(outer));
    // Unsetting the variable before the moved-to timer is destroyed shows it is checked at the
    // end; the moved-from timer must write nothing, so exactly one line matches.
    unsetenv("GTFS_QUIET");
  }
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(is_timing_line(lines, "aggregate::STM_036")) << lines;
}

TEST(Timer, HeldLinesWaitForTheirTurnAndStayQuietWhenSilenced) {
  QuietVariable quiet(nullptr);
  HeldLines held;
  testing::internal::CaptureStderr();
  {
    // With a collector, nested timers finish inner first, so the merge line is held before
    // read_parse, and nothing reaches stderr until write_lines.
    const auto first = Timer::start("K2::st::read_parse", &held);
    { const auto second = Timer::start("K2::st::merge", &held); }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> lines = held.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(is_timing_line(lines[0], "K2::st::merge")) << lines[0];
  EXPECT_TRUE(is_timing_line(lines[1], "K2::st::read_parse")) << lines[1];
  EXPECT_TRUE(held.take().empty());

  testing::internal::CaptureStderr();
  write_lines(lines);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), lines[0] + lines[1]);
  // write_lines also checks GTFS_QUIET at the moment it writes.
  setenv("GTFS_QUIET", "1", 1);
  testing::internal::CaptureStderr();
  write_lines(lines);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
