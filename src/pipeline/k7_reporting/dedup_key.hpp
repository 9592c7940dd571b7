#pragma once
// Dedup keys: the key text of a notice under its rule's mode, and the same key
// as the pieces whose concatenation is that text, hashed and compared without
// building it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "core/notice.hpp"

namespace gtfs_pipeline::dedup {

// Mode used for a code the registry does not hold.
inline constexpr std::uint8_t kUnregisteredMode = 3;

// The registry's dedup mode of the code, or kUnregisteredMode.
std::uint8_t dedup_mode_of(std::string_view rule_id);

// Entity type names as the sort and the mode-2 key use them, by enum value;
// throws InternalError for a value outside the enum.
std::string_view entity_type_key(gtfs_core::EntityType t);

// One notice's key as a short list of pieces: views into the notice and into
// the object's own digit buffer, so it is filled in place and never copied.
class KeyPieces {
 public:
  KeyPieces(const gtfs_core::Notice& n, std::uint8_t mode);
  KeyPieces(const KeyPieces&) = delete;
  KeyPieces& operator=(const KeyPieces&) = delete;

  std::span<const std::string_view> pieces() const { return {pieces_.data(), count_}; }
  // Bytes of the whole key.
  std::size_t size() const { return size_; }

 private:
  void add(std::string_view piece);

  // rule, then at most three parts each behind its separator.
  static constexpr std::size_t kMaxPieces = 7;
  std::array<std::string_view, kMaxPieces> pieces_{};
  std::size_t count_ = 0;
  std::size_t size_ = 0;
  std::array<char, std::numeric_limits<std::uint64_t>::digits10 + 1> digits_{};
};

// Hash of the concatenated pieces: keys with equal texts hash alike however
// their pieces are cut.
std::uint64_t key_hash(const KeyPieces& key);

// Whether the concatenated texts are equal.
bool key_equal(const KeyPieces& a, const KeyPieces& b);

// Writes the dedup key text of the notice into out (cleared first).
void build_dedup_key(const gtfs_core::Notice& n, std::string& out);

}  // namespace gtfs_pipeline::dedup
