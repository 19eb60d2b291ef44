#pragma once

// PBKDF2 with HMAC-SHA1, which WinZip AES derives its keys with (1000
// iterations for every entry). OpenSSL's generic derivation copies a digest
// context per iteration, which makes it about half again slower than the
// two SHA-1 compressions an iteration needs; an archive of thousands of small
// entries spends most of its time here.

#include <span>
#include <string_view>

namespace archiver {

void Pbkdf2HmacSha1(std::string_view password, std::span<const unsigned char> salt, unsigned iterations,
                    std::span<unsigned char> out);

}  // namespace archiver
