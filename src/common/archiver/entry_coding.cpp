/*
 * Turns a header's flags, method and extra fields into an EntryCoding. For an encrypted entry the
 * method field holds only the AES marker, so the real method is taken from the AES extra field and
 * then goes through the same switch as a plain entry's.
 */
#include "common/archiver/entry_coding.h"

#include "common/archiver/errors.h"
#include "common/archiver/little_endian.h"

namespace archiver {
namespace {

constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// WinZip AES marks its entries with this method and keeps the real one in
// its extra field.
constexpr std::uint16_t kMethodAes = 99;
constexpr std::uint16_t kAesExtraField = 0x9901;
// Version (2 bytes), vendor "AE" (2), strength (1), actual method (2).
constexpr std::size_t kAesExtraFieldSize = 7;

}  // namespace

std::optional<std::string_view> FindExtraField(std::string_view extra, std::uint16_t id) {
  // Each field is a 2-byte id, a 2-byte size and the data. One to three left-over bytes end the
  // search, and so does a size larger than what is left: a field of size 7 needs 11 bytes.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t field = Le16(extra, at);
    const std::size_t size = Le16(extra, at + 2);
    if (size > extra.size() - at - 4) return std::nullopt;
    if (field == id) return extra.substr(at + 4, size);
    at += 4 + size;
  }
  return std::nullopt;
}

Result<EntryCoding> ReadEntryCoding(std::uint16_t flags, std::uint16_t method, std::string_view extra) {
  EntryCoding coding;
  if ((flags & kFlagEncrypted) != 0) {
    const auto aes = FindExtraField(extra, kAesExtraField);
    if (method != kMethodAes || (flags & kFlagStrongEncryption) != 0 || !aes || aes->size() < kAesExtraFieldSize ||
        aes->substr(2, 2) != "AE") {
      return Fail(ErrDecryption);
    }
    const std::uint16_t version = Le16(*aes, 0);
    const int strength = static_cast<unsigned char>((*aes)[4]);
    if ((version != 1 && version != 2) || strength < 1 || strength > 3) return Fail(ErrDecryption);
    coding.aes = AesCoding{.strength = strength, .has_crc = version == 1};
    method = Le16(*aes, 5);
  }
  // The AES marker without the encryption flag, or found again inside the extra field, ends in
  // `default`.
  switch (method) {
    case kMethodStored:
      coding.compression = Compression::kStored;
      return coding;
    case kMethodDeflated:
      coding.compression = Compression::kDeflated;
      return coding;
    default:
      return Fail(ErrAlgorithm);
  }
}

}  // namespace archiver
