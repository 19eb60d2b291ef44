/*
 * Moves single values between C++ members and BSON through libbson. The append side turns
 * libbson's success flag into a Step; the read side switches on the stored type, takes null as the
 * empty value and writes its output only on success. JSON values recurse on both sides, one level
 * per object or array. A Problem starts with an empty path where it arises, gains keys through
 * Within as the calls unwind, and becomes a message in EncodeError or DecodeError.
 */
#include "common/document/value_codec.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace document::detail {

namespace {

// Stored documents nest at most 100 levels deep; a JSON value deeper than
// that could never be stored, and refusing it early keeps the recursion below
// bounded whatever the backup holds.
constexpr int kMaxJsonDepth = 100;

// libbson takes key lengths as int. Passing the length explicitly means a key view need not end in
// a NUL.
int KeyLength(std::string_view key) { return static_cast<int>(key.size()); }

// Reports each false from libbson as Refused, with an empty path: the key is left for the caller
// to add through Within.
Step Appended(bool ok) {
  if (!ok) return std::unexpected(Refused());
  return {};
}

std::string_view TypeName(bson_type_t type) {
  switch (type) {
    case BSON_TYPE_DOUBLE: return "double";
    case BSON_TYPE_UTF8: return "string";
    case BSON_TYPE_DOCUMENT: return "embedded document";
    case BSON_TYPE_ARRAY: return "array";
    case BSON_TYPE_BINARY: return "binary";
    case BSON_TYPE_UNDEFINED: return "undefined";
    case BSON_TYPE_OID: return "objectID";
    case BSON_TYPE_BOOL: return "boolean";
    case BSON_TYPE_DATE_TIME: return "UTC datetime";
    case BSON_TYPE_NULL: return "null";
    case BSON_TYPE_REGEX: return "regex";
    case BSON_TYPE_DBPOINTER: return "dbPointer";
    case BSON_TYPE_CODE: return "javascript";
    case BSON_TYPE_SYMBOL: return "symbol";
    case BSON_TYPE_CODEWSCOPE: return "code with scope";
    case BSON_TYPE_INT32: return "32-bit integer";
    case BSON_TYPE_TIMESTAMP: return "timestamp";
    case BSON_TYPE_INT64: return "64-bit integer";
    case BSON_TYPE_DECIMAL128: return "128-bit decimal";
    case BSON_TYPE_MINKEY: return "min key";
    case BSON_TYPE_MAXKEY: return "max key";
    default: return "unknown type";
  }
}

Problem OutOfRange(std::string_view found, std::string_view value, std::string_view want) {
  return {{}, fmt::format("cannot decode {} {} into {}: out of range", found, value, want)};
}

// A whole number from any numeric value that holds one exactly.
Step ReadWholeNumber(const bson_iter_t& iter, std::int64_t min, std::int64_t max, std::string_view want,
                     std::int64_t& out) {
  // Stays 0 for a null value, which then passes the range check below like any stored zero.
  std::int64_t value = 0;
  switch (bson_iter_type(&iter)) {
    case BSON_TYPE_INT32:
      value = bson_iter_int32(&iter);
      break;
    case BSON_TYPE_INT64:
      value = bson_iter_int64(&iter);
      break;
    case BSON_TYPE_DOUBLE: {
      const double number = bson_iter_double(&iter);
      // NaN is refused here too, since it never equals itself. The infinities get past this test
      // and are caught by the range check that follows.
      if (std::trunc(number) != number) {
        return std::unexpected(Problem{{}, fmt::format("cannot decode double {} into {}: not a whole number", number, want)});
      }
      // 2^63 is the first double beyond the 64-bit range.
      if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
        return std::unexpected(OutOfRange("double", fmt::format("{}", number), want));
      }
      // The cast is defined only because the range was checked first: converting a double that
      // does not fit is undefined behaviour.
      value = static_cast<std::int64_t>(number);
      break;
    }
    case BSON_TYPE_NULL:
      break;
    default:
      return std::unexpected(WrongType(iter, want));
  }
  // Narrows the result to the caller's member type. A stored 3000000000 fits 64 bits but exceeds
  // 2147483647, so a 32-bit member refuses it; for a 64-bit member this check always passes.
  if (value < min || value > max) {
    return std::unexpected(OutOfRange(TypeName(bson_iter_type(&iter)), fmt::format("{}", value), want));
  }
  out = value;
  return {};
}

// Declared ahead because AppendJson and AppendJsonMembers call each other.
Step AppendJson(bson_t* out, std::string_view key, const nlohmann::json& value, int depth);

