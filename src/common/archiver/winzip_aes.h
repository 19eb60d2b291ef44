#pragma once

// WinZip AES decryption of one entry: keys and the password verifier derived
// from the password and the entry's salt, AES in counter mode with WinZip's
// little-endian counter (starting at 1), and the HMAC-SHA1 authentication
// code over the ciphertext.

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "errors/error.h"

namespace archiver {

class WinZipAesDecryptor {
 public:
  static constexpr std::size_t kVerifierSize = 2;
  static constexpr std::size_t kAuthCodeSize = 10;
  // 8, 12 or 16 bytes for strength 1, 2 or 3 (AES-128, -192, -256).
  static std::size_t SaltSize(int strength) { return 4 + 4 * static_cast<std::size_t>(strength); }

  // `header` is the salt followed by the password verifier. Fails with
  // ErrInvalidPassword when the verifier does not match the password (about
  // one wrong password in 65536 passes it and then fails the authentication
  // code), with ErrDecryption when the cipher cannot be set up.
  static Result<WinZipAesDecryptor> Open(std::string_view password, int strength, std::span<const char> header);

  // Adds `data` to the authentication code and decrypts it in place; calls
  // continue where the last one stopped.
  Status Decrypt(std::span<char> data);
  // Adds ciphertext to the authentication code without decrypting it.
  Status Authenticate(std::span<const char> data);
  // Whether the code over everything given so far starts with `stored`
  // (compared in constant time). Ends the entry's authentication.
  Result<bool> CodeMatches(std::span<const char> stored);

 private:
  struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
  };
  struct MacFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
  };
  // Counter blocks are encrypted this many bytes at a time.
  static constexpr std::size_t kKeystreamSize = 16 * 1024;

  WinZipAesDecryptor(std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher, std::unique_ptr<EVP_MAC_CTX, MacFree> mac)
      : cipher_(std::move(cipher)), mac_(std::move(mac)), keystream_(std::make_unique<Keystream>()) {}
  Status RefillKeystream();

  using Keystream = std::array<unsigned char, kKeystreamSize>;
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher_;
  std::unique_ptr<EVP_MAC_CTX, MacFree> mac_;
  std::unique_ptr<Keystream> keystream_;
  std::size_t keystream_used_ = kKeystreamSize;
  std::uint64_t counter_ = 0;
};

}  // namespace archiver
