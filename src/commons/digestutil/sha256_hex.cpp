#include "commons/digestutil/sha256_hex.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <span>

#include "commons/strutil/hex.h"

namespace digestutil {
namespace {

// Fetched once: looking the algorithm up again for every digest (as
// OpenSSL's one-call helpers do) costs more than hashing a licence.
const EVP_MD* Sha256() {
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  // Without SHA-256 the build's OpenSSL is unusable for anything we do.
  if (kSha256 == nullptr) std::abort();
  return kSha256;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  Sha256HexStream digest;
  digest.Update(bytes);
  return digest.Finish();
}

Sha256HexStream::Sha256HexStream() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, Sha256(), nullptr) != 1) std::abort();
}

Sha256HexStream::~Sha256HexStream() { EVP_MD_CTX_free(context_); }

void Sha256HexStream::Update(std::span<const char> bytes) {
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) std::abort();
}

std::string Sha256HexStream::Finish() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1) std::abort();
  return strutil::LowerHex(std::span<const unsigned char>(digest.data(), length));
}

}  // namespace digestutil
