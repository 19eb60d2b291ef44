/*
 * Converts identifiers between hexadecimal text and 12 raw bytes, and makes new ones through
 * libbson. FromHex does the strict parsing; StringToObjectID puts the empty-text case and an error
 * message on top of it.
 */
#include "common/document/object_id.h"

#include <bson/bson.h>

#include <cstring>

#include <fmt/format.h>

#include "commons/strutil/hex.h"

namespace document {

std::optional<ObjectId> ObjectId::FromHex(std::string_view text) {
  Bytes bytes;
  if (text.size() != 2 * bytes.size()) return std::nullopt;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = strutil::HexDigitValue(text[2 * i]);
    const int low = strutil::HexDigitValue(text[2 * i + 1]);
    // Both digits must be checked before they are joined, or a negative value would be shifted
    // into the byte. "a7" gives 10 << 4 | 7 = 167.
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return ObjectId(bytes);
}

ObjectId ObjectId::Generate() {
  bson_oid_t oid;
  bson_oid_init(&oid, nullptr);
  Bytes bytes;
  std::memcpy(bytes.data(), oid.bytes, bytes.size());
  return ObjectId(bytes);
}

std::string ObjectId::Hex() const { return strutil::LowerHex(bytes_); }

Result<std::optional<ObjectId>> StringToObjectID(std::string_view text) {
  if (text.empty()) return std::optional<ObjectId>();
  std::optional<ObjectId> id = ObjectId::FromHex(text);
  if (!id) return Fail(fmt::format("invalid ObjectID: {}", text));
  return id;
}

std::string ObjectIDText(const std::optional<ObjectId>& id) { return id ? id->Hex() : std::string(); }

}  // namespace document
