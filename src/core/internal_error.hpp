#pragma once
// The program's one internal-error type, named in the shared model's namespace.
#include "platform/internal_error.hpp"

namespace gtfs_core {
using gtfs_platform::InternalError;
}  // namespace gtfs_core