// Fills a child document that AppendJson has already begun and will end. The depth is that of the
// container itself, so its members go in at depth + 1.
Step AppendJsonMembers(bson_t* child, const nlohmann::json& value, int depth) {
  if (value.is_object()) {
    for (const auto& [member_key, member] : value.items()) {
      // BSON stores keys as NUL-terminated strings, so a NUL inside a key cannot be represented.
      if (member_key.find('\0') != std::string::npos) {
        return std::unexpected(Problem{{}, "a JSON object key holds a NUL character"});
      }
      if (Step step = AppendJson(child, member_key, member, depth + 1); !step) return Within(member_key, step);
    }
    return {};
  }
  // A BSON array is a document whose keys are the decimal positions "0", "1" and so on, so the
  // keys are made here in element order.
  std::uint32_t index = 0;
  for (const auto& element : value) {
    char buffer[16];
    const char* element_key = nullptr;
    // For small numbers libbson may point element_key at a constant string instead of the buffer,
    // so the key must be read through element_key. Sixteen bytes are enough for the ten digits of
    // the largest index and its NUL.
    const std::size_t length = bson_uint32_to_string(index++, &element_key, buffer, sizeof buffer);
    const std::string_view key(element_key, length);
    if (Step step = AppendJson(child, key, element, depth + 1); !step) return Within(key, step);
  }
  return {};
}

Step AppendJson(bson_t* out, std::string_view key, const nlohmann::json& value, int depth) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return AppendNull(out, key);
    case nlohmann::json::value_t::boolean:
      return AppendLeaf(out, key, value.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // Integers lose exactness beyond 2^53: 9007199254740993 is stored as 9007199254740992.
      return AppendLeaf(out, key, value.get<double>());
    case nlohmann::json::value_t::string:
      return AppendLeaf(out, key, value.get_ref<const std::string&>());
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array: {
      // The outermost container has depth 0, so containers at depths 0 to 99 are accepted and the
      // hundred-and-first nested one is refused. Scalars are not counted.
      if (depth >= kMaxJsonDepth) {
        return std::unexpected(Problem{{}, fmt::format("JSON value nests deeper than {} levels", kMaxJsonDepth)});
      }
      bson_t child;
      const bool is_object = value.is_object();
      const bool begun = is_object ? bson_append_document_begin(out, key.data(), KeyLength(key), &child)
                                   : bson_append_array_begin(out, key.data(), KeyLength(key), &child);
      if (!begun) return std::unexpected(Refused());
      Step step = AppendJsonMembers(&child, value, depth);
      // The child is ended even when a member failed, because the parent cannot be used again
      // while a child is open. The member's error is then returned first, since it carries the
      // more exact path. After a failure the parent still holds the partly filled child.
      const bool ended = is_object ? bson_append_document_end(out, &child) : bson_append_array_end(out, &child);
      if (!step) return step;
      return Appended(ended);
    }
    default:
      return std::unexpected(Problem{{}, fmt::format("cannot encode a JSON {} value", value.type_name())});
  }
}

// Integers keep their stored type here, unlike in AppendJson, which writes doubles. A JSON 5 that
// was appended as a double therefore comes back as the floating-point 5.0.
Step ReadJson(const bson_iter_t& iter, nlohmann::json& out, int depth) {
  switch (bson_iter_type(&iter)) {
    case BSON_TYPE_NULL:
      out = nullptr;
      return {};
    case BSON_TYPE_BOOL:
      out = bson_iter_bool(&iter);
      return {};
    case BSON_TYPE_INT32:
      out = bson_iter_int32(&iter);
      return {};
    case BSON_TYPE_INT64:
      out = bson_iter_int64(&iter);
      return {};
    case BSON_TYPE_DOUBLE:
      out = bson_iter_double(&iter);
      return {};
    case BSON_TYPE_UTF8: {
      std::uint32_t length = 0;
      const char* text = bson_iter_utf8(&iter, &length);
      // Built from the stored length, so NUL characters inside the text survive.
      out = std::string(text, length);
      return {};
    }
    case BSON_TYPE_DOCUMENT:
    case BSON_TYPE_ARRAY: {
      if (depth >= kMaxJsonDepth) {
        return std::unexpected(Problem{{}, fmt::format("JSON value nests deeper than {} levels", kMaxJsonDepth)});
      }
      const bool is_object = bson_iter_type(&iter) == BSON_TYPE_DOCUMENT;
      nlohmann::json value = is_object ? nlohmann::json::object() : nlohmann::json::array();
      bson_iter_t child;
      if (!bson_iter_recurse(&iter, &child)) return std::unexpected(Corrupt());
      while (bson_iter_next(&child)) {
        const std::string_view key(bson_iter_key(&child), bson_iter_key_len(&child));
        nlohmann::json member;
        if (Step step = ReadJson(child, member, depth + 1); !step) return Within(key, step);
        if (is_object) {
          // When a document repeats a key, the last value wins. For arrays the stored keys are
          // ignored and elements keep their stored order.
          value[std::string(key)] = std::move(member);
        } else {
          value.push_back(std::move(member));
        }
      }
      // bson_iter_next returns false both at the end and on malformed data; only err_off tells the
      // two apart. Without this test a damaged document would read as a shorter one.
      if (child.err_off != 0) return std::unexpected(Corrupt());
      out = std::move(value);
      return {};
    }
    default:
      return std::unexpected(WrongType(iter, "a JSON value"));
  }
}

}  // namespace

