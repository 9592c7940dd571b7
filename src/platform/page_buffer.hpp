#pragma once
// A large byte buffer taken straight from the kernel: reserving it costs no
// memory until a page is written, growing it moves no bytes (mremap), and a
// range that is no longer needed can hand its pages back while the rest of
// the buffer stays in use.
#include <cstddef>
#include <string_view>

namespace gtfs_platform {

class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // Makes room for at least `bytes` in all; the bytes held stay, possibly at
  // a new address. Throws std::bad_alloc when the kernel refuses.
  void reserve(std::size_t bytes);
  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view(std::size_t size) const {
    return {data_, size < capacity_ ? size : capacity_};
  }
  // Gives back the whole pages inside [offset, offset + length); reading them
  // afterwards yields zeros. Ranges outside the buffer are ignored.
  void release(std::size_t offset, std::size_t length);
  // Takes the pages of [offset, offset + length) from the kernel now, zeroed,
  // so that writing them later faults no more; the bytes already held do not
  // change. Another thread may do this while the rest of the buffer is
  // written or released. Ranges outside the buffer are ignored, and so is a
  // kernel that cannot.
  void prefault(std::size_t offset, std::size_t length);
  // Returns every page at once.
  void reset();

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;  // bytes mapped, a multiple of the page size
};

}  // namespace gtfs_platform
