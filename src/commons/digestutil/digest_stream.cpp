#include "commons/digestutil/digest_stream.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace digestutil {
namespace {

// Fetched once: looking an algorithm up again for every digest (as OpenSSL's
// one-call helpers do) costs more than hashing a licence. Without these the
// build's OpenSSL is unusable for anything we do.
const EVP_MD* Fetched(Algorithm algorithm) {
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  static EVP_MD* const kMd5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD* const md = algorithm == Algorithm::kSha256 ? kSha256 : kMd5;
  if (md == nullptr) std::abort();
  return md;
}

}  // namespace

DigestStream::DigestStream(Algorithm algorithm) : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, Fetched(algorithm), nullptr) != 1) std::abort();
}

DigestStream::~DigestStream() { EVP_MD_CTX_free(context_); }

void DigestStream::Update(std::span<const char> bytes) {
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) std::abort();
}

void DigestStream::Update(std::span<const unsigned char> bytes) {
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) std::abort();
}

std::vector<unsigned char> DigestStream::Finish() {
  std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1) std::abort();
  digest.resize(length);
  return digest;
}

}  // namespace digestutil
