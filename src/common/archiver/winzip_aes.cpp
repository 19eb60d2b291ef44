/*
 * Derives an entry's keys from the password, then decrypts by XORing the data with encrypted
 * counter blocks while an HMAC runs over the ciphertext. Open builds the cipher and MAC contexts;
 * Decrypt feeds the MAC first, then uses up keystream and calls RefillKeystream when none is left.
 * The counter, the keystream position and the MAC state carry over between calls, so data must
 * arrive in archive order. CodeMatches comes last, because it finalizes the MAC.
 */
#include "common/archiver/winzip_aes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/archiver/errors.h"
#include "common/archiver/pbkdf2_sha1.h"

namespace archiver {
namespace {

constexpr unsigned kIterations = 1000;
constexpr std::size_t kBlockSize = 16;

// ECB is enough here: the blocks encrypted are successive counters, so the output is counter-mode
// keystream. OpenSSL's own CTR mode counts big-endian and would not fit. Open passes only 16, 24
// or 32, so the default case means 32.
const EVP_CIPHER* EcbCipher(std::size_t key_size) {
  switch (key_size) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    default:
      return EVP_aes_256_ecb();
  }
}

// HMAC is fetched from the provider once for the process.
EVP_MAC* Hmac() {
  static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return hmac;
}

// Holds derived key material and wipes it on every way out.
class Secret {
 public:
  explicit Secret(std::size_t size) : bytes_(size) {}
  ~Secret() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  std::span<unsigned char> bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// data ^= keystream, eight bytes at a time where it can.
void XorInto(std::span<char> data, const unsigned char* keystream) {
  std::size_t i = 0;
  // For 20 bytes, two rounds cover 16 and the byte loop below the last 4. memcpy keeps the word
  // access valid at unaligned addresses.
  for (; i + 8 <= data.size(); i += 8) {
    std::uint64_t text;
    std::uint64_t key;
    std::memcpy(&text, data.data() + i, 8);
    std::memcpy(&key, keystream + i, 8);
    text ^= key;
    std::memcpy(data.data() + i, &text, 8);
  }
  for (; i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ static_cast<char>(keystream[i]));
}

}  // namespace

Result<WinZipAesDecryptor> WinZipAesDecryptor::Open(std::string_view password, int strength,
                                                    std::span<const char> header) {
  if (strength < 1 || strength > 3) return Fail(ErrDecryption);
  const std::size_t salt_size = SaltSize(strength);
  if (header.size() != salt_size + kVerifierSize) return Fail(ErrDecryption);
  if (password.empty()) return Fail(ErrInvalidPassword);
  // Strength 1, 2 or 3 gives 16, 24 or 32 bytes. At strength 3 the derivation below yields 32 + 32
  // + 2 = 66 bytes.
  const std::size_t key_size = 8 + 8 * static_cast<std::size_t>(strength);

  // The AES key, the HMAC key and the verifier, in that order.
  Secret derived(2 * key_size + kVerifierSize);
  const std::span<const unsigned char> salt(reinterpret_cast<const unsigned char*>(header.data()), salt_size);
  Pbkdf2HmacSha1(password, salt, kIterations, derived.bytes());
  const auto keys = derived.bytes();
  if (CRYPTO_memcmp(keys.data() + 2 * key_size, header.data() + salt_size, kVerifierSize) != 0) {
    return Fail(ErrInvalidPassword);
  }

  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher(EVP_CIPHER_CTX_new());
  if (!cipher || EVP_EncryptInit_ex(cipher.get(), EcbCipher(key_size), nullptr, keys.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(cipher.get(), 0) != 1) {
    return Fail(ErrDecryption);
  }
  std::unique_ptr<EVP_MAC_CTX, MacFree> mac(Hmac() != nullptr ? EVP_MAC_CTX_new(Hmac()) : nullptr);
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  if (!mac || EVP_MAC_init(mac.get(), keys.data() + key_size, key_size, params) != 1) return Fail(ErrDecryption);
  return WinZipAesDecryptor(std::move(cipher), std::move(mac));
}

Status WinZipAesDecryptor::RefillKeystream() {
  Keystream& blocks = *keystream_;
  for (std::size_t at = 0; at < blocks.size(); at += kBlockSize) {
    // Incremented before use, so the first block holds 1, stored as 01 followed by zeros. The
    // upper half is cleared again on each refill because encrypting in place left old keystream
    // there.
    ++counter_;
    for (std::size_t i = 0; i < 8; ++i) blocks[at + i] = static_cast<unsigned char>(counter_ >> (8 * i));
    std::fill_n(blocks.begin() + at + 8, 8, 0);
  }
  int written = 0;
  if (EVP_EncryptUpdate(cipher_.get(), blocks.data(), &written, blocks.data(), static_cast<int>(blocks.size())) != 1 ||
      static_cast<std::size_t>(written) != blocks.size()) {
    return Fail(ErrDecryption);
  }
  keystream_used_ = 0;
  return {};
}

Status WinZipAesDecryptor::Authenticate(std::span<const char> data) {
  if (EVP_MAC_update(mac_.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    return Fail(ErrDecryption);
  }
  return {};
}

Status WinZipAesDecryptor::Decrypt(std::span<char> data) {
  // Must come before the XOR: the code covers ciphertext, which decrypting in place overwrites.
  if (auto added = Authenticate(data); !added) return added;
  while (!data.empty()) {
    // The position starts at kKeystreamSize, so the first call with data refills before using any
    // keystream.
    if (keystream_used_ == kKeystreamSize) {
      if (auto refilled = RefillKeystream(); !refilled) return refilled;
    }
    // Two calls of 10000 bytes: the second takes the remaining 6384 of the 16384, refills, then
    // takes 3616.
    const std::size_t count = std::min(data.size(), kKeystreamSize - keystream_used_);
    XorInto(data.first(count), keystream_->data() + keystream_used_);
    keystream_used_ += count;
    data = data.subspan(count);
  }
  return {};
}

Result<bool> WinZipAesDecryptor::CodeMatches(std::span<const char> stored) {
  unsigned char code[EVP_MAX_MD_SIZE];
  std::size_t size = 0;
  // SHA-1 gives 20 bytes, of which the first 10 are compared. A stored code of another length is a
  // mismatch, not an error.
  if (EVP_MAC_final(mac_.get(), code, &size, sizeof code) != 1 || size < kAuthCodeSize) return Fail(ErrDecryption);
  return stored.size() == kAuthCodeSize && CRYPTO_memcmp(code, stored.data(), kAuthCodeSize) == 0;
}

}  // namespace archiver
