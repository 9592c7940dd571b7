#include "platform/memory_release.hpp"

#include <malloc.h>

namespace gtfs_platform {

void release_free_memory() { malloc_trim(0); }

}  // namespace gtfs_platform
