#pragma once

// Typed backup records read from JSON (see README.md).
//
//   Result<Certificate> cert = backuprecord::Decode<Certificate>(line);
//   Result<Instance> instance = backuprecord::DecodeInventoryRecord<Instance>(record);
//
// Keys are matched to the record's keys exactly or, failing that, regardless of
// letter case; keys the record does not name are ignored; a missing key or a
// null leaves the field empty (an optional record or list: absent). A value of
// the wrong kind fails the whole record with Go's encoding/json message:
//   json: cannot unmarshal string into Go struct field Instance.statusCode of type int32
// An integer field takes only a number written without fraction or exponent
// that fits its width; the message then shows the number:
//   json: cannot unmarshal number 3000000000 into Go struct field Instance.statusCode of type int32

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

// A record from an inventory record: a JSON value whose numbers were read as
// doubles. It is read as if written back to JSON text first, numbers in their
// shortest form (exponent form from 1e21 on): so an integer field takes the
// value exactly up to 2^53, and a number too large for the field fails.
template <Record R>
Result<R> DecodeInventoryRecord(const nlohmann::json& value) {
  R record{};
  if (Status read = detail::ReadValue(value, detail::kValueOps<R, fieldtable::IntForm::kUnset>, &record); !read) {
    return Fail(read.error());
  }
  return record;
}

}  // namespace backuprecord
