#pragma once
// Every field value parser and plausibility check of the per-file stage.
#include "pipeline/k2/parsers/field_parsers_colour.hpp"    // luminance, wcag_contrast_ratio
#include "pipeline/k2/parsers/field_parsers_currency.hpp"  // is_iso4217, iso4217_minor_unit, ...
#include "pipeline/k2/parsers/field_parsers_dates.hpp"     // dates and times
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"   // numbers, parse_u32, parse_finite_f64
#include "pipeline/k2/parsers/field_parsers_outcome.hpp"   // ParseOutcome
#include "pipeline/k2/parsers/field_parsers_text.hpp"      // e-mail, phone, BCP 47
#include "pipeline/k2/parsers/field_parsers_url.hpp"       // looks_like_url, url_escaping_ok