// Called once per level on the way out, so the path grows from the inside: a failure at "c"
// becomes "b.c" and then "a.b.c". A successful step passes through unchanged.
Step Within(std::string_view key, Step step) {
  if (!step) {
    std::string& path = step.error().path;
    path = path.empty() ? std::string(key) : fmt::format("{}.{}", key, path);
  }
  return step;
}

errors::Error EncodeError(const Problem& problem) {
  return errors::Error(fmt::format("error encoding key {}: {}", problem.path, problem.what));
}

errors::Error DecodeError(const Problem& problem) {
  // The path is empty when the failure belongs to no particular key, such as damage to the
  // outermost document.
  if (problem.path.empty()) return errors::Error(fmt::format("error decoding document: {}", problem.what));
  return errors::Error(fmt::format("error decoding key {}: {}", problem.path, problem.what));
}

Problem Refused() {
  return {{}, "the document refused the value: it would outgrow the largest document size"};
}

Problem WrongType(const bson_iter_t& iter, std::string_view want) {
  return {{}, fmt::format("cannot decode {} into {}", TypeName(bson_iter_type(&iter)), want)};
}

Problem Corrupt() { return {{}, "the document is corrupt"}; }

Step AppendNull(bson_t* out, std::string_view key) {
  return Appended(bson_append_null(out, key.data(), KeyLength(key)));
}

Step AppendLeaf(bson_t* out, std::string_view key, const std::string& value) {
  return Appended(
      bson_append_utf8(out, key.data(), KeyLength(key), value.data(), static_cast<int>(value.size())));
}

Step AppendLeaf(bson_t* out, std::string_view key, bool value) {
  return Appended(bson_append_bool(out, key.data(), KeyLength(key), value));
}

Step AppendLeaf(bson_t* out, std::string_view key, std::int32_t value) {
  return Appended(bson_append_int32(out, key.data(), KeyLength(key), value));
}

Step AppendLeaf(bson_t* out, std::string_view key, std::int64_t value, IntForm form) {
  // With kInt, 5 is written as 32-bit and 2147483648 as 64-bit. With kInt64 even 5 takes 64 bits,
  // so the stored type does not vary with the value.
  const bool fits_32 = value >= std::numeric_limits<std::int32_t>::min() &&
                       value <= std::numeric_limits<std::int32_t>::max();
  if (form == IntForm::kInt && fits_32) {
    return AppendLeaf(out, key, static_cast<std::int32_t>(value));
  }
  return Appended(bson_append_int64(out, key.data(), KeyLength(key), value));
}

Step AppendLeaf(bson_t* out, std::string_view key, double value) {
  return Appended(bson_append_double(out, key.data(), KeyLength(key), value));
}

Step AppendLeaf(bson_t* out, std::string_view key, const ObjectId& value) {
  bson_oid_t oid;
  std::memcpy(oid.bytes, value.bytes().data(), sizeof oid.bytes);
  return Appended(bson_append_oid(out, key.data(), KeyLength(key), &oid));
}

Step AppendLeaf(bson_t* out, std::string_view key, const DateTime& value) {
  return Appended(bson_append_date_time(out, key.data(), KeyLength(key), value.UnixMilli()));
}

Step AppendLeaf(bson_t* out, std::string_view key, const nlohmann::json& value) {
  // Depth counting starts at the value itself, wherever the enclosing document sits.
  return AppendJson(out, key, value, 0);
}

