#pragma once
// Handing freed heap memory back to the system.

namespace gtfs_platform {

// Returns the free pages of the heap to the system, so that memory freed in
// many small blocks (the texts of many notices) stops counting as resident while
// something else grows. Costs a walk over the heap.
void release_free_memory();

}  // namespace gtfs_platform
