#pragma once

// The content of one opened entry: its stored bytes decrypted (WinZip AES)
// and decompressed (deflate) on the way, and checked when the last byte has
// been read: the authentication code, the length the central record gives,
// and the CRC-32 where the entry has one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/archiver/archive_file.h"
#include "common/archiver/inflater.h"
#include "common/archiver/winzip_aes.h"
#include "errors/error.h"

namespace archiver {

struct ContentChecks {
  std::optional<std::uint32_t> crc32;  // absent for AE-2 entries
  std::uint64_t size = 0;              // the content's length, as recorded
  // Where the authentication code of an encrypted entry lies.
  std::uint64_t auth_code_offset = 0;
  std::string where;  // "entry <index> at offset <offset>", for errors
};

class EntryContent {
 public:
  // `data` is the ciphertext of an encrypted entry (between the password
  // verifier and the authentication code) or the stored bytes of a plain one.
  EntryContent(const ArchiveFile& file, EntryData data, std::optional<WinZipAesDecryptor> aes,
               std::optional<Inflater> inflater, ContentChecks checks)
      : file_(&file), data_(data), aes_(std::move(aes)), inflater_(std::move(inflater)), checks_(std::move(checks)) {}

  // The next bytes of content, 0 at the end. The read that reaches the end
  // fails with ErrAuthentication, ErrChecksum or a wrapped ErrFormat when the
  // content does not pass its checks; damaged data in an encrypted entry is
  // reported as ErrAuthentication when its code does not match either.
  Result<std::size_t> Read(std::span<char> out);

 private:
  Result<std::size_t> ReadStored(std::span<char> out);
  Result<std::size_t> ReadDeflated(std::span<char> out);
  // Counts and checksums `content`, which the entry has just produced.
  Status Account(std::span<const char> content);
  Status Finish();
  // The error for content that cannot be decoded (`what`).
  errors::Error Damaged(std::string_view what);

  const ArchiveFile* file_;
  EntryData data_;
  std::optional<WinZipAesDecryptor> aes_;
  std::optional<Inflater> inflater_;
  ContentChecks checks_;
  std::uint32_t crc32_ = 0;
  std::uint64_t produced_ = 0;
  bool finished_ = false;
};

}  // namespace archiver
