/*
 * Manages one anonymous private mapping: reserve maps it with mmap on first use and grows it with
 * mremap afterwards, so the bytes held keep their values but may move to a new address. release
 * and prefault clip a range to the mapping and then advise the kernel on its pages, while reset
 * and the destructor unmap it all. The move operations hand over data_ and capacity_ and leave the
 * source empty, so only one object ever unmaps a mapping.
 */
#include "platform/page_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace gtfs_platform {
namespace {

std::size_t page_size() {
  static const std::size_t size = [] {
    const long s = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it fails; 4096 is then used as the page size.
    return s > 0 ? static_cast<std::size_t>(s) : std::size_t{4096};
  }();
  return size;
}

std::size_t round_up(std::size_t n, std::size_t page) {
  // Rejects sizes whose rounding would wrap past the largest size_t. For example, with 4096-byte
  // pages, n = 5000 rounds to 8192.
  if (n > static_cast<std::size_t>(-1) - page) throw std::bad_alloc();
  return (n + page - 1) / page * page;
}

}  // namespace

PageBuffer::~PageBuffer() { reset(); }

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    // Unmaps this buffer's own pages first; taking the other mapping without doing so would leak
    // them.
    reset();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void PageBuffer::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  const std::size_t wanted = round_up(bytes, page_size());
  // Any pointer from data() taken before this call can be stale afterwards, because mremap may
  // move the mapping.
  void* p = data_ == nullptr ? mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                             : mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Large pages where the kernel offers them: a buffer written once from
  // start to end then takes one fault per 2 MiB instead of one per page.
  madvise(p, wanted, MADV_HUGEPAGE);
  data_ = static_cast<char*>(p);
  capacity_ = wanted;
}

void PageBuffer::release(std::size_t offset, std::size_t length) {
  if (data_ == nullptr || offset >= capacity_) return;
  if (length > capacity_ - offset) length = capacity_ - offset;
  const std::size_t page = page_size();
  // Rounds inward, so partial pages at either end keep their bytes. For example, offset 100 and
  // length 10000 give first 4096 and last 8192: one page is released.
  const std::size_t first = round_up(offset, page);
  const std::size_t last = (offset + length) / page * page;
  if (first < last) madvise(data_ + first, last - first, MADV_DONTNEED);
}

void PageBuffer::prefault(std::size_t offset, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
  if (data_ == nullptr || offset >= capacity_) return;
  if (length > capacity_ - offset) length = capacity_ - offset;
  const std::size_t page = page_size();
  // Rounds outward, so partial end pages are populated too; that leaves their bytes as they are.
  // For example, offset 100 and length 10000 cover 0 to 12288.
  const std::size_t first = offset / page * page;
  const std::size_t last = round_up(offset + length, page);
  madvise(data_ + first, last - first, MADV_POPULATE_WRITE);
#else
  (void)offset;
  (void)length;
#endif
}

void PageBuffer::reset() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

}  // namespace gtfs_platform