Step ReadLeaf(const bson_iter_t& iter, std::string& out) {
  switch (bson_iter_type(&iter)) {
    case BSON_TYPE_UTF8: {
      std::uint32_t length = 0;
      const char* text = bson_iter_utf8(&iter, &length);
      out.assign(text, length);
      return {};
    }
    // Symbol is an older BSON string type. It needs its own accessor, because bson_iter_utf8 gives
    // a null pointer for anything but a UTF-8 value.
    case BSON_TYPE_SYMBOL: {
      std::uint32_t length = 0;
      const char* text = bson_iter_symbol(&iter, &length);
      out.assign(text, length);
      return {};
    }
    case BSON_TYPE_OID: {
      // Identifiers kept as text elsewhere may be stored as ObjectIds; their
      // text is the 24 lower-case hexadecimal digits.
      ObjectId::Bytes bytes;
      std::memcpy(bytes.data(), bson_iter_oid(&iter)->bytes, bytes.size());
      out = ObjectId(bytes).Hex();
      return {};
    }
    case BSON_TYPE_NULL:
      out.clear();
      return {};
    default:
      return std::unexpected(WrongType(iter, "a string"));
  }
}

// Numbers are not taken as booleans: a stored 0 or 1 is a type error.
Step ReadLeaf(const bson_iter_t& iter, bool& out) {
  switch (bson_iter_type(&iter)) {
    case BSON_TYPE_BOOL:
      out = bson_iter_bool(&iter);
      return {};
    case BSON_TYPE_NULL:
      out = false;
      return {};
    default:
      return std::unexpected(WrongType(iter, "a boolean"));
  }
}

// Accepts any stored numeric type that ReadWholeNumber can convert exactly: a double 7.0 reads as
// 7, while 7.5 fails and leaves the output untouched.
Step ReadLeaf(const bson_iter_t& iter, std::int32_t& out) {
  std::int64_t value = 0;
  Step step = ReadWholeNumber(iter, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max(), "a 32-bit integer", value);
  if (step) out = static_cast<std::int32_t>(value);
  return step;
}

Step ReadLeaf(const bson_iter_t& iter, std::int64_t& out) {
  std::int64_t value = 0;
  Step step = ReadWholeNumber(iter, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max(), "a 64-bit integer", value);
  if (step) out = value;
  return step;
}

Step ReadLeaf(const bson_iter_t& iter, double& out) {
  switch (bson_iter_type(&iter)) {
    case BSON_TYPE_DOUBLE:
      out = bson_iter_double(&iter);
      return {};
    case BSON_TYPE_INT32:
      out = bson_iter_int32(&iter);
      return {};
    case BSON_TYPE_INT64:
      // Integers beyond 2^53 are rounded to a nearby double without an error.
      out = static_cast<double>(bson_iter_int64(&iter));
      return {};
    case BSON_TYPE_NULL:
      out = 0;
      return {};
    default:
      return std::unexpected(WrongType(iter, "a double"));
  }
}

// Only a stored ObjectId or null is accepted; hexadecimal text is refused, although the string
// reader does turn an ObjectId into text. Null gives the all-zero identifier, which the caller
// cannot tell from a stored all-zero one.
Step ReadLeaf(const bson_iter_t& iter, ObjectId& out) {
  switch (bson_iter_type(&iter)) {
    case BSON_TYPE_OID: {
      ObjectId::Bytes bytes;
      std::memcpy(bytes.data(), bson_iter_oid(&iter)->bytes, bytes.size());
      out = ObjectId(bytes);
      return {};
    }
    case BSON_TYPE_NULL:
      out = ObjectId();
      return {};
    default:
      return std::unexpected(WrongType(iter, "an ObjectId"));
  }
}

Step ReadLeaf(const bson_iter_t& iter, DateTime& out) {
  switch (bson_iter_type(&iter)) {
    case BSON_TYPE_DATE_TIME:
      out = DateTime::FromUnixMilli(bson_iter_date_time(&iter));
      return {};
    case BSON_TYPE_NULL:
      out = DateTime();
      return {};
    default:
      return std::unexpected(WrongType(iter, "a date-time"));
  }
}

Step ReadLeaf(const bson_iter_t& iter, nlohmann::json& out) { return ReadJson(iter, out, 0); }

// Only null counts as empty: an empty string, 0, false, {} and [] are all real values. Defined
// here because the header sees only a forward declaration of the JSON type.
bool IsEmptyLeaf(const nlohmann::json& value) { return value.is_null(); }

}  // namespace document::detail
