// Aggregation of CAL_008: one aggregate per calendar end date.
#include <fmt/format.h>

#include "pipeline/k7_reporting/aggregation_steps.hpp"

namespace gtfs_pipeline::aggregation {

// Builds the CAL_008 step, which groups the notices by their observed end date and turns each
// group into one feed-level aggregate naming that date and the number of services.
Step cal008_step() {
  return {.code = "CAL_008",
          .key =
              [](const Notice& n) {
                // A notice without an observed value falls into the group whose key is the empty
                // view, and that group's aggregate then carries that key as its end_date.
                return GroupKey{n.observed_value ? std::string_view(*n.observed_value)
                                                 : std::string_view()};
              },
          .rewrite =
              [](Notice& a, const Members& m, const std::string& end_date) {
                // Examples come from the members' entity_id; example_services is written only when
                // at least one example exists.
                const auto examples = text_examples(m, &Notice::entity_id);
                auto details = count_details("affected_services", m.size(), "example_services",
                                             join(examples, kExampleSeparator), !examples.empty());
                // expected_value stays the first member's.
                a.entity_type = gtfs_core::EntityType::Feed;
                a.entity_id.reset();
                a.scope_key.reset();
                a.line.reset();
                a.file = "calendar.txt";
                a.field = "end_date";
                a.observed_value = end_date;
                a.message = fmt::format(
                    "calendar.txt içinde {} servisinin end_date değeri {} tarihinde "
                    "sona eriyor.",
                    m.size(), end_date);
                a.details = std::move(details);
              }};
}

}  // namespace gtfs_pipeline::aggregation
