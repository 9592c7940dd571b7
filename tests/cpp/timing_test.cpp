#include "pipeline/common/timing.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

using namespace gtfs_pipeline::timing;
using namespace std::chrono_literals;

namespace {

// Sets or removes GTFS_QUIET for one test and restores the previous state.
class QuietVariable {
 public:
  explicit QuietVariable(const char* value) {
    if (const char* old = std::getenv("GTFS_QUIET")) saved_ = old;
    if (value) setenv("GTFS_QUIET", value, 1);
    else unsetenv("GTFS_QUIET");
  }
  ~QuietVariable() {
    if (saved_) setenv("GTFS_QUIET", saved_->c_str(), 1);
    else unsetenv("GTFS_QUIET");
  }

 private:
  std::optional<std::string> saved_;
};

std::string stderr_of_one_timer(std::string label) {
  testing::internal::CaptureStderr();
  { const auto t = Timer::start(std::move(label)); }
  return testing::internal::GetCapturedStderr();
}

}  // namespace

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
    EXPECT_EQ(stderr_of_one_timer("K1-parse"), "[timing] K1-parse: 0ms\n");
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
    unsetenv("GTFS_QUIET");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[timing] aggregate::STM_036: 0ms\n");
}
