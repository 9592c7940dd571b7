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

namespace {

// Applies the advice to the whole pages inside [begin, begin + bytes).
void advise_whole_pages(void* begin, std::size_t bytes, int advice) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + bytes) / page * page;
  if (begin != nullptr && first < end) madvise(reinterpret_cast<void*>(first), end - first, advice);
}

}  // namespace

// Advice only: a range that cannot be released stays resident.
void release_pages(void* begin, std::size_t bytes) {
  advise_whole_pages(begin, bytes, MADV_DONTNEED);
}

void prefault_pages(void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  advise_whole_pages(begin, bytes, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace gtfs_platform
