#pragma once
// Texts of the notices made per row: the format is parsed at compile time and
// written into a stack buffer, so a text costs one allocation of its own size.
#include <string>
#include <utility>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace gtfs_pipeline::k6_analytics {

// fmt::format(FMT_COMPILE(...), args...) without the string's regrowth.
template <typename CompiledFormat, typename... Args>
std::string compiled_text(const CompiledFormat& format, const Args&... args) {
  fmt::memory_buffer buffer;
  fmt::format_to(fmt::appender(buffer), format, args...);
  return std::string(buffer.data(), buffer.size());
}

}  // namespace gtfs_pipeline::k6_analytics
