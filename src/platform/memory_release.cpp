#include "platform/memory_release.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace gtfs_platform {

void release_free_memory() { malloc_trim(0); }

void release_free_memory_above(std::size_t kept_bytes) {
  if (mallinfo2().fordblks > kept_bytes) release_free_memory();
}

void release_pages(void* begin, std::size_t bytes) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + bytes) / page * page;
  // Advice only: a range that cannot be released stays resident.
  if (begin != nullptr && first < end)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace gtfs_platform
