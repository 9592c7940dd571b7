#pragma once
// Which files of the archive a stage may use.
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace gtfs_pipeline::recovery {

// File names present in the archive (ordered, looked up by string_view).
using FileNameSet = std::set<std::string, std::less<>>;

// A view built by the driver for one run; it borrows both lists.
struct FileAvailability {
  // Files present in the archive that failed to load.
  std::span<const std::string> unavailable;
  // Names found in the archive; nullptr when not given.
  const FileNameSet* present = nullptr;

  // False when the file is unavailable, or when a present set is given and lacks it.
  bool present_and_available(std::string_view file) const;
  // The file is on the unavailable list.
  bool is_unavailable(std::string_view file) const;
  // A present set is given and holds the file.
  bool in_present_set(std::string_view file) const;
};

}  // namespace gtfs_pipeline::recovery
