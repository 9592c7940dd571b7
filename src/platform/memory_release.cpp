#include "platform/memory_release.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace gtfs_platform {
namespace {

// Blocks that hold the kept free heap during a trim: below the size malloc
// serves from fresh mappings, so they are cut from the heap, out of its free
// chunks where those are large enough.
constexpr std::size_t kHeldBlockBytes = std::size_t{64} << 10;

}  // namespace

void release_free_memory() { malloc_trim(0); }

void release_free_memory_above(std::size_t kept_bytes) {
  if (mallinfo2().fordblks <= kept_bytes) return;
  // Up to kept_bytes of free heap is taken as blocks while the rest is
  // trimmed, then freed again: those pages stay for the next run, and the
  // trim hands back only what exceeds them.
  std::vector<void*> held;
  held.reserve(kept_bytes / kHeldBlockBytes);
  for (std::size_t taken = kHeldBlockBytes; taken <= kept_bytes; taken += kHeldBlockBytes) {
    void* const block = std::malloc(kHeldBlockBytes);
    if (block == nullptr) break;
    held.push_back(block);
  }
  release_free_memory();
  for (void* const block : held) std::free(block);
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
