#pragma once

// nlohmann's strict parser, the reference the inventory's record reader is
// held to: for any text, the same value (every number a double) or the same
// error text. Shared by the record reader's tests and its fuzz target.

#include <string_view>

#include <nlohmann/json.hpp>

#include "common/backuprecord/json_syntax_error.h"
#include "errors/error.h"

namespace json_oracle {

// Numbers as the record reader holds them: an integer read, then rounded to
// the nearest double.
inline void NumbersAsDoubles(nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    value = static_cast<double>(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    value = static_cast<double>(value.get<std::int64_t>());
  } else if (value.is_structured()) {
    for (auto& item : value) NumbersAsDoubles(item);
  }
}

inline Result<nlohmann::json> Read(std::string_view text) {
  try {
    nlohmann::json value = nlohmann::json::parse(text);
    NumbersAsDoubles(value);
    return value;
  } catch (const nlohmann::json::parse_error& e) {
    return Fail(backuprecord::JsonSyntaxError(e.byte, text.size()));
  } catch (const nlohmann::json::out_of_range&) {
    return Fail("invalid JSON: number out of range");
  }
}

// One line for comparing outcomes: the value's text (which tells 0.0 from
// -0.0) or the error text.
inline std::string Outcome(const Result<nlohmann::json>& read) {
  return read ? "value " + read->dump() : "error " + read.error().message();
}

}  // namespace json_oracle
