/*
 * Finds routes in routes.txt that share names and appends one notice for each such group to the
 * file's findings. Each record first gets grouping keys: names trimmed and fully lower-cased,
 * agency trimmed. Three passes each stably sort the indexes of qualifying records by a key, walk
 * the runs of two or more equal keys, and report each run through one Reporter. The Reporter
 * borrows the record vector and maps each route_id to its first record, whose names messages show.
 * The records must outlive it, because the map keys view their route_id strings.
 */
#include "pipeline/k2/tables/route_name_duplicates.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::routes {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;

// Joins route ids in messages and in the conflicting_routes detail, e.g. "R1, R2".
constexpr std::string_view kMemberSeparator = ", ";
constexpr std::string_view kNameJoiner = " — ";
// A run of one record is a name no other route uses, so it is never reported.
constexpr std::size_t kMinGroupSize = 2;

// The grouping keys of one route: names trimmed and fully lower-cased, the
// agency trimmed with its letter case kept.
struct NameKeys {
  std::string short_key;
  std::string long_key;
  std::optional<std::uint32_t> route_type;
  std::string agency;
};

// An absent name gives an empty key, which every pass treats as no name; e.g. "  Hat 5 " becomes
// "hat 5".
std::string name_key(const std::optional<std::string>& name) {
  if (!name) return {};
  return gtfs_platform::to_lower_full(gtfs_platform::trim_white_space(*name));
}

std::vector<NameKeys> keys_of(const std::vector<RouteRecord>& routes) {
  std::vector<NameKeys> keys;
  keys.reserve(routes.size());
  for (const auto& r : routes) {
    // The agency key keeps its letter case, so agencies "A1" and "a1" never fall into one RTS_019
    // group.
    keys.push_back({name_key(r.route_short_name), name_key(r.route_long_name), r.route_type,
                    std::string(gtfs_platform::trim_white_space(r.agency_id.value_or("")))});
  }
  return keys;
}

// Record indexes that pass `take`, stably sorted by `less`: members of a group
// stay in file order and groups come out in key order.
template <class Take, class Less>
std::vector<std::size_t> sorted_members(std::size_t count, Take take, Less less) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < count; ++i)
    if (take(i)) order.push_back(i);
  // The stable sort keeps equal keys in file order, so the first member of a run is its earliest
  // record, and that record carries the notice.
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

// Calls f(first, last) for every run of equal keys with at least two members.
template <class Same, class F>
void for_each_group(const std::vector<std::size_t>& order, Same same, F f) {
  std::size_t begin = 0;
  while (begin < order.size()) {
    // Each index is compared with the first of its run; the sort has already made equal keys
    // adjacent.
    std::size_t end = begin + 1;
    while (end < order.size() && same(order[begin], order[end])) ++end;
    if (end - begin >= kMinGroupSize) f(begin, end);
    begin = end;
  }
}

struct Reporter {
  const std::vector<RouteRecord>& routes;
  common::FileFindings& out;
  // route_id -> the first record with it, whose names are shown.
  absl::flat_hash_map<std::string_view, std::size_t> first_record;

  const RouteRecord& shown_record(std::size_t member) const {
    // A repeated route_id maps to its earliest record, so a later duplicate shows that record's
    // names; an id not in the map falls back to the member itself.
    const auto it = first_record.find(routes.at(member).route_id);
    return routes.at(it == first_record.end() ? member : it->second);
  }

  std::string member_list(const std::vector<std::size_t>& order, std::size_t begin,
                          std::size_t end) const {
    std::string list;
    for (std::size_t k = begin; k < end; ++k) {
      if (k != begin) list += kMemberSeparator;
      // Ids are listed in run order, which is file order within the group.
      list += routes.at(order.at(k)).route_id;
    }
    return list;
  }

  void report(std::string_view code, std::size_t member, std::string_view field,
              std::string observed, std::string message, std::string_view remediation,
              std::string members) {
    // The notice's entity id and line come from `member` itself, even when the names it shows come
    // from an earlier record with the same route_id.
    const RouteRecord& first = routes.at(member);
    // No row map: the scope key follows the entity identifier.
    Notice notice = common::make_k2_notice_at(out.counter,
                                              {.entity_type = EntityType::Route,
                                               .entity_id = first.route_id,
                                               .file = out.file,
                                               .line = first.line},
                                              {.code = code,
                                               .field = std::string(field),
                                               .observed = std::move(observed),
                                               .message = std::move(message),
                                               .remediation = remediation});
    notice.details = gtfs_core::notice::Details{{"conflicting_routes", std::move(members)}};
    out.notices.push_back(std::move(notice));
  }
};

std::string both_names(const RouteRecord& r) {
  // Shows "short — long" when both names exist, otherwise whichever one is present; e.g. "34 —
  // Merkez".
  if (r.route_short_name && r.route_long_name)
    return fmt::format("{}{}{}", *r.route_short_name, kNameJoiner, *r.route_long_name);
  return r.route_short_name.value_or(r.route_long_name.value_or(""));
}

