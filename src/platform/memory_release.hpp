#pragma once
// Handing freed heap memory back to the system.
#include <cstddef>
#include <vector>

namespace gtfs_platform {

// Returns the free pages of the heap to the system, so that memory freed in
// many small blocks (the texts of many notices) stops counting as resident while
// something else grows. Costs a walk over the heap.
void release_free_memory();

// Hands back the free heap beyond `kept_bytes`: up to that much stays for
// the next run to reuse instead of faulting and zeroing fresh pages, while a
// large run still hands the rest of its memory back.
void release_free_memory_above(std::size_t kept_bytes);

// Hands the whole pages inside [begin, begin + bytes) back to the system. The
// range must hold no live object; its pages read as zero when touched again.
void release_pages(void* begin, std::size_t bytes);

// Takes the whole pages inside [begin, begin + bytes) from the kernel now,
// zeroed, without changing what they hold, so that writing them later takes
// no page faults; several threads may do this for parts of one range at once.
// Advice only: a kernel that cannot leaves the pages to be faulted in.
void prefault_pages(void* begin, std::size_t bytes);

// Hands back the pages of a vector's room past its last element, so that a
// list that shrank in place costs what it holds without being copied into a
// smaller buffer.
template <class T>
void release_unused_capacity(std::vector<T>& v) {
  release_pages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace gtfs_platform
