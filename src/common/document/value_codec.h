#pragma once

// The single values of stored documents: how each member type of a record is
// appended to a document and read back. Records, optional values and lists
// are composed from these in codec.h.

#include <bson/bson.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"
#include "errors/error.h"

namespace document::detail {

using fieldtable::IntForm;

// The member types a field may hold at its heart (inside optional and list layers).
template <typename T>
concept Leaf = std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> ||
               std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> || std::is_same_v<T, ObjectId> ||
               std::is_same_v<T, DateTime> || std::is_same_v<T, nlohmann::json>;

// A failure deep in a document: the dotted key path to it and what went wrong.
struct Problem {
  std::string path;
  std::string what;
};
using Step = std::expected<void, Problem>;

// The problem one level further out: `key` joins the front of its path.
Step Within(std::string_view key, Step step);
// "error encoding key a.b: ..." / "error decoding key a.b: ...".
errors::Error EncodeError(const Problem& problem);
errors::Error DecodeError(const Problem& problem);

// The document refused the value (it would outgrow the largest document).
Problem Refused();
Problem WrongType(const bson_iter_t& iter, std::string_view want);
Problem Corrupt();

Step AppendNull(bson_t* out, std::string_view key);
Step AppendLeaf(bson_t* out, std::string_view key, const std::string& value);
Step AppendLeaf(bson_t* out, std::string_view key, bool value);
Step AppendLeaf(bson_t* out, std::string_view key, std::int32_t value);
Step AppendLeaf(bson_t* out, std::string_view key, std::int64_t value, IntForm form);
Step AppendLeaf(bson_t* out, std::string_view key, double value);
Step AppendLeaf(bson_t* out, std::string_view key, const ObjectId& value);
Step AppendLeaf(bson_t* out, std::string_view key, const DateTime& value);
// Any JSON value: objects as documents, arrays as arrays, every number as a double.
Step AppendLeaf(bson_t* out, std::string_view key, const nlohmann::json& value);

// A null value reads as the empty value; any other value must be readable as
// the member's type.
Step ReadLeaf(const bson_iter_t& iter, std::string& out);
Step ReadLeaf(const bson_iter_t& iter, bool& out);
Step ReadLeaf(const bson_iter_t& iter, std::int32_t& out);
Step ReadLeaf(const bson_iter_t& iter, std::int64_t& out);
Step ReadLeaf(const bson_iter_t& iter, double& out);
Step ReadLeaf(const bson_iter_t& iter, ObjectId& out);
Step ReadLeaf(const bson_iter_t& iter, DateTime& out);
Step ReadLeaf(const bson_iter_t& iter, nlohmann::json& out);

inline bool IsEmptyLeaf(const std::string& value) { return value.empty(); }
inline bool IsEmptyLeaf(bool value) { return !value; }
inline bool IsEmptyLeaf(std::int32_t value) { return value == 0; }
inline bool IsEmptyLeaf(std::int64_t value) { return value == 0; }
inline bool IsEmptyLeaf(double value) { return value == 0; }
inline bool IsEmptyLeaf(const ObjectId& value) { return value.IsZero(); }
inline bool IsEmptyLeaf(const DateTime& value) { return value.IsZero(); }
bool IsEmptyLeaf(const nlohmann::json& value);

}  // namespace document::detail
