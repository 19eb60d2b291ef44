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

#include <cstddef>
#include <cstdint>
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

// What a value read takes in memory, about: its nodes, the places of its
// members and items, and the text of its strings and keys. A text of a few
// bytes can take tens of times as much ("[{},{},...]").
struct RecordMemory {
  std::size_t limit = SIZE_MAX;  // refused beyond this
  std::size_t used = 0;          // what the value read takes
};

// A value that would take more memory than its limit allows.
inline const errors::Error ErrRecordTooLarge("record too large in memory");

// The value the text holds, or why it holds none: where reading stopped
// (never what was read there: a line may hold a device's `apiKey`), a number
// beyond a double's range, nesting beyond kMaxRecordNesting, or, with
// `memory`, a value that takes more than its limit (then reading stops there,
// with the limit in the error). `memory` gets what the value takes.
Result<nlohmann::json> ReadRecordJson(std::string_view text, RecordMemory* memory = nullptr);

}  // namespace vx8importer
