// Handing freed heap back to the system while keeping a share for reuse.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory_release.hpp"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(MemoryRelease, FreeHeapBeyondTheKeptShareGoesBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator is not the one trimmed";
#else
  constexpr std::size_t kFreed = 192 * kMiB;
  constexpr std::size_t kKept = 64 * kMiB;
  constexpr std::size_t kBlock = 16 << 10;
  std::vector<void*> blocks;
  for (std::size_t b = 0; b < kFreed / kBlock; ++b) {
    blocks.push_back(std::malloc(kBlock));
    std::memset(blocks.back(), 1, kBlock);
  }
  // The last block stays: it keeps the freed ones from merging into the top
  // of the heap, which free() would trim by itself.
  void* const fence = blocks.back();
  blocks.pop_back();
  for (void* block : blocks) std::free(block);
  const std::size_t before = resident_bytes();
  gtfs_platform::release_free_memory_above(kKept);
  const std::size_t after = resident_bytes();
  std::free(fence);
  ASSERT_LT(after, before);
  // All but about the kept share went back.
  EXPECT_GT(before - after, kFreed - kKept - 32 * kMiB);
  EXPECT_LT(before - after, kFreed - kKept / 2);
#endif
}

}  // namespace
