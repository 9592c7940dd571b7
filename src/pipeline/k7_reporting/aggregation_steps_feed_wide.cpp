// Aggregation of STM_036, SHP_005, TRP_003, TRN_001, STP_004, STP_005, TRF_005,
// PTH_012, STP_042, STP_032, TRP_005, STM_022, FRQ_007, TRF_019, GGL_001 and
// FAR_010: one aggregate for the whole feed.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/internal_error.hpp"
#include "pipeline/k7_reporting/aggregation_steps.hpp"

namespace gtfs_pipeline::aggregation {
namespace {

using gtfs_core::EntityType;

// Where the examples come from.
enum class Examples : std::uint8_t { EntityIds, ObservedValues, FarePairs };
// When the members stay apart instead.
enum class Gate : std::uint8_t { None, JoinWhitespaceMark, MixedWhitespaceFlags };

// Key in a member's details that marks a join-whitespace finding; for TRP_003 any member carrying
// it makes the step refuse to merge the group (see any_join_mark).
constexpr std::string_view kJoinWhitespaceDetail = "whitespace_join_file";
constexpr std::string_view kFeedLevelAggregate = "feed-level aggregate";
constexpr std::string_view kFarePairTemplate = "{} ↔ {}";

// One row per feed-wide code: where the aggregate points, which details keys it writes and where
// its examples come from; feed_wide_step finds the row by code and rewrite reads it.
struct FeedWide {
  std::string_view code;
  std::string_view file;
  std::optional<std::string_view> field;     // nothing: the first member's field stays
  std::optional<std::string_view> expected;  // nothing: removed
  std::string_view count_key;
  std::string_view examples_key;
  Examples examples = Examples::EntityIds;
  std::string_view message;  // one placeholder: the member count
  Gate gate = Gate::None;
  // Maximum number of examples handed to text_examples; GGL_001 passes kNoExampleLimit instead.
  std::size_t limit = kExampleLimit;
  bool examples_always = false;                // the examples key even without examples
  std::string_view service_examples_key = {};  // second list from the observed values
};

// Codes must be unique, since feed_wide_step takes the first row whose code matches; the Steps it
// returns keep references to rows, which this array's static storage outlives.
constexpr std::array kFeedWide = {
    FeedWide{"STM_036", "stop_times.txt", "trip_id", kFeedLevelAggregate, "affected_trips",
             "example_trips", Examples::EntityIds,
             "stop_times.txt içinde {} seferin satırları trip_id + stop_sequence düzeninde değil."},
    FeedWide{"SHP_005", "shapes.txt", "shape_dist_traveled", kFeedLevelAggregate, "affected_shapes",
             "example_shapes", Examples::EntityIds,
             "shapes.txt içinde {} shape için shape_dist_traveled azalıyor."},
    FeedWide{"TRP_003", "trips.txt", "service_id",
             "service_id defined in calendar.txt or calendar_dates.txt", "affected_trips",
             "example_trips", Examples::EntityIds,
             "trips.txt içinde {} seferin service_id değeri takvimde tanımlı değil.",
             Gate::JoinWhitespaceMark, kExampleLimit, false, "example_service_ids"},
    FeedWide{"TRN_001", "translations.txt", "table_name", "supported GTFS table name",
             "affected_rows", "example_table_names", Examples::ObservedValues,
             "translations.txt içinde {} satırda table_name geçersiz."},
    FeedWide{"STP_004", "stops.txt", std::nullopt, "valid floating-point latitude",
             "affected_stops", "example_stop_ids", Examples::EntityIds,
             "stops.txt içinde {} stop için stop_lat sayısal değil.", Gate::MixedWhitespaceFlags},
    FeedWide{"STP_005", "stops.txt", std::nullopt, "valid longitude in [-180, 180]",
             "affected_stops", "example_stop_ids", Examples::EntityIds,
             "stops.txt içinde {} stop için stop_lon geçersiz veya aralık dışında."},
    FeedWide{"TRF_005", "transfers.txt", std::nullopt, "non-negative integer seconds",
             "affected_rows", "example_transfers", Examples::EntityIds,
             "transfers.txt içinde {} satırda min_transfer_time eksik veya geçersiz."},
    FeedWide{"PTH_012", "pathways.txt", std::nullopt, "every platform reachable from an entrance",
             "affected_platforms", "example_platforms", Examples::EntityIds,
             "pathways.txt grafiğinde {} platform entrance üzerinden erişilemiyor."},
    FeedWide{"STP_042", "stops.txt", std::nullopt, "valid http/https URL", "affected_stops",
             "example_stop_ids", Examples::EntityIds,
             "stops.txt içinde {} stop için stop_url geçersiz."},
    FeedWide{"STP_032", "stops.txt", std::nullopt, "parent_station defined", "affected_platforms",
             "example_platforms", Examples::EntityIds,
             "pathway ağına bağlı {} platform için parent_station eksik."},
    FeedWide{"TRP_005", "trips.txt", std::nullopt, "direction_id 0 or 1", "affected_trips",
             "example_trips", Examples::EntityIds,
             "trips.txt içinde {} seferde direction_id geçersiz."},
    FeedWide{"STM_022", "stop_times.txt", std::nullopt, "timepoint 0 or 1", "affected_rows",
             "example_trips", Examples::EntityIds,
             "stop_times.txt içinde {} satırda timepoint geçersiz."},
    FeedWide{"FRQ_007", "frequencies.txt", "exact_times", "exact_times 0 or 1", "affected_trips",
             "example_trips", Examples::EntityIds,
             "frequencies.txt içinde {} seferde exact_times geçersiz."},
    FeedWide{"TRF_019", "transfers.txt", "route_type", "from_trip_id ve to_trip_id aynı route_type",
             "affected_transfers", "example_route_types", Examples::ObservedValues,
             "transfers.txt içinde {} in-seat aktarmada route_type uyumsuz."},
    FeedWide{"GGL_001", "transfers.txt", "transfer_type", "0, 1, 2 veya 3", "affected_transfers",
             "transfer_types", Examples::ObservedValues,
             "transfers.txt içinde {} kayıt Google Transit tarafından yoksayılıyor.", Gate::None,
             kNoExampleLimit, true},
    FeedWide{"FAR_010", "fare_rules.txt", "fare_id", std::nullopt, "affected_rows", "example_fares",
             Examples::FarePairs,
             "fare_rules.txt içinde {} kural, aynı koşul kümesini başka bir tarifeyle çakışacak "
             "biçimde tanımlıyor."},
};

// "observed ↔ expected" of every member that has both, sorted, without
// repeats, the first five.
std::vector<std::string> fare_pairs(const Members& m) {
  SmallestDistinct<std::string> kept(kExampleLimit);
  m.each([&](const Notice& n) {
    if (n.observed_value && n.expected_value)
      kept.add(fmt::format(fmt::runtime(kFarePairTemplate), *n.observed_value, *n.expected_value));
  });
  return kept.take();
}

// Walks every member; once one member's details hold the join mark, the short-circuit skips the
// lookup for the rest, and the result stays true.
bool any_join_mark(const Members& m) {
  bool marked = false;
  m.each([&](const Notice& n) {
    marked = marked || (n.details && n.details->contains(std::string(kJoinWhitespaceDetail)));
  });
  return marked;
}

// Compares both whitespace flags of every member with those of the first member, so it needs a
// non-empty group; any single difference means the group mixes kinds and stays apart.
bool mixed_whitespace_flags(const Members& m) {
  const Notice& first = m[0];
  bool mixed = false;
  m.each([&](const Notice& n) {
    mixed = mixed || n.whitespace_derived != first.whitespace_derived ||
            n.whitespace_candidate != first.whitespace_candidate;
  });
  return mixed;
}

// Turns the first member `a` into the feed-level aggregate. For example, 3 members standing for 12
// findings give observed_value "12" and a message with 12 in place of its placeholder.
void rewrite(const FeedWide& row, Notice& a, const Members& m) {
  // Members may stand for findings folded into them where they were made.
  const std::size_t count = m.findings();
  std::vector<std::string> examples;
  // FAR_010 builds new strings of fare pairs, while the other rows take views of member texts;
  // both end up as strings in one vector.
  if (row.examples == Examples::FarePairs) {
    examples = fare_pairs(m);
  } else {
    // EntityIds rows list the members' entity_id, ObservedValues rows their observed_value, each
    // capped at the row's limit.
    const TextField source =
        row.examples == Examples::EntityIds ? &Notice::entity_id : &Notice::observed_value;
    for (const auto v : text_examples(m, source, row.limit)) examples.emplace_back(v);
  }
  std::vector<std::string_view> services;
  // Only TRP_003 names a service_examples_key; its second list takes the members' observed values
  // with text_examples' default cap.
  if (!row.service_examples_key.empty()) services = text_examples(m, &Notice::observed_value);

  std::vector<std::string_view> views(examples.begin(), examples.end());
  // The examples key is written when there are examples, or always when examples_always is set, as
  // it is for GGL_001.
  auto details =
      count_details(row.count_key, count, row.examples_key, join(views, kExampleSeparator),
                    row.examples_always || !examples.empty());
  // emplace leaves an existing entry under the same key untouched.
  if (!services.empty())
    details.emplace(std::string(row.service_examples_key), join(services, kExampleSeparator));

  a.entity_type = EntityType::Feed;
  a.entity_id.reset();
  a.scope_key.reset();
  a.line.reset();
  a.file = std::string(row.file);
  // Rows without a field keep the field of the first member.
  if (row.field) a.field = std::string(*row.field);
  // observed_value becomes the finding count rather than any member's own value.
  a.observed_value = std::to_string(count);
  if (row.expected)
    a.expected_value = std::string(*row.expected);
  else
    a.expected_value.reset();
  // The message is only known at run time, so fmt::runtime is used; each row's message has exactly
  // one placeholder, which the count fills.
  a.message = fmt::format(fmt::runtime(row.message), count);
  a.details = std::move(details);
}

}  // namespace

Step feed_wide_step(std::string_view code) {
  const auto it = std::find_if(kFeedWide.begin(), kFeedWide.end(),
                               [&](const FeedWide& s) { return s.code == code; });
  // An unknown code is a programming error, not a data problem, so it throws InternalError.
  if (it == kFeedWide.end()) throw gtfs_core::InternalError("aggregation: no feed-wide step");
  const FeedWide& row = *it;
  // The lambda ignores the group-key argument and rewrites from the row alone.
  Step step{.code = row.code, .rewrite = [&row](Notice& a, const Members& m, const std::string&) {
              rewrite(row, a, m);
            }};
  // Gate::None leaves refuses unset; each of the other two gates installs its own check.
  if (row.gate == Gate::JoinWhitespaceMark) step.refuses = any_join_mark;
  if (row.gate == Gate::MixedWhitespaceFlags) step.refuses = mixed_whitespace_flags;
  return step;
}

}  // namespace gtfs_pipeline::aggregation
