#pragma once
// Files compiled into the module (the message dictionaries).
#include <span>
#include <string_view>

namespace gtfs_core::embedded {

struct EmbeddedFile {
  std::string_view name;
  std::string_view data;
};

std::span<const EmbeddedFile> files();

// The file with the given base name, or an empty view when none is embedded.
inline std::string_view find(std::string_view name) {
  for (const auto& f : files())
    if (f.name == name) return f.data;
  return {};
}

}  // namespace gtfs_core::embedded
