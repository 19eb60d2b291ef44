#pragma once

// A MongoDB ObjectId: 12 bytes; as text, 24 hexadecimal digits. Backup
// records hold identifiers as text; StringToObjectID and ObjectIDText convert
// between that text and the stored identifier.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace document {

class ObjectId {
 public:
  using Bytes = std::array<std::uint8_t, 12>;

  // The all-zero identifier. It is a value like any other: a record that may
  // lack an identifier holds std::optional<ObjectId>.
  constexpr ObjectId() = default;
  constexpr explicit ObjectId(const Bytes& bytes) : bytes_(bytes) {}

  // Exactly 24 hexadecimal digits, either letter case; anything else gives none.
  static std::optional<ObjectId> FromHex(std::string_view text);
  // A fresh identifier: seconds timestamp, per-process random value, counter.
  static ObjectId Generate();

  // 24 lower-case hexadecimal digits, high nibble first.
  std::string Hex() const;
  constexpr bool IsZero() const { return bytes_ == Bytes{}; }
  constexpr const Bytes& bytes() const { return bytes_; }

  friend constexpr auto operator<=>(const ObjectId&, const ObjectId&) = default;

 private:
  Bytes bytes_{};
};

// An identifier from its text: empty text is no identifier; otherwise exactly
// 24 hexadecimal digits of either case, or "invalid ObjectID: <text>".
Result<std::optional<ObjectId>> StringToObjectID(std::string_view text);

// The text form of an identifier: 24 lower-case hexadecimal digits, or empty
// text when there is none.
std::string ObjectIDText(const std::optional<ObjectId>& id);

}  // namespace document
