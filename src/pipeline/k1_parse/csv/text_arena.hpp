#pragma once
// Append-only store of texts whose views stay valid while the store lives,
// also across moves of the store itself.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace gtfs_pipeline::k1_parse {

class TextArena {
 public:
  // Copies the text into the store and returns a view of the copy.
  std::string_view append(std::string_view text);
  // Takes over the texts of `other`; views of them stay valid.
  void absorb(TextArena&& other);

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;      // bytes used in the last block
  std::size_t capacity_ = 0;  // size of the last block
};

}  // namespace gtfs_pipeline::k1_parse
