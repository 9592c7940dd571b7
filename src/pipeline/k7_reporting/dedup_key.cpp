#include "pipeline/k7_reporting/dedup_key.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

#include "core/internal_error.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::dedup {
namespace {

constexpr std::array<std::string_view, 15> kEntityTypeKeys = {
    "feed", "file",     "agency",  "stop",  "route",       "trip",        "shape", "service",
    "fare", "transfer", "pathway", "level", "translation", "attribution", "row"};

// Separator between the parts of a key; the id form puts its prefix behind it.
constexpr std::string_view kSeparator{"\0", 1};
constexpr std::string_view kIdSeparator{"\0id:", 4};

// Word-at-a-time mixing of the key bytes (multiply-xorshift), then the
// 64-bit finaliser of MurmurHash3 so that every output bit depends on all.
constexpr std::uint64_t kHashSeed = 0x243f6a8885a308d3ULL;
constexpr std::uint64_t kHashMultiplier = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t kFinalMultiplier1 = 0xff51afd7ed558ccdULL;
constexpr std::uint64_t kFinalMultiplier2 = 0xc4ceb9fe1a85ec53ULL;
constexpr unsigned kMixShift = 29;
constexpr unsigned kFinalShift = 33;
constexpr unsigned kBitsPerByte = 8;
// Keys up to this many bytes are joined on the stack before hashing.
constexpr std::size_t kJoinedKeyBytes = 128;

std::string_view text_or_empty(const std::optional<std::string>& s) {
  return s ? std::string_view(*s) : std::string_view();
}

static_assert(std::endian::native == std::endian::little,
              "the key hash loads its bytes as little-endian words");

// The bytes go into 64-bit words in stream order (byte k of a word at bits
// 8k), so a text hashes alike however it is cut into parts; each part is
// loaded a word at a time.
class ByteStreamHash {
 public:
  void add(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= sizeof(std::uint64_t); p += sizeof(std::uint64_t), n -= sizeof(std::uint64_t)) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      absorb(w, sizeof w);
    }
    if (n != 0) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, n);
      absorb(w, static_cast<unsigned>(n));
    }
  }

  std::uint64_t finish(std::size_t length) {
    flush();
    std::uint64_t h = state_ ^ length;
    h ^= h >> kFinalShift;
    h *= kFinalMultiplier1;
    h ^= h >> kFinalShift;
    h *= kFinalMultiplier2;
    h ^= h >> kFinalShift;
    return h;
  }

 private:
  // Appends the low `len` bytes of w (1 to 8, the rest zero) to the word
  // being filled, mixing in every word completed.
  void absorb(std::uint64_t w, unsigned len) {
    word_ |= w << (kBitsPerByte * filled_);
    filled_ += len;
    if (filled_ < sizeof word_) return;
    const unsigned used = static_cast<unsigned>(sizeof word_) - (filled_ - len);
    filled_ -= static_cast<unsigned>(sizeof word_);
    flush_word();
    // The bytes of w that did not fit start the next word.
    if (filled_ != 0) word_ = w >> (kBitsPerByte * used);
  }

  void flush_word() {
    state_ = (state_ ^ word_) * kHashMultiplier;
    state_ ^= state_ >> kMixShift;
    word_ = 0;
  }

  void flush() {
    if (filled_ != 0) flush_word();
    filled_ = 0;
  }

  std::uint64_t state_ = kHashSeed;
  std::uint64_t word_ = 0;
  unsigned filled_ = 0;
};

}  // namespace

std::uint8_t dedup_mode_of(std::string_view rule_id) {
  const auto* rule = gtfs_rules::registry::get_rule(rule_id);
  return rule ? rule->dedup_mode : kUnregisteredMode;
}

std::string_view entity_type_key(gtfs_core::EntityType t) {
  const auto i = static_cast<std::size_t>(t);
  if (i >= kEntityTypeKeys.size()) throw gtfs_core::InternalError("dedup: unknown entity type");
  return kEntityTypeKeys[i];
}

void KeyPieces::add(std::string_view piece) {
  pieces_[count_++] = piece;
  size_ += piece.size();
}

KeyPieces::KeyPieces(const gtfs_core::Notice& n, std::uint8_t mode) {
  add(n.rule_id);
  switch (mode) {
    case 0:
      return;
    case 1:
      add(kSeparator);
      add(text_or_empty(n.file));
      return;
    case 2:
      add(kSeparator);
      add(entity_type_key(n.entity_type));
      add(kSeparator);
      add(text_or_empty(n.entity_id));
      return;
    default:
      break;
  }
  // Modes 3 and 4 key by place in a file; a finding without file or line has
  // no such place and is keyed by its own id, so distinct entities stay apart.
  // Line 0 is no record number and counts as no line, as in the sort.
  const std::uint64_t line = n.line.value_or(0);
  if (!n.file || line == 0) {
    add(kIdSeparator);
    add(n.id);
    return;
  }
  add(kSeparator);
  add(*n.file);
  add(kSeparator);
  const auto end = std::to_chars(digits_.data(), digits_.data() + digits_.size(), line).ptr;
  add(std::string_view(digits_.data(), static_cast<std::size_t>(end - digits_.data())));
  if (mode == 4) {
    add(kSeparator);
    add(text_or_empty(n.field));
  }
}

std::uint64_t key_hash(const KeyPieces& key) {
  ByteStreamHash h;
  // A short key is joined first and hashed as one text, a word at a time.
  if (key.size() <= kJoinedKeyBytes) {
    std::array<char, kJoinedKeyBytes> joined;
    std::size_t at = 0;
    for (const std::string_view part : key.pieces()) {
      if (!part.empty()) std::memcpy(joined.data() + at, part.data(), part.size());
      at += part.size();
    }
    h.add(std::string_view(joined.data(), at));
  } else {
    for (const std::string_view part : key.pieces()) h.add(part);
  }
  return h.finish(key.size());
}

bool key_equal(const KeyPieces& a, const KeyPieces& b) {
  if (a.size() != b.size()) return false;
  const auto pa = a.pieces(), pb = b.pieces();
  std::size_t i = 0, j = 0, off_a = 0, off_b = 0;
  // Walk both piece lists at once, comparing the overlap of the current pieces.
  while (i < pa.size() && j < pb.size()) {
    const std::size_t left_a = pa[i].size() - off_a, left_b = pb[j].size() - off_b;
    const std::size_t step = std::min(left_a, left_b);
    if (step != 0 && std::memcmp(pa[i].data() + off_a, pb[j].data() + off_b, step) != 0)
      return false;
    off_a += step;
    off_b += step;
    if (off_a == pa[i].size()) ++i, off_a = 0;
    if (off_b == pb[j].size()) ++j, off_b = 0;
  }
  return true;
}

void build_dedup_key(const gtfs_core::Notice& n, std::string& out) {
  const KeyPieces key(n, dedup_mode_of(n.rule_id));
  out.clear();
  out.reserve(key.size());
  for (const std::string_view piece : key.pieces()) out.append(piece);
}

}  // namespace gtfs_pipeline::dedup
