/*
 * Delivers an entry's content in blocks: bytes come from data_, are decrypted in place if aes_ is
 * set, inflated if inflater_ is set, then counted by Account. Finish checks the authentication
 * code, length and CRC once the data has ended. Earlier blocks are handed out before those checks,
 * so the content counts as verified only when Read has gone on to return 0 without an error.
 */
#include "common/archiver/entry_content.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "common/archiver/errors.h"

namespace archiver {

// `out` should not be empty: with no room the result can be 0 before the end.
Result<std::size_t> EntryContent::Read(std::span<char> out) {
  if (finished_) return 0;
  return inflater_ ? ReadDeflated(out) : ReadStored(out);
}

Result<std::size_t> EntryContent::ReadStored(std::span<char> out) {
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), data_.remaining()));
  const std::span<char> block = out.first(count);
  if (auto read = data_.ReadInto(block); !read) return Fail(read.error());
  if (aes_) {
    if (auto decrypted = aes_->Decrypt(block); !decrypted) return Fail(decrypted.error());
  }
  if (auto counted = Account(block); !counted) return Fail(counted.error());
  if (data_.remaining() == 0) {
    if (auto finished = Finish(); !finished) return Fail(finished.error());
  }
  return count;
}

Result<std::size_t> EntryContent::ReadDeflated(std::span<char> out) {
  std::size_t produced = 0;
  bool stream_ended = false;
  // The loop also stops when `out` is full, which can happen before the stream's end has been
  // seen. The next call then produces 0 bytes and runs Finish, so a caller that stops at the
  // expected size could miss the checks.
  while (produced < out.size() && !stream_ended) {
    if (inflater_->NeedsInput()) {
      if (data_.remaining() == 0) return Fail(Damaged("deflate data ends early"));
      auto block = data_.Next();
      if (!block) return Fail(block.error());
      if (aes_) {
        if (auto decrypted = aes_->Decrypt(*block); !decrypted) return Fail(decrypted.error());
      }
      inflater_->SetInput(*block);
    }
    auto step = inflater_->Inflate(out.subspan(produced));
    if (!step) return Fail(Damaged(fmt::format("deflate data is damaged ({})", step.error().message())));
    produced += step->produced;
    stream_ended = step->finished;
  }
  if (auto counted = Account(out.first(produced)); !counted) return Fail(counted.error());
  if (stream_ended) {
    if (inflater_->InputLeft() != 0 || data_.remaining() != 0) {
      return Fail(Damaged("data goes on after the deflate stream's end"));
    }
    if (auto finished = Finish(); !finished) return Fail(finished.error());
  }
  return produced;
}

Status EntryContent::Account(std::span<const char> content) {
  produced_ += content.size();
  // Tested on every block, so data that inflates past its declared size is stopped early: with a
  // size of 10, blocks of 8 and 4 fail on the second.
  if (produced_ > checks_.size) return Fail(Damaged("content is longer than its record says"));
  if (checks_.crc32) {
    crc32_ = static_cast<std::uint32_t>(
        crc32_z(crc32_, reinterpret_cast<const Bytef*>(content.data()), static_cast<z_size_t>(content.size())));
  }
  return {};
}

Status EntryContent::Finish() {
  // Set before the checks, so a Read after a failed check returns 0; the error is reported once.
  finished_ = true;
  // The code comes first, so altered data in an AES entry is reported as ErrAuthentication rather
  // than as a wrong length or CRC.
  if (aes_) {
    std::array<char, WinZipAesDecryptor::kAuthCodeSize> code;
    if (auto read = file_->ReadAt(checks_.auth_code_offset, code); !read) return read;
    auto matches = aes_->CodeMatches(code);
    if (!matches) return Fail(matches.error());
    if (!*matches) return Fail(ErrAuthentication);
  }
  if (produced_ != checks_.size) return Fail(Damaged("content is shorter than its record says"));
  if (checks_.crc32 && crc32_ != *checks_.crc32) return Fail(ErrChecksum);
  return {};
}

errors::Error EntryContent::Damaged(std::string_view what) {
  const errors::Error damaged = errors::Wrap(fmt::format("zip: {}: {}", checks_.where, what), ErrFormat);
  finished_ = true;
  if (!aes_) return damaged;
  // Tampered ciphertext decrypts to garbage that rarely decompresses: the
  // authentication code says which of the two it is.
  while (data_.remaining() != 0) {
    // The remaining blocks are only authenticated, not decrypted: the code covers the whole
    // ciphertext, but their content is no longer needed.
    auto block = data_.Next();
    if (!block) return block.error();
    if (auto added = aes_->Authenticate(*block); !added) return added.error();
  }
  std::array<char, WinZipAesDecryptor::kAuthCodeSize> code;
  if (auto read = file_->ReadAt(checks_.auth_code_offset, code); !read) return read.error();
  auto matches = aes_->CodeMatches(code);
  if (!matches) return matches.error();
  return *matches ? damaged : ErrAuthentication;
}

}  // namespace archiver
