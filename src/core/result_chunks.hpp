#pragma once
// The outcome's JSON text written once, as measured chunks in order, ready
// to be placed into a string of the length and width they add up to.
#include "core/i18n/translator.hpp"
#include "core/result.hpp"
#include "core/text_chunks.hpp"

namespace gtfs_core::result {

// The notices are written a block at a time on the worker pool (each
// translated first, with a translator) and their texts freed as they go; the
// outcome's notice list is left holding empty notices, for the caller to free
// (beside its next step: a long list takes a while).
text_chunks::Chunks outcome_chunks(ValidateResult& outcome, const i18n::Translator* translator);

}  // namespace gtfs_core::result
