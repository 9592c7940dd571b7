/*
 * Mirrors each notice's whitespace_derived and whitespace_candidate flags into string details,
 * creating the details map when first needed.
 */
#include "pipeline/common/whitespace_flags.hpp"

#include <string_view>

namespace gtfs_pipeline::whitespace_flags {
namespace {

constexpr std::string_view kDerivedKey = "whitespace_derived";
constexpr std::string_view kCandidateKey = "whitespace_candidate";
constexpr std::string_view kTrue = "true";

void set_flag(gtfs_core::Notice& n, std::string_view key) {
  if (!n.details) n.details.emplace();
  // insert_or_assign overwrites an entry under the same key, so running twice still leaves one
  // "true" per flag.
  n.details->insert_or_assign(std::string(key), std::string(kTrue));
}

}  // namespace

void write_whitespace_flags(std::vector<gtfs_core::Notice>& notices) {
  for (auto& n : notices) {
    if (n.whitespace_derived) set_flag(n, kDerivedKey);
    if (n.whitespace_candidate) set_flag(n, kCandidateKey);
  }
}

}  // namespace gtfs_pipeline::whitespace_flags
