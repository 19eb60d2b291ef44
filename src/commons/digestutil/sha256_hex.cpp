#include "commons/digestutil/sha256_hex.h"

#include <span>

#include "commons/strutil/hex.h"

namespace digestutil {

std::string Sha256Hex(std::string_view bytes) {
  Sha256HexStream digest;
  digest.Update(bytes);
  return digest.Finish();
}

void Sha256HexStream::Update(std::span<const char> bytes) { digest_.Update(bytes); }

std::string Sha256HexStream::Finish() { return strutil::LowerHex(std::span<const unsigned char>(digest_.Finish())); }

}  // namespace digestutil
