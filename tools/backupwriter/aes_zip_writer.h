#pragma once

// A ZIP archive written entry by entry through libarchive, every file entry
// encrypted with WinZip AES-256 under one password. Content is streamed: a
// file goes in block by block, and a whole archive can be written as the
// content of another archive's entry without touching the disk.

#include <ctime>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "errors/error.h"

struct archive;

namespace backupwriter {

enum class Compression { kDeflate, kStore };

class AesZipWriter {
 public:
  // Writes to the open file `fd`, which stays the caller's to close.
  static Result<std::unique_ptr<AesZipWriter>> ToFile(int fd, const std::string& password);
  // Writes into the entry that `outer` has open (see BeginEntry); `outer`
  // must outlive this writer.
  static Result<std::unique_ptr<AesZipWriter>> IntoEntry(AesZipWriter& outer, const std::string& password);

  ~AesZipWriter();
  AesZipWriter(const AesZipWriter&) = delete;
  AesZipWriter& operator=(const AesZipWriter&) = delete;

  // A folder entry; `name` ends in "/".
  Status AddFolder(std::string_view name, std::time_t modified);
  // A file entry holding the content of `source`, streamed.
  Status AddFile(std::string_view name, const std::filesystem::path& source, Compression compression);
  // A file entry whose size is not known yet; its content follows through Write.
  Status BeginEntry(std::string_view name, std::time_t modified, Compression compression);
  Status Write(std::span<const char> data);
  // Writes the central directory. The archive is complete only after this.
  Status Close();

 private:
  explicit AesZipWriter(struct archive* a) : archive_(a) {}
  static Result<std::unique_ptr<AesZipWriter>> New(const std::string& password);
  Status WriteHeader(std::string_view name, bool folder, std::time_t modified, std::optional<std::int64_t> size,
                     Compression compression);
  errors::Error LastError(std::string_view context) const;

  struct archive* archive_;
};

}  // namespace backupwriter