void report_same_name_and_type(Reporter& out, const std::vector<NameKeys>& keys) {
  const auto tie = [&](std::size_t i) {
    const NameKeys& k = keys.at(i);
    // Tuples compare by short key, then long key, route type, then agency; an absent route_type
    // sorts below every value and equals another absent one.
    return std::tie(k.short_key, k.long_key, k.route_type, k.agency);
  };
  const auto order = sorted_members(
      keys.size(),
      [&](std::size_t i) { return !keys[i].short_key.empty() || !keys[i].long_key.empty(); },
      [&](std::size_t a, std::size_t b) { return tie(a) < tie(b); });
  for_each_group(
      order, [&](std::size_t a, std::size_t b) { return tie(a) == tie(b); },
      [&](std::size_t begin, std::size_t end) {
        const std::size_t member = order.at(begin);
        const std::string members = out.member_list(order, begin, end);
        const std::string shown = both_names(out.shown_record(member));
        // Reported under route_long_name, with both names as the observed value; e.g. R1 and R2,
        // both "10"/"Merkez" with type 3 and no agency, give one RTS_019 that lists "R1, R2".
        out.report("RTS_019", member, "route_long_name", shown,
                   fmt::format("'{}' adı birden fazla hatta kullanılıyor: {}.", shown, members),
                   "Kontrol edin: Bu hatlar farklı hizmetlerse adlarını ayırt edin. Aynı hizmetse "
                   "tek route_id kullanın. Bilerek böyleyse işlem gerekmez.",
                   members);
      });
}

// RTS_026 (grouped by short name) or RTS_027 (grouped by long name): one name
// used together with at least two different other names.
void report_shared_name(Reporter& out, const std::vector<NameKeys>& keys, bool by_short) {
  const auto group_key = [&](std::size_t i) -> const std::string& {
    return by_short ? keys.at(i).short_key : keys.at(i).long_key;
  };
  const auto other_key = [&](std::size_t i) -> const std::string& {
    return by_short ? keys.at(i).long_key : keys.at(i).short_key;
  };
  const auto order = sorted_members(
      keys.size(), [&](std::size_t i) { return !group_key(i).empty(); },
      [&](std::size_t a, std::size_t b) { return group_key(a) < group_key(b); });
  for_each_group(
      order, [&](std::size_t a, std::size_t b) { return group_key(a) == group_key(b); },
      [&](std::size_t begin, std::size_t end) {
        const std::size_t member = order.at(begin);
        // The run is reported when any member's other key differs from the first member's. An
        // empty other key counts as a different value, so short "5" with long "Kadıköy" on one
        // route and no long name on another is reported.
        bool differ = false;
        for (std::size_t k = begin + 1; k < end && !differ; ++k)
          differ = other_key(order.at(k)) != other_key(member);
        // When all members share both names, nothing is reported here; RTS_019 covers such a run
        // if route type and agency also match.
        if (!differ) return;
        const std::string members = out.member_list(order, begin, end);
        const RouteRecord& shown = out.shown_record(member);
        if (by_short) {
          // The observed name is the shown record's own text, not the lower-cased key, so its case
          // may differ from other members' names.
          const std::string name = shown.route_short_name.value_or("");
          out.report("RTS_026", member, "route_short_name", name,
                     fmt::format("'{}' kısa hat adı, farklı uzun adlı şu hatlar tarafından "
                                 "paylaşılıyor: {}.",
                                 name, members),
                     "Aynı hat numarası varyant/yön için bilinçli kullanılıyorsa yok sayın; "
                     "değilse benzersizleştirin.",
                     members);
        } else {
          const std::string name = shown.route_long_name.value_or("");
          out.report("RTS_027", member, "route_long_name", name,
                     fmt::format("'{}' uzun hat adı, farklı kısa adlı şu hatlar tarafından "
                                 "paylaşılıyor: {}.",
                                 name, members),
                     "Aynı uzun ad bilinçli paylaşılıyorsa yok sayın; değilse her hatta ayırt "
                     "edici bir ad verin.",
                     members);
        }
      });
}

}  // namespace

void append_route_name_duplicates(const std::vector<RouteRecord>& routes,
                                  common::FileFindings& findings) {
  Reporter out{routes, findings, {}};
  for (std::size_t i = 0; i < routes.size(); ++i)
    out.first_record.try_emplace(routes[i].route_id, i);
  const auto keys = keys_of(routes);
  // The call order sets the notice order: all RTS_019 first, then RTS_026, then RTS_027.
  report_same_name_and_type(out, keys);
  report_shared_name(out, keys, true);
  report_shared_name(out, keys, false);
}

}  // namespace gtfs_pipeline::k2::routes
