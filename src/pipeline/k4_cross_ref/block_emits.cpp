#include "pipeline/k4_cross_ref/block_emits.hpp"

#include <algorithm>
#include <utility>

#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Rows one job of the worker pool reads.
constexpr std::size_t kRowBlock = 8192;
// Blocks of rows whose findings are held at once.
constexpr std::size_t kBlocksPerWave = 16;
// The notice list is sized for 1 + 1/kReserveMargin times the notices
// the first wave foresees.
constexpr std::size_t kReserveMargin = 8;

bool makes_notice(const notice_factory::Finding& finding) { return !finding.code.empty(); }

}  // namespace

void emit_by_blocks(
    std::vector<gtfs_core::Notice>& notices, std::uint32_t& counter, std::size_t count,
    absl::FunctionRef<void(std::size_t, std::size_t, std::vector<notice_factory::Finding>&)>
        find_in) {
  const std::size_t blocks = (count + kRowBlock - 1) / kRowBlock;
  // The blocks run in waves, so that only one wave's findings wait to become
  // notices at a time.
  for (std::size_t wave = 0; wave < blocks; wave += kBlocksPerWave) {
    const std::size_t wave_blocks = std::min(kBlocksPerWave, blocks - wave);
    std::vector<std::vector<notice_factory::Finding>> found(wave_blocks);
    gtfs_platform::worker_pool::for_each_index(wave_blocks, [&](std::size_t i) {
      const std::size_t block = wave + i;
      find_in(block * kRowBlock, std::min(count, (block + 1) * kRowBlock), found[i]);
    });
    // Each block's first number and the slot of its first notice: the
    // notices are numbered as one emit() after another would number them.
    std::vector<std::size_t> first_number(wave_blocks + 1, 0);
    std::vector<std::size_t> first_slot(wave_blocks + 1, notices.size());
    for (std::size_t i = 0; i < wave_blocks; ++i) {
      const auto made =
          static_cast<std::size_t>(std::count_if(found[i].begin(), found[i].end(), makes_notice));
      first_number[i + 1] = first_number[i] + found[i].size();
      first_slot[i + 1] = first_slot[i] + made;
    }
    const std::size_t made = first_slot[wave_blocks] - first_slot[0];
    if (wave == 0 && made > 0) {
      // Room for as many notices per row in the later waves as in the first,
      // and an eighth more: the list then grows once, and room never written
      // costs no memory.
      const std::size_t rows = std::min(count, kBlocksPerWave * kRowBlock);
      const std::size_t expected = made + (made * (count - rows) + rows - 1) / rows;
      notices.reserve(notices.size() + expected + expected / kReserveMargin);
    }
    const std::uint32_t wave_number = counter;
    notices.resize(first_slot[wave_blocks]);
    gtfs_platform::worker_pool::for_each_index(wave_blocks, [&](std::size_t i) {
      // The counter the block's first emit would see (u32, wrapping alike).
      auto numbered = static_cast<std::uint32_t>(wave_number + first_number[i]);
      std::size_t slot = first_slot[i];
      for (auto& finding : found[i]) {
        if (makes_notice(finding))
          notices[slot++] = notice(numbered, std::move(finding));
        else
          ++numbered;
      }
      std::vector<notice_factory::Finding>().swap(found[i]);
    });
    counter = static_cast<std::uint32_t>(wave_number + first_number[wave_blocks]);
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
