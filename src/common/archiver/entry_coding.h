#pragma once

// How an entry's bytes are encoded, as its central record or its local
// header says: stored or deflated, and either plain or encrypted with WinZip
// AES. Everything else is refused before any of the entry is read: the old
// ZIP encryption (whose one-byte password check lets about one wrong password
// in 256 through), PKWARE's strong encryption, and every other compression.

#include <cstdint>
#include <optional>
#include <string_view>

#include "errors/error.h"

namespace archiver {

enum class Compression { kStored, kDeflated };

struct AesCoding {
  // 1, 2 or 3: AES-128, AES-192 or AES-256.
  int strength = 0;
  // AE-1 entries keep the CRC-32 of their content; AE-2 entries leave it out
  // and rely on the authentication code alone.
  bool has_crc = false;

  bool operator==(const AesCoding&) const = default;
};

struct EntryCoding {
  Compression compression = Compression::kStored;
  std::optional<AesCoding> aes;

  bool operator==(const EntryCoding&) const = default;
};

// The coding that a header's general-purpose flags, method and extra fields
// give. Fails with ErrDecryption for any encryption but WinZip AES, and with
// ErrAlgorithm for a compression that is neither stored nor deflated.
Result<EntryCoding> ReadEntryCoding(std::uint16_t flags, std::uint16_t method, std::string_view extra);

// The data of the first extra field with `id`, if it is there and whole.
std::optional<std::string_view> FindExtraField(std::string_view extra, std::uint16_t id);

}  // namespace archiver
