/*
 * Walks two BSON documents side by side and gathers the paths where they disagree, and renders a
 * filter as short text. DifferingKeys looks up each top-level key of the wanted document in the
 * stored one and hands the pair to Compare, which settles nulls, numbers and type mismatches
 * before anything else. Compare and CompareDocuments then call each other down through nested
 * documents and arrays, extending the path by one key per level and appending to one shared output
 * list. FilterText works apart from this, through ValueText.
 */
#include "common/document/bson_comparison.h"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>


namespace document {
namespace {

bool IsNumber(bson_type_t type) {
  return type == BSON_TYPE_INT32 || type == BSON_TYPE_INT64 || type == BSON_TYPE_DOUBLE;
}

bool IsNullish(bson_type_t type) { return type == BSON_TYPE_NULL || type == BSON_TYPE_UNDEFINED; }

// Two integers compare exactly as 64-bit values; once either side is a double, both are read as
// doubles, so int32 5 equals 5.0.
bool SameNumber(const bson_iter_t& a, const bson_iter_t& b) {
  const bson_type_t ta = bson_iter_type(&a);
  const bson_type_t tb = bson_iter_type(&b);
  if (ta != BSON_TYPE_DOUBLE && tb != BSON_TYPE_DOUBLE) return bson_iter_as_int64(&a) == bson_iter_as_int64(&b);
  return bson_iter_as_double(&a) == bson_iter_as_double(&b);
}

// The zero-length test keeps memcmp from being handed a null pointer when both values are empty.
bool SameBytes(const std::uint8_t* a, std::uint32_t a_length, const std::uint8_t* b, std::uint32_t b_length) {
  return a_length == b_length && (a_length == 0 || std::memcmp(a, b, a_length) == 0);
}

// A value of a kind the codec never writes: equal when its one-value
// documents are.
bool SameRawValue(const bson_iter_t& a, const bson_iter_t& b) {
  bson_t da = BSON_INITIALIZER;
  bson_t db = BSON_INITIALIZER;
  // Both values go in under the same key, so the names they had in their own documents cannot
  // affect the result.
  bson_append_iter(&da, "v", 1, &a);
  bson_append_iter(&db, "v", 1, &b);
  const bool same = bson_equal(&da, &db);
  bson_destroy(&da);
  bson_destroy(&db);
  return same;
}

void Compare(const bson_iter_t& wanted, const bson_iter_t* stored, const std::string& path,
             std::vector<std::string>& out);

// Both documents (or both arrays): every key of each, by name.
void CompareDocuments(const bson_iter_t& wanted, const bson_iter_t& stored, const std::string& path,
                      std::vector<std::string>& out) {
  bson_iter_t wanted_child;
  bson_iter_recurse(&wanted, &wanted_child);
  while (bson_iter_next(&wanted_child)) {
    const std::string key = bson_iter_key(&wanted_child);
    bson_iter_t stored_child;
    // A find only moves forward, so each lookup starts from a new iterator; otherwise keys stored
    // in another order would be missed.
    bson_iter_recurse(&stored, &stored_child);
    const bool found = bson_iter_find(&stored_child, key.c_str());
    Compare(wanted_child, found ? &stored_child : nullptr, path + "." + key, out);
  }
  bson_iter_t stored_child;
  bson_iter_recurse(&stored, &stored_child);
  // The second pass reports only keys missing from `wanted`, as shared keys were compared above.
  // At path "x", wanted {a:1, b:2} against stored {b:2, c:3} gives "x.a", then "x.c".
  while (bson_iter_next(&stored_child)) {
    // A stored null counts as absent, so it is no difference when `wanted` lacks the key.
    if (IsNullish(bson_iter_type(&stored_child))) continue;
    bson_iter_t probe;
    bson_iter_recurse(&wanted, &probe);
    if (!bson_iter_find(&probe, bson_iter_key(&stored_child))) out.push_back(path + "." + bson_iter_key(&stored_child));
  }
}

std::uint32_t ArrayLength(const bson_iter_t& array) {
  bson_iter_t child;
  bson_iter_recurse(&array, &child);
  std::uint32_t length = 0;
  while (bson_iter_next(&child)) ++length;
  return length;
}

// Expects both values to have the same type, which Compare has checked: the switch looks at `a`
// alone and reads `b` the same way.
bool SameScalar(const bson_iter_t& a, const bson_iter_t& b) {
  switch (bson_iter_type(&a)) {
    case BSON_TYPE_UTF8: {
      std::uint32_t la = 0;
      std::uint32_t lb = 0;
      const char* sa = bson_iter_utf8(&a, &la);
      const char* sb = bson_iter_utf8(&b, &lb);
      return SameBytes(reinterpret_cast<const std::uint8_t*>(sa), la, reinterpret_cast<const std::uint8_t*>(sb), lb);
    }
    case BSON_TYPE_BOOL:
      return bson_iter_bool(&a) == bson_iter_bool(&b);
    case BSON_TYPE_OID:
      return bson_oid_equal(bson_iter_oid(&a), bson_iter_oid(&b));
    case BSON_TYPE_DATE_TIME:
      return bson_iter_date_time(&a) == bson_iter_date_time(&b);
    case BSON_TYPE_BINARY: {
      bson_subtype_t sa = BSON_SUBTYPE_BINARY;
      bson_subtype_t sb = BSON_SUBTYPE_BINARY;
      std::uint32_t la = 0;
      std::uint32_t lb = 0;
      const std::uint8_t* da = nullptr;
      const std::uint8_t* db = nullptr;
      bson_iter_binary(&a, &sa, &la, &da);
      bson_iter_binary(&b, &sb, &lb, &db);
      return sa == sb && SameBytes(da, la, db, lb);
    }
    default:
      return SameRawValue(a, b);
  }
}

// A null `stored` means the key is absent. The order of the tests matters: nulls and mixed-width
// numbers must be settled before the plain type check, which would report them as different.
void Compare(const bson_iter_t& wanted, const bson_iter_t* stored, const std::string& path,
             std::vector<std::string>& out) {
  const bson_type_t wanted_type = bson_iter_type(&wanted);
  if (stored == nullptr) {
    if (!IsNullish(wanted_type)) out.push_back(path);
    return;
  }
  const bson_type_t stored_type = bson_iter_type(stored);
  if (IsNullish(wanted_type) || IsNullish(stored_type)) {
    if (!(IsNullish(wanted_type) && IsNullish(stored_type))) out.push_back(path);
    return;
  }
  if (IsNumber(wanted_type) && IsNumber(stored_type)) {
    if (!SameNumber(wanted, *stored)) out.push_back(path);
    return;
  }
  if (wanted_type != stored_type) {
    out.push_back(path);
    return;
  }
  if (wanted_type == BSON_TYPE_DOCUMENT) {
    CompareDocuments(wanted, *stored, path, out);
    return;
  }
  if (wanted_type == BSON_TYPE_ARRAY) {
    // Array elements are keyed "0", "1" and so on, so CompareDocuments pairs them by position.
    // Lengths are checked first because it treats null as absent and would find [1] and [1, null]
    // equal.
    if (ArrayLength(wanted) != ArrayLength(*stored)) {
      out.push_back(path);
      return;
    }
    CompareDocuments(wanted, *stored, path, out);
    return;
  }
  if (!SameScalar(wanted, *stored)) out.push_back(path);
}

std::string ValueText(const bson_iter_t& value) {
  switch (bson_iter_type(&value)) {
    case BSON_TYPE_UTF8:
      return bson_iter_utf8(&value, nullptr);
    case BSON_TYPE_OID: {
      // Room for 24 hexadecimal digits and the terminating zero.
      char hex[25];
      bson_oid_to_string(bson_iter_oid(&value), hex);
      return hex;
    }
    case BSON_TYPE_INT32:
    case BSON_TYPE_INT64:
      return std::to_string(bson_iter_as_int64(&value));
    case BSON_TYPE_BOOL:
      return bson_iter_bool(&value) ? "true" : "false";
    case BSON_TYPE_NULL:
      return "null";
    default:
      // Other kinds show only their BSON type number, so a date-time reads "<9>".
      return fmt::format("<{}>", static_cast<int>(bson_iter_type(&value)));
  }
}

}  // namespace

std::vector<std::string> DifferingKeys(const bson_t& wanted, const bson_t& stored) {
  std::vector<std::string> out;
  bson_iter_t wanted_key;
  if (!bson_iter_init(&wanted_key, &wanted)) return out;
  while (bson_iter_next(&wanted_key)) {
    const char* key = bson_iter_key(&wanted_key);
    bson_iter_t root;
    bson_iter_t found;
    // Here a dotted key is followed as a path: "device_api.ssl" finds `ssl` inside `device_api`.
    // Below this level, CompareDocuments matches key names literally.
    const bool present = bson_iter_init(&root, &stored) && bson_iter_find_descendant(&root, key, &found);
    Compare(wanted_key, present ? &found : nullptr, key, out);
  }
  return out;
}

std::string FilterText(const bson_t& filter) {
  std::string out;
  bson_iter_t key;
  if (!bson_iter_init(&key, &filter)) return out;
  while (bson_iter_next(&key)) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{}={}", bson_iter_key(&key), ValueText(key));
  }
  return out;
}

}  // namespace document
