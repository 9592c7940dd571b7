#pragma once
// A broken invariant of the program itself (for example a notice for an
// unregistered rule code). It unwinds the whole run, crosses the worker pool
// and becomes the module's BaseException-derived exception.
#include <stdexcept>
#include <string>

namespace gtfs_platform {

class InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace gtfs_platform
