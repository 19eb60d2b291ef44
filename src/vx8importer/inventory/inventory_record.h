#pragma once

// An inventory record: one line of "instance.json" or "group.json", a JSON
// object read into a map from text keys to JSON values. Every number is held
// as a double, whether or not the text had a fraction or exponent: an integer
// of more than 15 or 16 digits arrives rounded to the nearest double, and the
// product importers read their typed records from these values.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/error.h"
#include "vx8importer/inventory/record_json.h"

namespace vx8importer {

using InventoryRecord = nlohmann::json;

// Reads one line as a record. A line holding only null is an empty record; any
// other value than an object fails, as does text that is not JSON. Bytes that
// are not UTF-8 stand for U+FFFD, so a record with a mis-encoded name still
// loads. Nesting deeper than 10000 levels fails, and with `memory` a record
// that takes more memory than its limit (record_json.h).
Result<InventoryRecord> DecodeInventoryRecord(std::string_view line, RecordMemory* memory = nullptr);

// The record as its keys and values, the way log lines and error texts show
// it: "map[key:value ...]" with keys in byte order, lists as "[a b]", null as
// "<nil>", texts unquoted and numbers in their shortest form (exponent form
// from 1e+06 on and below 1e-04).
std::string FormatInventoryRecord(const InventoryRecord& record);

}  // namespace vx8importer
