#pragma once

// Reads the JSON text of one inventory line into a JSON value, the hot path
// of every import: a backup holds one line per device or service, and this
// reader builds the value in one pass over the text, where a general-purpose
// parser spends most of a record's time copying it character by character.
//
// It accepts and refuses exactly what nlohmann's strict parser does (RFC 8259,
// an optional byte order mark at the start, and a NUL byte outside a string
// ending the text as its end would), and where it refuses, it stops at the
// same position. The text must be valid UTF-8 (the caller repairs it first).
//
// Every number becomes a double, exactly as if the text were read into a
// double; an integer's "-0" is 0. Keys that repeat keep their last value.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/error.h"

namespace vx8importer {

// Deeper nesting than this is refused rather than risking the stack of any
// code that walks the record recursively.
inline constexpr std::size_t kMaxRecordNesting = 10000;

// Nesting beyond kMaxRecordNesting: the one refusal that is the reader's own,
// where nlohmann's parser would go on.
inline const errors::Error ErrNestingTooDeep("exceeded max depth");

// The value the text holds, or why it holds none: where reading stopped
// (never what was read there: a line may hold a device's `apiKey`), a number
// beyond a double's range, or nesting beyond kMaxRecordNesting.
Result<nlohmann::json> ReadRecordJson(std::string_view text);

}  // namespace vx8importer
