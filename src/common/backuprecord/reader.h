#pragma once

// Typed backup records read from JSON: a line of a backup file, or an
// inventory record already decoded into a map. How keys are matched, what
// each member type takes and the messages of a failed read are in README.md.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/backuprecord/value_ops.h"
#include "errors/error.h"

namespace backuprecord {

namespace detail {
Status ReadText(std::string_view json, const ValueOps& ops, void* target);
Status ReadValue(const nlohmann::json& value, const ValueOps& ops, void* target);
}  // namespace detail

// A record from one JSON text (a line of a backup file).
template <Record R>
Result<R> Decode(std::string_view json) {
  R record{};
  if (Status read = detail::ReadText(json, detail::kValueOps<R, fieldtable::IntForm::kUnset>, &record); !read) {
    return Fail(read.error());
  }
  return record;
}

// A record from an inventory record, whose numbers were read as doubles
// (README.md: integers exact up to 2^53).
template <Record R>
Result<R> DecodeInventoryRecord(const nlohmann::json& value) {
  R record{};
  if (Status read = detail::ReadValue(value, detail::kValueOps<R, fieldtable::IntForm::kUnset>, &record); !read) {
    return Fail(read.error());
  }
  return record;
}

}  // namespace backuprecord
