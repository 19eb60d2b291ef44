/*
 * Converts BSON documents to and from extended JSON text through libbson, copying or wrapping what
 * the library allocates.
 */
#include "common/document/bson.h"

#include <fmt/format.h>

namespace document {

std::string ToCanonicalJson(const bson_t& doc) {
  std::size_t length = 0;
  char* text = bson_as_canonical_extended_json(&doc, &length);
  // Failure shows only as an empty string.
  if (text == nullptr) return {};
  std::string json(text, length);
  bson_free(text);
  return json;
}

Result<Bson> FromExtendedJson(std::string_view json) {
  bson_error_t error;
  // The explicit length lets the view lack a terminating NUL.
  bson_t* doc = bson_new_from_json(reinterpret_cast<const std::uint8_t*>(json.data()),
                                   static_cast<ssize_t>(json.size()), &error);
  if (doc == nullptr) return Fail(fmt::format("parse extended JSON: {}", error.message));
  return Bson(doc);
}

}  // namespace document
